# RESUME=1 in time order: a run killed at each kind of point (with SIGKILL,
# by a wrapper around the client it was running) and resumed ends with
# status 0 and makes the very revisions of an uninterrupted run (bytes,
# messages, changed paths, authors and dates), each version in exactly one
# of them, and the verifier is clean.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

new_db "$T/db"
ss_admin "$T/db" generate '$/P' --files 5 --versions 2-4 --seed 3 --order time --depth 1 >/dev/null
kill_wrappers "$T/bin"
keys=('ORDER=time' "VSSWIN32=$T/bin" "SVNWIN32=$T/bin")

svnadmin create "$T/repo"
small_ini "${keys[@]}"
run_tessark "$T/config.ini"
expect_eq "exit status of the uninterrupted run" 0 "$STATUS"
# Every revision after 0 (which holds the date the repository was made).
revisions() { svnadmin dump --quiet -r 1:HEAD "$T/repo" | sed '/^UUID: /d' | md5sum; }
reference=$(svn log -v "file://$T/repo")
reference_dump=$(revisions)
versions=$(summary_value 'File Revisions Migrated')
changesets=$(summary_value 'Changesets committed')

# TOOL N WHEN WORD: the Nth call of TOOL with WORD among its arguments.
cases=(
  "ss 2 before HISTORY"            # planning
  "svn 1 after import"             # the import landed, unjournaled and undated
  "svn 1 before checkout"
  "svnadmin 1 after setrevprop"    # the import dated, unjournaled
  "ss 2 after GET"                 # a get of the first changeset
  "svn 2 before add"
  "svn 3 after add"
  "svn 2 before commit"
  "svn 3 after commit"             # a changeset landed, unjournaled and unsigned
  "svnadmin 4 before setrevprop"   # between a commit's author and date
  "svnadmin 5 after setrevprop"    # dated, unjournaled
  "ss 6 before GET"                # between changesets, or inside one
)
for case in "${cases[@]}"; do
  rm -rf "$T/repo" "$T/work"
  svnadmin create "$T/repo"
  small_ini "${keys[@]}"
  run_killed "$T/config.ini" "$case"
  small_ini 'RESUME=1' "${keys[@]}"
  run_tessark "$T/config.ini"
  expect_eq "exit status of the run resumed after [$case]" 0 "$STATUS"
  expect_output "Resumed at step "
  expect_eq "versions migrated after [$case]" "$versions" "$(summary_value 'File Revisions Migrated')"
  expect_eq "changesets after [$case]" "$changesets" "$(summary_value 'Changesets committed')"
  expect_eq "svn log after [$case]" "$reference" "$(svn log -v "file://$T/repo")"
  expect_eq "revisions after [$case]" "$reference_dump" "$(revisions)"
  expect_each_version_once "$T/db" '$/P' "file://$T/repo" /P
  run_verify "$T/config.ini"
  expect_eq "verifier after [$case]" "0 $versions versions checked, 0 differ, 0 missing" \
    "$VERIFY_STATUS $(tail -1 "$T/verify.txt")"
done

# The plan comes from the journal: the resumed run lists nothing and reads
# no history.
rm -rf "$T/repo" "$T/work"
svnadmin create "$T/repo"
small_ini "${keys[@]}"
run_killed "$T/config.ini" "svn 2 after commit"
small_ini 'RESUME=1' "${keys[@]}" 'DEBUG=1'
run_tessark "$T/config.ini"
expect_eq "exit status of the resumed run" 0 "$STATUS"
expect_no_output " DIR "
expect_no_output " HISTORY "
expect_output "Resumed at step 3 of $changesets"
expect_eq "svn log of the resumed run" "$reference" "$(svn log -v "file://$T/repo")"
