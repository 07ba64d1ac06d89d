# SYNC=1 in both targets: a migration, then check-ins made in SourceSafe
# since (new versions, a new file, a new folder, one whose client clock was
# behind), a sync that adds exactly those, the verifier clean, and the
# repository equal to one run over the whole history; a sync that finds
# nothing new; a killed sync resumed; and every refusal, with the
# repository untouched.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

# put DB FILE DATE TEXT: one version of FILE (added or checked in).
put() {
  local command=add
  ss_admin "$1" mkproj "${2%/*}" 2>/dev/null || true
  printf '%s\r\n' "$4" >"$T/content.tmp"
  if ss_admin "$1" versions "$2" >/dev/null 2>&1; then command=checkin; fi
  ss_admin "$1" "$command" "$2" "$T/content.tmp" --comment "$4" --date "$3" --user Ann
}

first_part() {
  put "$1" '$/P/a.txt' 2004-01-01T10:00 'a one'
  put "$1" '$/P/src/b.c' 2004-01-01T10:01 'b one'
  put "$1" '$/P/a.txt' 2004-01-02T10:00 'a two'
}
# What is checked in after the first migration.
second_part() {
  put "$1" '$/P/a.txt' 2004-02-01T10:00 'a three'
  put "$1" '$/P/c.txt' 2004-02-01T11:00 'c one'
  put "$1" '$/P/new/d.txt' 2004-02-02T10:00 'd one'
  put "$1" '$/P/src/b.c' 2004-02-03T10:00 'b two'
}

# A log without the dates of the run, for comparing two repositories; the
# folder new since the migration, which one whole run imports and the sync
# makes with its first file, is left out.
log_of() {
  svn log -v "file://$1" | sed -E 's/^(r[0-9]+ \| [^|]*\| )[^|]*\|/\1|/' | grep -vx '   A /P/new'
}

# migrate_first DIR TARGET: a database in DIR with the first part, migrated
# into DIR/repo; `keys` are its settings.
migrate_first() {
  mkdir -p "$1/work"
  new_db "$1/db"
  ss_admin "$1/db" adduser Ann
  first_part "$1/db"
  svnadmin create "$1/repo"
  keys=('ORDER=time' "TARGET=$2" "VSSDIR=$1/db" "SVNURL=file://$1/repo" "WORKDIR=$1/work")
  small_ini "${keys[@]}"
  run_tessark "$T/config.ini"
  expect_eq "$2: exit status of the migration" 0 "$STATUS"
}

for target in workingcopy load; do
  echo "== $target"
  D=$T/$target
  migrate_first "$D" "$target"
  migrated=$(svnlook youngest "$D/repo")

  # Nothing new: no write.
  small_ini "${keys[@]}" SYNC=1
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status with nothing new" 0 "$STATUS"
  expect_output "Nothing new since 2004-01-02T10:00:00.000000Z"
  expect_eq "$target: youngest after nothing new" "$migrated" "$(svnlook youngest "$D/repo")"

  second_part "$D/db"
  # The dry run says what the sync would add, and writes nothing.
  small_ini "${keys[@]}" SYNC=1 DRYRUN=1
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status of the dry run" 0 "$STATUS"
  expect_output "A sync would add 4 changesets checked in since 2004-01-02T10:00:00.000000Z"
  expect_eq "$target: youngest after the dry run" "$migrated" "$(svnlook youngest "$D/repo")"
  small_ini "${keys[@]}" SYNC=1
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status of the sync" 0 "$STATUS"
  expect_output "Synchronised 4 changesets (4 versions) checked in since 2004-01-02T10:00:00.000000Z"
  run_verify "$T/config.ini"
  expect_eq "$target: verifier after the sync" 0 "$VERIFY_STATUS"

  # One run over the whole history makes the same revisions.
  mkdir -p "$D/whole-work"
  svnadmin create "$D/whole"
  small_ini 'ORDER=time' "TARGET=$target" "VSSDIR=$D/db" "SVNURL=file://$D/whole" \
    "WORKDIR=$D/whole-work"
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status of the whole run" 0 "$STATUS"
  expect_eq "$target: svn log -v" "$(log_of "$D/whole")" "$(log_of "$D/repo")"
  log_of "$D/repo" >"$T/synced-$target.log"

  # A check-in whose client clock was behind lands after the last one,
  # one second later.
  small_ini "${keys[@]}" SYNC=1
  put "$D/db" '$/P/c.txt' 2004-01-15T10:00 'c two, clock behind'
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status of the second sync" 0 "$STATUS"
  youngest=$(svnlook youngest "$D/repo")
  expect_eq "$target: its date" "2004-02-03T10:00:01.000000Z" \
    "$(svnlook propget --revprop -r "$youngest" "$D/repo" svn:date)"
  run_verify "$T/config.ini"
  expect_eq "$target: verifier after the second sync" 0 "$VERIFY_STATUS"

  # A killed sync is resumed, and lands each version once.
  put "$D/db" '$/P/a.txt' 2004-03-01T10:00 'a four'
  put "$D/db" '$/P/src/b.c' 2004-03-02T10:00 'b three'
  kill_wrappers "$D/bin"
  tool=svn word=commit
  [[ $target == load ]] && tool=svnadmin word=load
  small_ini "${keys[@]}" SYNC=1 "VSSWIN32=$D/bin" "SVNWIN32=$D/bin"
  run_killed "$T/config.ini" "$tool 1 after $word"
  # A sync of an unfinished run refuses: RESUME=1 continues it first.
  killed=$(svnlook youngest "$D/repo")
  run_tessark "$T/config.ini"
  expect_eq "$target: status of a sync after a killed one" 1 "$STATUS"
  expect_output "did not finish"
  expect_output "RESUME=1 continues it, then SYNC=1 adds what is new; nothing was written"
  expect_eq "$target: youngest after the refused sync" "$killed" "$(svnlook youngest "$D/repo")"
  small_ini "${keys[@]}" SYNC=1 RESUME=1 "VSSWIN32=$D/bin" "SVNWIN32=$D/bin"
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status of the resumed sync" 0 "$STATUS"
  expect_each_version_once "$D/db" '$/P' "file://$D/repo" /P
  small_ini "${keys[@]}" SYNC=1
  run_verify "$T/config.ini"
  expect_eq "$target: verifier after the resumed sync" 0 "$VERIFY_STATUS"

  # The refusals: one line, status 1, the repository untouched.
  before=$(svnlook youngest "$D/repo")
  ss_admin "$D/db" rollback '$/P/a.txt' 2
  run_tessark "$T/config.ini"
  expect_eq "$target: status after a rollback" 1 "$STATUS"
  expect_output "Version 3 of \$/P/a.txt has another check-in time since it landed in Subversion"
  svn mkdir -q -m 'by hand' --username someone "file://$D/repo/elsewhere"
  run_tessark "$T/config.ini"
  expect_eq "$target: status when someone committed" 1 "$STATUS"
  expect_output "The repository's youngest revision is $((before + 1)) (by someone), but the migration's last is $before"
  expect_no_output "##### Reading histories"  # checked before the histories
  svn rm -q -m 'undo' "file://$D/repo/elsewhere"
  # (the repository now holds two revisions the journal does not know)
  cp "$D/work/Journal.txt" "$D/journal.kept"
  rm "$D/work/Journal.txt"
  run_tessark "$T/config.ini"
  expect_eq "$target: status without a journal" 1 "$STATUS"
  expect_output "SYNC=1 needs the journal of a finished migration"
  cp "$D/journal.kept" "$D/work/Journal.txt"
  small_ini "${keys[@]}" SYNC=1 CHANGESETWINDOW=60
  run_tessark "$T/config.ini"
  expect_eq "$target: status with another setting" 1 "$STATUS"
  expect_output "CHANGESETWINDOW must be as in the migration to synchronise it (120)"
  expect_eq "$target: youngest after the refusals" "$((before + 2))" "$(svnlook youngest "$D/repo")"
