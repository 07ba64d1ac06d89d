# ORDER=time into a file:// repository without any hook: the check-ins of
# several users interleave across files, and every version lands in
# check-in order, grouped into changesets, with its author (mapped through
# AUTHORS) and its date; the verifier finds every version.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

# checkin DB FILE USER DATE COMMENT: the next version of FILE (added when new).
checkin() {
  local db=$1 file=$2 user=$3 date=$4 comment=$5 command=checkin
  ss_admin "$db" mkproj "${file%/*}" 2>/dev/null || true
  if ! ss_admin "$db" versions "$file" >/dev/null 2>&1; then command=add; fi
  printf '%s by %s at %s\r\n' "$file" "$user" "$date" >"$T/content.tmp"
  ss_admin "$db" "$command" "$file" "$T/content.tmp" --user "$user" --date "$date" --comment "$comment"
}

new_db "$T/db"
ss_admin "$T/db" adduser Ann
ss_admin "$T/db" adduser 'Mary Ann Smithson'
ss_admin "$T/db" adduser Bob
checkin "$T/db" '$/P/src/b.c' Ann 2004-05-06T10:00 'start'
checkin "$T/db" '$/P/a.txt' Ann 2004-05-06T10:01 'start'
checkin "$T/db" '$/P/c.txt' Bob 2004-05-06T10:01 'other work'
checkin "$T/db" '$/P/src/b.c' 'Mary Ann Smithson' 2004-05-06T11:00 'fix'
checkin "$T/db" '$/P/a.txt' Ann 2004-05-06T11:00 'fix'
checkin "$T/db" '$/P/a.txt' Ann 2004-05-06T11:01 'start'
checkin "$T/db" '$/P/c.txt' Bob 2004-05-07T09:00 'other work'
svnadmin create "$T/repo"
printf '# SourceSafe = Subversion\nann = anna\n  MARY ANN SMITHSON  =  mary\n' >"$T/authors.txt"

small_ini 'ORDER=time' "AUTHORS=$T/authors.txt" 'SVNUSER=jo'
run_tessark "$T/config.ini"
expect_eq "exit status" 0 "$STATUS"
expect_output "Dates read as month/day/year: 5/06/04 is 2004-05-06"
expect_output "Changesets committed: 6"
expect_eq "youngest revision" 7 "$(svnlook youngest "$T/repo")"

# revision: author | date | changed paths | message
describe() {
  local r=$1
  printf '%s | %s | %s | %s' "$(svnlook author -r "$r" "$T/repo")" \
    "$(svn propget --revprop -r "$r" svn:date "file://$T/repo")" \
    "$(svnlook changed -r "$r" "$T/repo" | awk '{print $1 ":" $2}' | paste -sd' ')" \
    "$(svnlook log -r "$r" "$T/repo" | paste -sd'/')"
}
# Ann's "start" of a.txt joins her "start" of b.c a minute before it; her
# "fix" of a.txt and Mary's of b.c in the same minute stay apart; dates
# that would not increase move on by a second.
expected=(
  ""
  "jo | 2004-05-06T10:00:00.000000Z | A:P/ A:P/src/ | Initial import"
  "anna | 2004-05-06T10:01:00.000000Z | A:P/a.txt A:P/src/b.c |  start//a.txt (vss 1)/src/b.c (vss 1)"
  "Bob | 2004-05-06T10:01:01.000000Z | A:P/c.txt |  other work (vss 1)"
  "anna | 2004-05-06T11:00:00.000000Z | U:P/a.txt |  fix (vss 2)"
  "mary | 2004-05-06T11:00:01.000000Z | U:P/src/b.c |  fix (vss 2)"
  "anna | 2004-05-06T11:01:00.000000Z | U:P/a.txt |  start (vss 3)"
  "Bob | 2004-05-07T09:00:00.000000Z | U:P/c.txt |  other work (vss 2)"
)
for r in 1 2 3 4 5 6 7; do expect_eq "revision $r" "${expected[$r]}" "$(describe "$r")"; done

run_verify "$T/config.ini"
expect_eq "verifier" "0 7 versions checked, 0 differ, 0 missing" "$VERIFY_STATUS $(tail -1 "$T/verify.txt")"
