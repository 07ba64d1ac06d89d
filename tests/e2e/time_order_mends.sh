# Time-order runs that used to fail halfway or disagree between the two
# targets: one row per case, end to end against real Subversion, each
# checked with tessark-verify and the exit status.
#
#   bash time_order_mends.sh TESSARK SS VERIFY [ROW...]
source "$(dirname "$0")/lib.sh" "$@"

READY_ROWS=(long_message no_svnuser url_below_missing_folders)

# One changeset of 560 files whose paths are near SourceSafe's 259
# characters: its message (one line per version) outgrows what Linux
# allows one argument (128 KiB), so the working copy commits it from a
# file; it lands whole, as one revision, and the summary counts it.
row_long_message() {
  new_db "$T/db"
  local folder='$/P' i
  local long
  long=$(printf 'x%.0s' {1..44})
  for i in 1 2 3 4; do folder+="/folder${i}_$long"; done
  ss_admin "$T/db" mkproj "$folder"
  for i in $(seq 1 560); do
    printf 'file %d\r\n' "$i" >"$T/content.tmp"
    ss_admin "$T/db" add "$folder/f$(printf '%04d' "$i")_${long:0:30}.txt" \
      "$T/content.tmp" --comment "one big check-in" --date 2004-01-01T10:00
  done
  svnadmin create "$T/repo"
  small_ini ORDER=time
  run_tessark "$T/config.ini"
  expect_eq "exit status" 0 "$STATUS"
  expect_eq "youngest revision" 2 "$(svnlook youngest "$T/repo")"
  local log
  log=$(svnlook log -r 2 "$T/repo")
  expect_eq "message lines" 562 "$(printf '%s\n' "$log" | wc -l)"
  expect_eq "message size over 128 KiB" 1 "$(( ${#log} > 131072 ))"
  expect_eq "summary" 'File Revisions Migrated: 560|Changesets committed: 1' \
    "$(grep -E '^(File Revisions Migrated|Changesets committed):' "$T/out.txt" | paste -sd'|')"
  expect_verified
}

# Without SVNUSER, revision 1 carries no author in either target.
row_no_svnuser() {
  new_db "$T/db"
  add_versions "$T/db" '$/P/a.txt' 'one' 'two'
  local target
  for target in workingcopy load; do
    rm -rf "$T/repo" "$T/work"
    svnadmin create "$T/repo"
    small_ini ORDER=time "TARGET=$target"
    run_tessark "$T/config.ini"
    expect_eq "$target: exit status" 0 "$STATUS"
    expect_eq "$target: author of revision 1" "" "$(svnlook author -r 1 "$T/repo")"
    expect_eq "$target: author of revision 2" "Admin" "$(svnlook author -r 2 "$T/repo")"
    expect_verified
  done
}

# An SVNURL below folders that do not exist yet: the repository root is
# found at the nearest parent that does, in both targets, and the import or
# revision 1 makes the folders.
row_url_below_missing_folders() {
  new_db "$T/db"
  add_versions "$T/db" '$/P/a.txt' 'one' 'two'
  local target
  for target in workingcopy load; do
    rm -rf "$T/repo" "$T/work"
    svnadmin create "$T/repo"
    small_ini ORDER=time "TARGET=$target" "SVNURL=file://$T/repo/not/yet" SVNUSER=jo
    run_tessark "$T/config.ini"
    expect_eq "$target: exit status" 0 "$STATUS"
    expect_eq "$target: the tree" "not/|not/yet/|not/yet/P/|not/yet/P/a.txt" \
      "$(svn ls -R "file://$T/repo" | paste -sd'|')"
    expect_verified
  done
}

run_rows "${@:4}"
