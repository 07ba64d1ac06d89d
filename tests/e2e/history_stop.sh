# A history report the reader cannot parse stops the run at once: exit
# status 1, no summary, no closing prompt, the work area left as it was.
source "$(dirname "$0")/lib.sh" "$@"

bad='***************** Bad version *****************'
new_db "$T/db"
add_versions "$T/db" '$/P/a.txt' 'a one'
add_versions "$T/db" '$/P/b.txt' $'b one\n'"$bad"
add_versions "$T/db" '$/P/c.txt' 'c one'
svnadmin create "$T/repo"
mkdir "$T/work"
write_ini "$T/config.ini" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/P' \
  'SVNWIN32=/usr/bin' "SVNURL=file://$T/repo" 'SVNPROJ=$/P' "WORKDIR=$T/work"

run_tessark "$T/config.ini"
expect_eq "exit status" 1 "$STATUS"
expect_output "Don't know how to parse $bad--exitting!!"
expect_no_output "Start time"
expect_no_output "Exiting."
expect_no_output "Handling \$/P/c.txt"
expect_eq "last line" "Don't know how to parse $bad--exitting!!" "$(tail -n 1 "$T/out.txt")"
[[ -d $T/work/_migrate/P && -f $T/work/FileHist.txt ]] || fail "the work area was cleaned"
expect_eq "youngest revision" 2 "$(svnlook youngest "$T/repo")"
