#!/bin/bash
# What the tree as it was (TREE=history) and labels as tags (TAGS) cost
# against today's tree (TREE=current): the planning pass on a slow share and
# the whole migration into either target.
#
#   bash bench/migration/tree.sh [FILES [VERSIONS [DELAY_MS [JOBS [ROUNDS]]]]]
#                                 (default 300 5 50 8 3)
#
# One generated interleaved project with project operations and labels
# (ss admin generate --order time --operations --project-labels: renames,
# shares, a move, a pin, deletes and a recover among the check-ins; labels on
# the project and a subproject, and a promoted file label), migrated with ORDER=time, FETCHJOBS=JOBS,
# SVNPROJ=$/Bench/trunk, in four settings: TREE=current, TREE=current with
# TAGS=$/Bench/tags, TREE=history, TREE=history with TAGS.
# 1. Planning: a dry run (DRYRUN=1: the listing, the file histories, with
#    TREE=history or TAGS one ss HISTORY per project too, and the plan;
#    nothing written), every client command waiting DELAY_MS (SS_DELAY_MS);
#    the four settings take turns, ROUNDS times, and the median wall time of
#    each is given. Every run must print the same report as the first of its
#    setting. One more dry run per setting through a wrapper around ss counts
#    its client commands (not timed).
# 2. The whole migration of each setting (but TREE=current with TAGS, below)
#    into each target (TARGET=load and
#    TARGET=workingcopy), no delay, each into a fresh file:// repository:
#    wall time, revisions, the time per revision and per version, and what
#    each revision beyond TREE=current's cost. Both targets of a setting must
#    make the same revisions (the same svn log -v, dates aside).
# Prints Markdown tables.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FILES=${1:-300}
VERSIONS=${2:-5}
DELAY_MS=${3:-50}
JOBS=${4:-8}
ROUNDS=${5:-3}
RUN=$BENCH_DIR/tree
SVN_DIR=$(dirname "$(command -v svn)")
GENERATE=(--order time --operations --project-labels --seed 1)
SETTINGS=(current current+tags history history+tags)
# TREE=current with TAGS is planned but not migrated: its promoted file label
# is copied from a path that is not in the repository then (the copy is left
# out, status 1).
MIGRATED=(current history history+tags)

build_all
mkdir -p "$RUN"

# The database, kept for the next run with the same options.
db=$BENCH_DIR/db-tree-$FILES-$VERSIONS
key="files=$FILES versions=$VERSIONS ${GENERATE[*]} $(stat -c %Y "$SS")"
if [ -f "$db/bench-key" ] && [ "$(cat "$db/bench-key")" = "$key" ]; then
  note "reusing the database in $db"
else
  note "generating $FILES files x $VERSIONS versions with operations and labels in $db"
  rm -rf "$db" && mkdir -p "$db" || fail "cannot create $db"
  SSDIR=$db "$SS" admin create-db >/dev/null &&
    SSDIR=$db "$SS" admin generate "$PROJECT" --files "$FILES" --versions "$VERSIONS" \
      "${GENERATE[@]}" >"$db/generated.txt" ||
    fail "could not generate the database in $db"
  printf '%s\n' "$key" >"$db/bench-key"
fi
versions=$(grep -o '[0-9]* versions' "$db/generated.txt" | cut -d' ' -f1)
labels=$(grep -o '[0-9]* labels' "$db/generated.txt" | cut -d' ' -f1)
projects=$(grep -o '[0-9]* projects' "$db/generated.txt" | cut -d' ' -f1)

# setting_ini INI SETTING SS_FOLDER EXTRA-KEYS...
setting_ini() {
  local ini=$1 setting=$2 folder=$3
  shift 3
  write_ini "$ini" "$RUN/work" "$db" "file://$RUN/repo" "$folder" "$SVN_DIR"
  sed -i 's|^SVNPROJ=.*|SVNPROJ=$/Bench/trunk|' "$ini"
  printf 'ORDER=time\nSVNUSER=bench\nFETCHJOBS=%s\nTREE=%s\n' "$JOBS" "${setting%+tags}" >>"$ini"
  case $setting in *+tags) printf 'TAGS=$/Bench/tags\n' >>"$ini" ;; esac
  for extra in "$@"; do printf '%s\n' "$extra" >>"$ini"; done
}

