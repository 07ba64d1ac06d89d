# The project's letter case, comments and names in a single-byte code page,
# and the counts of a load that fails halfway: one row per case, end to end
# against real Subversion, each checked with tessark-verify and the exit
# status, in every target the case concerns.
#
#   bash mends_case_text.sh TESSARK SS VERIFY [ROW...]
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

READY_ROWS=(project_case)

# expect_verified: the verifier is clean.
expect_verified() {
  run_verify "$T/config.ini"
  expect_eq "verifier status" 0 "$VERIFY_STATUS"
}

TARGETS=("" "ORDER=time" "ORDER=time TARGET=load")

# What a migration made, without the dates of the default order's commits
# (the time of the run).
migration() {
  svn log -v "file://$T/repo" | sed -E 's/^(r[0-9]+ \| [^|]*\| )[^|]*\|/\1|/'
  svn ls -R "file://$T/repo"
}

# $/Proj asked for as $/proj: the same migration as with its own spelling,
# in every target, resumed too, and the dry run lists it. The Subversion
# name stays as written.
row_project_case() {
  new_db "$T/db"
  add_versions "$T/db" '$/Proj/Sub/A.txt' 'a one' 'a two' 'a three'
  add_versions "$T/db" '$/Proj/b.txt' 'b one' 'b two'
  kill_wrappers "$T/bin"
  local target spelling reference kill
  for target in "${TARGETS[@]}"; do
    reference=
    for spelling in '$/Proj' '$/proj' '$/PROJ/'; do
      echo "-- ${target:-default} $spelling"
      rm -rf "$T/repo" "$T/work"
      svnadmin create "$T/repo"
      # shellcheck disable=SC2086 # the target's keys, one word each
      small_ini "VSSPROJ=$spelling" 'SVNPROJ=$/proj' $target
      run_tessark "$T/config.ini"
      expect_eq "exit status" 0 "$STATUS"
      expect_eq "versions migrated" 5 "$(summary_value 'File Revisions Migrated')"
      expect_verified
      expect_eq "the journal's VSSPROJ" "setting	VSSPROJ	$spelling" \
        "$(grep -F 'VSSPROJ' "$T/work/Journal.txt")"
      if [[ -z $reference ]]; then
        reference=$(migration)
        svn ls "file://$T/repo/proj/Sub" >/dev/null
      else
        expect_eq "the migration of $spelling" "$reference" "$(migration)"
      fi
    done
    # Resumed: the listing's spelling comes from the journal.
    kill="svn 2 after commit"
    [[ $target == *load* ]] && kill="ss 3 after GET"
    rm -rf "$T/repo" "$T/work"
    svnadmin create "$T/repo"
    # shellcheck disable=SC2086
    small_ini 'VSSPROJ=$/proj' 'SVNPROJ=$/proj' "VSSWIN32=$T/bin" "SVNWIN32=$T/bin" $target
    run_killed "$T/config.ini" "$kill"
    # shellcheck disable=SC2086
    small_ini 'RESUME=1' 'VSSPROJ=$/proj' 'SVNPROJ=$/proj' "VSSWIN32=$T/bin" "SVNWIN32=$T/bin" $target
    run_tessark "$T/config.ini"
    expect_eq "exit status of the resumed run" 0 "$STATUS"
    expect_output "Resumed at "
    expect_verified
    expect_eq "the resumed migration" "$reference" "$(migration)"
  done
  rm -rf "$T/work"
  small_ini 'VSSPROJ=$/proj' 'DRYRUN=1' 'ORDER=time'
  run_tessark "$T/config.ini"
  expect_eq "exit status of the dry run" 0 "$STATUS"
  expect_output "Versions:"
  grep -qE '^ *Versions: +5$' "$T/out.txt" || fail "the dry run does not count 5 versions"
}

rows=("${@:4}")
((${#rows[@]})) || rows=("${READY_ROWS[@]}")
TOP=$T
for row in "${rows[@]}"; do
  declare -F "row_$row" >/dev/null || fail "no row named $row"
  echo "== $row"
  (
    T=$TOP/$row
    export HOME=$T/home
    mkdir -p "$HOME"
    cd "$T"
    "row_$row"
  )
done
echo "PASS"
