# RESUME=1 in the default order: a run killed at each kind of point (with
# SIGKILL, by a wrapper around the client it was running) and resumed ends
# with status 0, every version in Subversion exactly once, in the order of an
# uninterrupted run, and a clean verifier.
source "$(dirname "$0")/lib.sh" "$@"

small_project
kill_wrappers "$T/bin"
tools=("VSSWIN32=$T/bin" "SVNWIN32=$T/bin")

# svn log without the dates of the commits, which are those of the runs.
undated_log() {
  svn log -v "file://$T/repo" | sed -E 's/^(r[0-9]+ \| [^|]*\| )[^|]*\|/\1|/'
}

small_ini "${tools[@]}"
run_tessark "$T/config.ini"
expect_eq "exit status of the uninterrupted run" 0 "$STATUS"
reference=$(undated_log)
expect_eq "journal's last record" finished "$(tail -1 "$T/work/Journal.txt" | cut -f1)"

# TOOL N WHEN WORD: the Nth call of TOOL with WORD among its arguments.
cases=(
  "ss 1 before DIR"         # listing
  "svn 1 after import"      # the import landed, unjournaled
  "svn 1 before checkout"
  "ss 2 before HISTORY"     # the second file's history
  "ss 2 before GET"         # between two versions of a file
  "ss 4 after GET"          # the get of the first version of the second file
  "svn 2 before add"
  "svn 1 after add"
  "svn 2 before commit"
  "svn 3 after commit"      # the last version of the first file landed, unjournaled
  "svn 4 after commit"      # the first version of the second file landed, unjournaled
)
for case in "${cases[@]}"; do
  rm -rf "$T/repo" "$T/work"
  svnadmin create "$T/repo"
  small_ini "${tools[@]}"
  run_killed "$T/config.ini" "$case"
  small_ini 'RESUME=1' "${tools[@]}"
  run_tessark "$T/config.ini"
  expect_eq "exit status of the run resumed after [$case]" 0 "$STATUS"
  expect_output "Resumed at file "
  expect_eq "files migrated after [$case]" 3 "$(summary_value 'Files Migrated')"
  expect_eq "revisions migrated after [$case]" 6 "$(summary_value 'File Revisions Migrated')"
  expect_eq "svn log after [$case]" "$reference" "$(undated_log)"
  expect_each_version_once "$T/db" '$/P' "file://$T/repo" /P
  run_verify "$T/config.ini"
  expect_eq "verifier after [$case]" "0 6 versions checked, 0 differ, 0 missing" \
    "$VERIFY_STATUS $(tail -1 "$T/verify.txt")"
done

# A resumed run killed in turn (as it brings the working copy back) is
# resumed again.
rm -rf "$T/repo" "$T/work"
svnadmin create "$T/repo"
small_ini "${tools[@]}"
run_killed "$T/config.ini" "svn 3 before commit"
small_ini 'RESUME=1' "${tools[@]}"
run_killed "$T/config.ini" "svn 1 after revert"
run_tessark "$T/config.ini"
expect_eq "exit status of the second resumed run" 0 "$STATUS"
expect_output "Resumed at file 1 of 3"
expect_eq "svn log after two interruptions" "$reference" "$(undated_log)"
run_verify "$T/config.ini"
expect_eq "verifier after two interruptions" 0 "$VERIFY_STATUS"

# A working copy that the clients cannot bring back is checked out afresh.
rm -rf "$T/repo" "$T/work"
svnadmin create "$T/repo"
small_ini "${tools[@]}"
run_killed "$T/config.ini" "svn 3 after commit"
rm "$T/work/_migrate/P/.svn/wc.db"
small_ini 'RESUME=1' "${tools[@]}"
run_tessark "$T/config.ini"
expect_eq "exit status with a broken working copy" 0 "$STATUS"
expect_output "Command failed: $T/bin/svn cleanup --remove-unversioned"
expect_output "Checked out revision 4."
expect_eq "svn log after a broken working copy" "$reference" "$(undated_log)"

# A version whose get failed in the interrupted run is not fetched again,
# and still ends the resumed run with status 1.
rm -rf "$T/repo" "$T/work"
svnadmin create "$T/repo"
small_ini "${tools[@]}"
SS_FAULTS='GET:$/P/a.txt@2=fail' run_killed "$T/config.ini" "svn 3 before commit"
small_ini 'RESUME=1' "${tools[@]}"
run_tessark "$T/config.ini"
expect_eq "exit status after a failed get" 1 "$STATUS"
expect_no_output "-V2"
expect_eq "revisions migrated after a failed get" 6 "$(summary_value 'File Revisions Migrated')"
expect_eq "revisions" 6 "$(svnlook youngest "$T/repo")"