done

# The two targets made the same revisions, the sync's new folder included.
cmp -s "$T/synced-workingcopy.log" "$T/synced-load.log" ||
  fail "the targets' synced repositories differ: diff $T/synced-workingcopy.log $T/synced-load.log"

# No changeset spans the last landed step: a check-in made after the first
# run, which one whole run would have put into the changeset that landed
# last (the same user and comment, a minute later), is a revision of its own.
for target in workingcopy load; do
  echo "== $target, a changeset that would span the cutover"
  D=$T/span-$target
  migrate_first "$D" "$target"
  mkdir -p "$D/whole-work"
  svnadmin create "$D/whole"
  put "$D/db" '$/P/src/b.c' 2004-01-02T10:01 'a two'
  small_ini "${keys[@]}" SYNC=1
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status of the sync" 0 "$STATUS"
  small_ini 'ORDER=time' "TARGET=$target" "VSSDIR=$D/db" "SVNURL=file://$D/whole" \
    "WORKDIR=$D/whole-work"
  run_tessark "$T/config.ini"
  expect_eq "$target: exit status of the whole run" 0 "$STATUS"
  whole=$(svnlook youngest "$D/whole")
  expect_eq "$target: one revision more than the whole run" "$((whole + 1))" \
    "$(svnlook youngest "$D/repo")"
  expect_eq "$target: the whole run's last changeset" " a two

a.txt (vss 2)
src/b.c (vss 2)" "$(svnlook log -r "$whole" "$D/whole")"
  expect_eq "$target: the sync's revision" " a two (vss 2)" \
    "$(svnlook log -r "$((whole + 1))" "$D/repo")"
  expect_eq "$target: its date" "2004-01-02T10:01:00.000000Z" \
    "$(svnlook propget --revprop -r "$((whole + 1))" "$D/repo" svn:date)"
done

# A version whose get failed in the first run is not tried again: a sync
# names it in one line and adds what is new.
echo "== a version whose get failed before"
D=$T/failed
migrate_first "$D" load
rm -rf "$D/repo" "$D/work" && mkdir -p "$D/work" && svnadmin create "$D/repo"
SS_FAULTS='GET:$/P/a.txt@2=fail' run_tessark "$T/config.ini"
expect_eq "exit status with a failed get" 1 "$STATUS"
put "$D/db" '$/P/c.txt' 2004-02-01T11:00 'c one'
small_ini "${keys[@]}" SYNC=1
run_tessark "$T/config.ini"
expect_eq "exit status of the sync after a failed get" 0 "$STATUS"
expect_output 'Not tried again (their gets failed before, and older bytes would land over newer ones): $/P/a.txt version 2'
expect_output "Synchronised 1 changesets (1 versions)"
