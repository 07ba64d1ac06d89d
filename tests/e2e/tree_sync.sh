# SYNC=1 with TREE=history and TAGS in both targets: a migration, then what
# was done in SourceSafe since (check-ins, a rename, a new subproject with a
# file, a share, a label), a sync that adds exactly that, the verifier clean, and the
# repository equal to one run over the whole history; then a file deleted
# since, whose versions the plan can no longer read: refused, nothing
# written.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

# put DB FILE DATE TEXT: one version of FILE (added or checked in).
put() {
  local command=add
  printf '%s\r\n' "$4" >"$T/content.tmp"
  if ss_admin "$1" versions "$2" >/dev/null 2>&1; then command=checkin; fi
  ss_admin "$1" "$command" "$2" "$T/content.tmp" --comment "$4" --date "$3" --user Ann
}

first_part() {
  ss_admin "$1" mkproj '$/P' --date 2004-01-01T09:00 --user Ann
  ss_admin "$1" mkproj '$/P/src' --date 2004-01-01T09:30 --user Ann
  put "$1" '$/P/a.txt' 2004-01-01T10:00 'a one'
  put "$1" '$/P/src/b.c' 2004-01-01T10:01 'b one'
  put "$1" '$/P/a.txt' 2004-01-02T10:00 'a two'
}
second_part() {
  ss_admin "$1" rename '$/P/a.txt' 'notes.txt' --date 2004-02-01T09:00 --user Ann --comment tidy
  put "$1" '$/P/notes.txt' 2004-02-01T10:00 'notes three'
  ss_admin "$1" mkproj '$/P/new' --date 2004-02-02T09:00 --user Ann
  put "$1" '$/P/new/d.txt' 2004-02-02T10:00 'd one'
  ss_admin "$1" share '$/P/src/b.c' '$/P/new' --date 2004-02-03T09:00 --user Ann
  put "$1" '$/P/src/b.c' 2004-02-03T10:00 'b two'
  ss_admin "$1" label '$/P' 'Release 1' --date 2004-02-04T09:00 --user Ann --comment 'First'
}

log_of() {
  svn log -v "file://$1"
}

for target in workingcopy load; do
  echo "== $target"
  D=$T/$target
  mkdir -p "$D/work"
  new_db "$D/db"
  ss_admin "$D/db" adduser Ann
  first_part "$D/db"
  svnadmin create "$D/repo"
  keys=('ORDER=time' 'TREE=history' 'TAGS=$/Tags' "TARGET=$target" "VSSDIR=$D/db"
    "SVNURL=file://$D/repo" "WORKDIR=$D/work")
  small_ini "${keys[@]}"
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status of the migration" 0 "$STATUS"
  migrated=$(svnlook youngest "$D/repo")

  small_ini "${keys[@]}" SYNC=1
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status with nothing new" 0 "$STATUS"
  expect_output "Nothing new since 2004-01-02T10:00:00.000000Z"
  expect_eq "$target: youngest after nothing new" "$migrated" "$(svnlook youngest "$D/repo")"

  second_part "$D/db"
  small_ini "${keys[@]}" SYNC=1 DRYRUN=1
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status of the dry run" 0 "$STATUS"
  expect_output "A sync would add 7 changesets checked in since 2004-01-02T10:00:00.000000Z"
  small_ini "${keys[@]}" SYNC=1
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status of the sync" 0 "$STATUS"
  expect_output "Synchronised 7 changesets (3 versions) checked in since 2004-01-02T10:00:00.000000Z"
  expect_eq "$target: the label since is a tag" "Release 1/" "$(svn ls "file://$D/repo/Tags")"
  run_verify "$T/config.ini"
  expect_eq "$target: verifier after the sync" 0 "$VERIFY_STATUS"
  [[ $VERIFY_STATUS -eq 0 ]] || cat "$T/verify.txt"

  # One run over the whole history makes the same revisions.
  W=$T/$target-whole
  mkdir -p "$W/work"
  svnadmin create "$W/repo"
  small_ini 'ORDER=time' 'TREE=history' 'TAGS=$/Tags' "TARGET=$target" "VSSDIR=$D/db" \
    "SVNURL=file://$W/repo" "WORKDIR=$W/work"
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status of the whole run" 0 "$STATUS"
  if ! diff <(log_of "$D/repo") <(log_of "$W/repo") >"$T/log.diff"; then
    fail "$target: the sync and the whole run differ: $(head -20 "$T/log.diff")"
  fi

  # A file deleted since cannot be read again: refused, nothing written.
  synced=$(svnlook youngest "$D/repo")
  ss_admin "$D/db" delete '$/P/new/d.txt' --date 2004-03-01T09:00 --user Ann
  small_ini "${keys[@]}" SYNC=1
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status with a file deleted since" 1 "$STATUS"
  expect_output "is not planned as it was: the histories changed before 2004-02-04T09:00:00.000000Z, or an item it carries was deleted since and cannot be read (recover it, or migrate afresh); nothing was written"
  expect_eq "$target: youngest after the refusal" "$synced" "$(svnlook youngest "$D/repo")"
done
exit 0