# timed_run INI LOG [ENV...]: sets WALL_S; the run must end with status 0.
timed_run() {
  local ini=$1 log=$2 start end status
  shift 2
  sync
  start=$(now_us)
  env "$@" "$TESSARK" "$ini" </dev/null >"$log" 2>&1
  status=$?
  end=$(now_us)
  [ "$status" = 0 ] || fail "$ini ended with status $status, see $log"
  WALL_S=$(awk -v us=$((end - start)) 'BEGIN { printf "%.2f", us / 1e6 }')
}

# 1. Planning.
declare -A plans calls project_calls events tags revisions_planned
for round in $(seq "$ROUNDS"); do
  for setting in "${SETTINGS[@]}"; do
    note "round $round, $setting: planning $versions versions, $DELAY_MS ms per client call"
    rm -rf "$RUN/work" && mkdir -p "$RUN/work" || fail "cannot prepare $RUN/work"
    setting_ini "$RUN/plan.ini" "$setting" "$SS_BIN_DIR" DRYRUN=1
    timed_run "$RUN/plan.ini" "$RUN/plan.log" SS_DELAY_MS="$DELAY_MS"
    plans[$setting]+="$WALL_S "
    sed -n '/^##### Dry run report$/,/^Users:/p' "$RUN/plan.log" >"$RUN/report-$setting-$round.txt"
    cmp -s "$RUN/report-$setting-1.txt" "$RUN/report-$setting-$round.txt" ||
      fail "$setting planned otherwise in round $round: diff $RUN/report-$setting-1.txt $RUN/report-$setting-$round.txt"
  done
