# What stops a run that finds an interrupted one: an unfinished journal
# without RESUME=1 (time order), RESUME=1 without one or after a finished
# run, a setting that shapes the plan changed, and a repository that
# changed behind the journal's back. A replay that ended on a failed commit
# leaves its journal unfinished, to be resumed once the cause is gone.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

small_project
kill_wrappers "$T/bin"
keys=('ORDER=time' "VSSWIN32=$T/bin" "SVNWIN32=$T/bin")
small_ini "${keys[@]}"
run_killed "$T/config.ini" "svn 2 after commit"
youngest=$(svnlook youngest "$T/repo")
journal=$T/work/Journal.txt

run_tessark "$T/config.ini"
expect_eq "exit status at an unfinished run" 1 "$STATUS"
expect_eq "the one line" "An unfinished run was found in $journal (1 of 6 changesets had landed): RESUME=1 continues it, removing the journal starts afresh" \
  "$(cat "$T/out.txt")"
[[ -d $T/work/_migrate/P/.svn ]] || fail "the working copy was cleaned"
expect_eq "youngest revision" "$youngest" "$(svnlook youngest "$T/repo")"

small_ini 'RESUME=1' 'SVNPROJ=$/Q' "${keys[@]}"
run_tessark "$T/config.ini"
expect_eq "exit status with another SVNPROJ" 2 "$STATUS"
expect_eq "the first lines" "SVNPROJ must be as in the interrupted run to resume it (\$/P)
Usage: Tessark <full path to config.ini>" "$(head -2 "$T/out.txt")"

svn mkdir -q -m "someone else" "file://$T/repo/other"
small_ini 'RESUME=1' "${keys[@]}"
run_tessark "$T/config.ini"
expect_eq "exit status after a foreign commit" 1 "$STATUS"
expect_output "The repository holds revision $((youngest + 1)), which the interrupted run did not make; nothing was written"
expect_eq "youngest revision after the refusal" $((youngest + 1)) "$(svnlook youngest "$T/repo")"

mv "$journal" "$T/journal.kept"
run_tessark "$T/config.ini"
expect_eq "exit status without a journal" 2 "$STATUS"
expect_eq "the first line without a journal" \
  "RESUME=1 needs the journal of an interrupted run ($journal does not exist)" "$(head -1 "$T/out.txt")"

# A commit that the repository rejects ends the replay and leaves the
# journal unfinished; once the hook lets it through, RESUME=1 finishes.
rm -rf "$T/repo" "$T/work"
svnadmin create "$T/repo"
small_ini "${keys[@]}"
run_tessark "$T/config.ini"
expect_eq "exit status of the uninterrupted run" 0 "$STATUS"
reference=$(svn log -v "file://$T/repo")
rm -rf "$T/repo" "$T/work"
svnadmin create "$T/repo"
small_ini "${keys[@]}"
# The hook rejects every commit once the import and two changesets are in.
printf '#!/bin/sh\n[ "$(svnlook youngest "$1")" -lt 3 ] && exit 0\necho "rejected by the test" >&2\nexit 1\n' \
  >"$T/repo/hooks/pre-commit"
chmod +x "$T/repo/hooks/pre-commit"
run_tessark "$T/config.ini"
expect_eq "exit status of the run whose commit was rejected" 1 "$STATUS"
expect_output "rejected by the test"
run_tessark "$T/config.ini"
expect_eq "exit status of a plain run after it" 1 "$STATUS"
expect_output "An unfinished run was found in $journal (2 of 6 changesets had landed)"
rm "$T/repo/hooks/pre-commit"
small_ini 'RESUME=1' "${keys[@]}"
run_tessark "$T/config.ini"
expect_eq "exit status of the resumed run" 0 "$STATUS"
expect_output "Resumed at step 3 of 6"
expect_eq "svn log after the resumed run" "$reference" "$(svn log -v "file://$T/repo")"

# A finished run leaves nothing to resume.
run_tessark "$T/config.ini"
expect_eq "exit status of RESUME=1 after a finished run" 2 "$STATUS"
expect_eq "the first line after a finished run" \
  "RESUME=1 needs the journal of an interrupted run (the run of $journal finished)" \
  "$(head -1 "$T/out.txt")"
