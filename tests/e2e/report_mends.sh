# History reports that used to lose versions or comment text with exit
# status 0, each migrated into a file:// repository and checked with the
# verifier: a report cut short, a NUL byte, comment lines that look like
# other lines, and label entries of every kind.
source "$(dirname "$0")/lib.sh" "$@"

# A fresh database, repository and configuration for each row.
fresh() {
  rm -rf "$T/db" "$T/repo" "$T/work"
  new_db "$T/db"
  svnadmin create "$T/repo"
  small_ini
}

content() { printf '%s\r\n' "$1" >"$T/content.tmp"; }

# ---- The fixtures: each builds $/P in $T/db.

cut_short() {  # ten versions; the history report comes back cut in half
  add_versions "$T/db" '$/P/a.txt' one two three four five six seven eight nine ten
  add_versions "$T/db" '$/P/b.txt' 'b one'
}

nul_byte() {  # b.txt's comment holds a NUL byte, written into the database
  add_versions "$T/db" '$/P/a.txt' 'a one'
  add_versions "$T/db" '$/P/b.txt' 'b one' 'b two'
  local record
  record=$(find "$T/db/data" -path '*f-b.txt/history.txt')
  sed -i 's/^comment b one/comment b\x00one/' "$record"
}

comment_lines() {  # comment lines that begin like the report's own lines
  add_versions "$T/db" '$/P/a.txt' 'one' \
    $'two\nCreated here\nUser: Jane\nChecked in $/P\nRolled back to version 1\nComment: again\n**** bump version to 2.0 ****' \
    $'**** bump version to 2.0 ****\nCreated' 'four'
}

label_entries() {  # a label with a version number of its own, and one in a check-in's entry
  add_versions "$T/db" '$/P/a.txt' 'one' 'two'
  ss_admin "$T/db" label '$/P/a.txt' 'Release 1' --as version --comment $'shipped\nto all' \
    --date 2004-01-03T10:00
  content 'a three'
  ss_admin "$T/db" checkin '$/P/a.txt' "$T/content.tmp" --comment 'three' --date 2004-01-04T10:00
  ss_admin "$T/db" label '$/P/a.txt' 'Release 2' --as checkin --comment 'notes'
  ss_admin "$T/db" label '$/P/a.txt' 'Block' --comment 'a block'
  add_versions "$T/db" '$/P/b.txt' 'b one'
  ss_admin "$T/db" label '$/P/b.txt' 'Bare' --as checkin
}

# ---- The table: fixture, Tessark's SS_FAULTS, its exit status, a line its
# output holds, the verifier's exit status, a line the verifier prints.
rows=(
  "cut_short|HISTORY:\$/P/a.txt=truncate|1|History of \$/P/a.txt lacks versions 1-|1|\$/P/a.txt version 1: missing"
  "nul_byte||1|The history of \$/P/b.txt holds a NUL byte; the file is skipped|1|\$/P/b.txt: its SourceSafe history holds a NUL byte"
  "comment_lines||0|Handling \$/P/a.txt|0|4 versions checked, 0 differ, 0 missing"
  "label_entries||0|Handling \$/P/b.txt|0|4 versions checked, 0 differ, 0 missing"
)
for row in "${rows[@]}"; do
  IFS='|' read -r fixture faults status line verify_status verify_line <<<"$row"
  echo "== $fixture"
  fresh
  "$fixture"
  rm -f "$T/db/faults.state"
  SS_FAULTS=$faults run_tessark "$T/config.ini"
  expect_eq "$fixture: exit status" "$status" "$STATUS"
  expect_output "$line"
  expect_no_output "Don't know how to parse"
  run_verify "$T/config.ini"
  expect_eq "$fixture: verifier status" "$verify_status" "$VERIFY_STATUS"
  grep -qF -- "$verify_line" "$T/verify.txt" || fail "$fixture: the verifier's report lacks [$verify_line]"
  if [[ $status -eq 0 ]]; then
    # Every version with its own comment: no label text, no line dropped.
    expect_no_output "lacks versions"
    check_migrated "$T/db" '$/P' "file://$T/repo/P"
  fi
done

# The rows that fail still migrate what they can: the versions the cut
# report holds, and every other file.
fresh
cut_short
rm -f "$T/db/faults.state"
SS_FAULTS='HISTORY:$/P/a.txt=truncate' run_tessark "$T/config.ini"
present=$(sed -n 's/^History of \$\/P\/a.txt lacks versions 1-\([0-9]*\)$/\1/p' "$T/out.txt")
[[ -n $present ]] || fail "no line names the missing versions; see $T/out.txt"
expect_eq "revisions of the cut-short file" $((10 - present)) \
  "$(svn log -q "file://$T/repo/P/a.txt" | grep -c '^r')"
expect_eq "revisions of the other file" 1 "$(svn log -q "file://$T/repo/P/b.txt" | grep -c '^r')"
# The verifier reads the report the same way when it comes back cut short.
rm -f "$T/db/faults.state"
VERIFY_STATUS=0
SS_FAULTS='HISTORY:$/P/a.txt=truncate' setsid -w "$VERIFY" "$T/config.ini" </dev/null \
  >"$T/verify.txt" 2>&1 || VERIFY_STATUS=$?
expect_eq "verifier status on the cut report" 1 "$VERIFY_STATUS"
grep -qF "\$/P/a.txt: its SourceSafe history lacks versions 1-$present" "$T/verify.txt" ||
  fail "the verifier does not name the missing versions; see $T/verify.txt"

fresh
nul_byte
run_tessark "$T/config.ini"
expect_eq "the skipped file" "a.txt" "$(svn ls "file://$T/repo/P")"