done
mkdir -p "$RUN/count"
SSDIR=$db "$SS" DIR "$PROJECT" -R -I- | tr -d '\r' | sed -n 's/^\(\$.*\):$/\1/p' >"$RUN/projects.txt"
cat >"$RUN/count/ss" <<EOF
#!/bin/bash
printf '%s %s\n' "\${1:-none}" "\${2:-}" >>"$RUN/count/calls.log"
exec "$SS" "\$@"
EOF
chmod +x "$RUN/count/ss"
for setting in "${SETTINGS[@]}"; do
  rm -rf "$RUN/work" && mkdir -p "$RUN/work" && : >"$RUN/count/calls.log" || fail "cannot prepare $RUN"
  setting_ini "$RUN/count.ini" "$setting" "$RUN/count" DRYRUN=1
  timed_run "$RUN/count.ini" "$RUN/count.log"
  calls[$setting]=$(wc -l <"$RUN/count/calls.log")
  # A project's own report: a HISTORY of a path that the listing has as a project.
  project_calls[$setting]=$(awk 'NR == FNR { project[$0] = 1; next }
      $1 == "HISTORY" && (substr($0, 9) in project) { n++ } END { print n + 0 }' \
    "$RUN/projects.txt" "$RUN/count/calls.log")
  report=$RUN/report-$setting-1.txt
  events[$setting]=$(sed -n 's/^Project events: *//p' "$report")
  tags[$setting]=$(sed -n 's/^Tags: *//p' "$report")
  revisions_planned[$setting]=$(sed -n 's/^Changesets: *//p' "$report")
done
files_listed=$(sed -n 's/^Files: *//p' "$RUN/report-current-1.txt")

# 2. The whole migrations.
declare -A wall revisions
for target in load workingcopy; do
  for setting in "${MIGRATED[@]}"; do
    note "TARGET=$target, $setting: migrating $versions versions"
    rm -rf "$RUN/work" "$RUN/repo" && mkdir -p "$RUN/work" && svnadmin create "$RUN/repo" ||
      fail "cannot prepare $RUN"
    setting_ini "$RUN/migrate.ini" "$setting" "$SS_BIN_DIR" "TARGET=$target"
    timed_run "$RUN/migrate.ini" "$RUN/migrate-$target-$setting.log"
    wall[$target/$setting]=$WALL_S
    revisions[$target/$setting]=$(svnlook youngest "$RUN/repo")
    # The log without its dates, which are the check-ins' in both targets but
    # could differ in a revision that carries none of its own.
    svn log -v "file://$RUN/repo" | sed 's/ | [0-9-]* [0-9:]* [+-][0-9]* (.*) | / | /' \
      >"$RUN/log-$target-$setting.txt"
    if [ "$target" = workingcopy ]; then
      cmp -s "$RUN/log-load-$setting.txt" "$RUN/log-workingcopy-$setting.txt" ||
        fail "$setting: the two targets made other revisions: diff $RUN/log-load-$setting.txt $RUN/log-workingcopy-$setting.txt"
    fi
  done
done

ms() { awk -v s="$1" -v n="$2" 'BEGIN { printf "%.1f", s * 1000 / n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "### The tree as it was and tags: planning with $DELAY_MS ms per client call"
echo
echo "$FILES files in $projects projects, $versions versions, $labels labels (generated with ${GENERATE[*]}), planned by a dry run (ORDER=time, DRYRUN=1, FETCHJOBS=$JOBS), every client command waiting $DELAY_MS ms (SS_DELAY_MS); the median of $ROUNDS runs, the settings taking turns; the same report from every run of a setting."
echo
echo "| setting | ss commands | of them a project's ss HISTORY | changesets | project events | tags | planning, s (median) | against TREE=current | every run, s |"
echo "|---|---|---|---|---|---|---|---|---|"
declare -A medians
for setting in "${SETTINGS[@]}"; do
  medians[$setting]=$(tr ' ' '\n' <<<"${plans[$setting]}" | grep . | median)
done
label() {
  case $1 in
    current) echo "TREE=current" ;;
    current+tags) echo "TREE=current, TAGS" ;;
    history) echo "TREE=history" ;;
    history+tags) echo "TREE=history, TAGS" ;;
  esac
}
for setting in "${SETTINGS[@]}"; do
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s|\n' "$(label "$setting")" "${calls[$setting]}" \
    "${project_calls[$setting]}" "${revisions_planned[$setting]}" "${events[$setting]:-}" \
    "${tags[$setting]:-}" "${medians[$setting]}" \
    "$(ratio "${medians[$setting]}" "${medians[current]}")" "${plans[$setting]}"
done
echo
echo "### The tree as it was and tags: the whole migration"
echo
echo "The same project ($files_listed files listed, $versions versions), ORDER=time, FETCHJOBS=$JOBS, no delay, into fresh file:// repositories; the same svn log -v from both targets of a setting. \"Each revision beyond TREE=current\" is the extra time over the extra revisions."
echo
echo "| target | setting | revisions | whole run, s | ms per revision | ms per version | against TREE=current | each revision beyond TREE=current, ms |"
echo "|---|---|---|---|---|---|---|---|"
for target in load workingcopy; do
  base_s=${wall[$target/current]} base_r=${revisions[$target/current]}
  for setting in "${MIGRATED[@]}"; do
    s=${wall[$target/$setting]} r=${revisions[$target/$setting]}
    extra=""
    [ "$r" -gt "$base_r" ] && extra=$(awk -v s="$s" -v b="$base_s" -v n=$((r - base_r)) \
      'BEGIN { printf "%.1f", (s - b) * 1000 / n }')
    printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$target" "$(label "$setting")" "$r" "$s" \
      "$(ms "$s" "$r")" "$(ms "$s" "$versions")" "$(ratio "$s" "$base_s")" "$extra"
  done
done
rm -rf "$RUN/work" "$RUN/repo"
echo
provenance
