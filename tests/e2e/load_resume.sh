# RESUME=1 with TARGET=load: a run killed while planning, while writing a
# batch, before, inside and right after a load (a batch that landed partly
# or wholly without being journaled), and in a later batch, resumed, makes
# the very revisions of an uninterrupted load (so each version lands once),
# also when it fetches ahead, and verifies clean.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

# More changesets than one batch holds: one file after another by three
# users, a changeset of two files, and an unchanged version early on.
new_db "$T/db"
for user in Ann Bob Cy; do ss_admin "$T/db" adduser "$user"; done
ss_admin "$T/db" mkproj '$/P/sub'
users=(Ann Bob Cy)
declare -A seen
for i in $(seq 1 330); do
  file="\$/P/f$((i % 9)).txt"
  [[ $((i % 9)) -ge 6 ]] && file="\$/P/sub/g$((i % 9)).txt"
  comment="change $i" user=${users[$((i % 3))]} bytes=$i
  # With the check-in before it, one changeset.
  [[ $i -eq 7 ]] && comment="change 6" user=Ann
  [[ $i -eq 14 ]] && bytes=5  # the bytes of the version before it
  printf '%s version %d\r\n' "$file" "$bytes" >"$T/content.tmp"
  command=checkin
  [[ -z ${seen[$file]-} ]] && command=add
  seen[$file]=1
  minutes=$((i * 5))
  [[ $i -eq 7 ]] && minutes=31
  ss_admin "$T/db" "$command" "$file" "$T/content.tmp" --user "$user" \
    --date "$(date -u -d "2004-01-01 00:00 UTC + $minutes minutes" '+%Y-%m-%dT%H:%M')" \
    --comment "$comment"
done
kill_wrappers "$T/bin"
partly_loading "$T/bin"
keys=('ORDER=time' 'TARGET=load' "VSSWIN32=$T/bin" "SVNWIN32=$T/bin" 'SVNUSER=jo')

svnadmin create "$T/repo"
small_ini "${keys[@]}" 'DEBUG=1'
run_tessark "$T/config.ini"
expect_eq "exit status of the uninterrupted run" 0 "$STATUS"
expect_output "Version 2 of \$/P/f5.txt is identical to the one before"
expect_output "330 versions in 329 changesets"
[[ $(grep -c '^Loading revisions ' "$T/out.txt") -ge 2 ]] || fail "one batch only"
revisions() { svnadmin dump --quiet -r 1:HEAD "$T/repo" | sed '/^UUID: /d' | md5sum; }
reference=$(svn log -v "file://$T/repo")
reference_dump=$(revisions)
versions=$(summary_value 'File Revisions Migrated')
changesets=$(summary_value 'Changesets committed')
# The gets of the first batch, so that a kill can fall into the second.
first_batch_gets=$(sed -n '/^Loading revisions /q; /^Running \[.* GET /p' "$T/out.txt" | wc -l)

# TOOL N WHEN WORD, or "partly K": where the run is killed.
cases=(
  "ss 3 before HISTORY"          # planning
  "ss 5 after GET"               # writing the first batch
  "svnadmin 1 before load"
  "partly 1"                     # revision 1 only landed
  "partly 20"                    # past the unchanged version
  "svnadmin 1 after load"        # the whole first batch landed, unjournaled
  "svn 3 after info"             # its youngest revision read, not yet journaled
  "ss $((first_batch_gets + 2)) before GET"  # in the second batch
)
jobs=1
for case in "${cases[@]}"; do
  # Every other resumed run fetches ahead, four gets at once.
  jobs=$((5 - jobs))
  rm -rf "$T/repo" "$T/work"
  svnadmin create "$T/repo"
  small_ini "${keys[@]}"
  if [[ $case == partly* ]]; then
    TESSARK_PARTLY=${case#partly } run_killed "$T/config.ini" "none 0 none none"
  else
    run_killed "$T/config.ini" "$case"
  fi
  small_ini 'RESUME=1' "FETCHJOBS=$jobs" "${keys[@]}"
  run_tessark "$T/config.ini"
  expect_eq "exit status of the run resumed after [$case] with $jobs jobs" 0 "$STATUS"
  expect_output "Resumed at step "
  if [[ $case == "partly 20" ]]; then
    # The unchanged version stands between revisions that landed: fetched
    # again, it is still unchanged.
    expect_output "Revision 20 is changeset 20, which landed as the run stopped"
    expect_output "Version 2 of \$/P/f5.txt is identical to the one before"
  fi
  expect_eq "versions migrated after [$case]" "$versions" "$(summary_value 'File Revisions Migrated')"
  expect_eq "changesets after [$case]" "$changesets" "$(summary_value 'Changesets committed')"
  expect_eq "svn log after [$case]" "$reference" "$(svn log -v "file://$T/repo")"
  expect_eq "revisions after [$case]" "$reference_dump" "$(revisions)"
done
expect_eq "the batch left by a killed run" "" "$(ls "$T/work" | grep -i batch || true)"
run_verify "$T/config.ini"
expect_eq "verifier" 0 "$VERIFY_STATUS"
