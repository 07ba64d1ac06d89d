# Migration into an svnserve on 127.0.0.1 that allows no anonymous access:
# a wrong password is rejected at the import and nothing is migrated; the
# right one migrates everything, committed as SVNUSER.
source "$(dirname "$0")/lib.sh" "$@"

small_project
mkdir "$T/svnroot"
svnadmin create "$T/svnroot/repo"
start_svnserve "$T/svnroot" 'jo = right-pw'
url="svn://127.0.0.1:$SVN_PORT/repo"

small_ini "SVNURL=$url" 'SVNUSER=jo' 'SVNPASSWORD=wrong-pw'
run_tessark "$T/config.ini"
expect_eq "exit status with a wrong password" 1 "$STATUS"
expect_output "Command failed: /usr/bin/svn --message \"Initial import\" import --non-interactive --no-auto-props --no-ignore --config-option config:miscellany:mime-types-file= \"$url/P\" --username \"jo\" --password ********"
expect_no_output "Handling"
expect_no_output "Start time"
expect_no_output "wrong-pw"
expect_eq "youngest revision after the rejected import" 0 "$(svnlook youngest "$T/svnroot/repo")"

rm -f "$T/config.ini"
small_ini "SVNURL=$url" 'SVNUSER=jo' 'SVNPASSWORD=right-pw'
run_tessark "$T/config.ini"
expect_eq "exit status" 0 "$STATUS"
expect_no_output "right-pw"
check_migrated "$T/db" '$/P' "file://$T/svnroot/repo/P"
expect_eq "authors" "jo jo jo jo jo jo jo" \
  "$(for r in $(seq 1 7); do svnlook author -r "$r" "$T/svnroot/repo"; done | paste -sd' ')"

run_verify "$T/config.ini"
expect_eq "verifier" "0 6 versions checked, 0 differ, 0 missing" "$VERIFY_STATUS $(cat "$T/verify.txt")"
