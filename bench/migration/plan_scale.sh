#!/bin/bash
# Planning at scale: Tessark's own CPU time and memory for planning a large
# database with the recommended settings, against its size and its labels.
#
#   bash bench/migration/plan_scale.sh [FILES [LARGE_FILES [LABELS [ROUNDS [HUGE_FILES]]]]]
#                                       (default 2000 16000 400 3, no HUGE_FILES)
#
# Generated databases (ss admin generate --versions 1-5 --depth 4 --order time
# --operations --project-labels --labels mixed), planned by a dry run
# (DRYRUN=1: the listing, every history, the projects' reports and the plan;
# nothing written) with ORDER=time, TREE=history, TAGS=$/Bench/tags and
# FETCHJOBS=8, the stand-in without delay:
# 1. FILES files;
# 2. LARGE_FILES files (by default 8 times the work);
# 3. FILES files with LABELS project labels more (ss admin label '$/Bench'
#    "Nightly N", N = 1..LABELS, one an hour from an hour after the last
#    check-in that the dry run of 1 reports);
# 4. only when HUGE_FILES is given: HUGE_FILES files (e.g. 50000).
# Each is planned ROUNDS times; every run must end with status 0 and print
# the same report as the first. From self_usage.so: Tessark's own user CPU
# time and its own peak resident set (getrusage at exit; the clients'
# time and memory are not in them), the median over the rounds. Prints a
# Markdown table and the goals.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
unset SS_DELAY_MS

FILES=${1:-2000}
LARGE_FILES=${2:-16000}
LABELS=${3:-400}
ROUNDS=${4:-3}
HUGE_FILES=${5:-}
RUN=$BENCH_DIR/plan-scale
GENERATE=(--versions 1-5 --depth 4 --order time --operations --project-labels --labels mixed --seed 1)
[ -x /usr/bin/time ] || fail "/usr/bin/time is needed (apt-get install time)"

build_all
mkdir -p "$RUN"

# generated DIR FILES: the database, kept for the next run with the same options.
generated() {
  local db=$1 files=$2 key
  key="files=$files ${GENERATE[*]} $(stat -c %Y "$SS")"
  if [ -f "$db/bench-key" ] && [ "$(cat "$db/bench-key")" = "$key" ]; then
    note "reusing the database in $db"
    return
  fi
  note "generating $files files in $db"
  rm -rf "$db" && mkdir -p "$db" || fail "cannot create $db"
  SSDIR=$db "$SS" admin create-db >/dev/null &&
    SSDIR=$db "$SS" admin generate "$PROJECT" --files "$files" "${GENERATE[@]}" >"$db/generated.txt" ||
    fail "could not generate the database in $db"
  printf '%s\n' "$key" >"$db/bench-key"
}

# labelled DIR FROM LAST LABELS: a copy of the database FROM with LABELS
# project labels, the first an hour after LAST (YYYY-MM-DD HH:MM), then one
# an hour; kept for the next run with the same options.
labelled() {
  local db=$1 from=$2 last=$3 labels=$4 key start n
  key="$(cat "$from/bench-key") labels=$labels after=$last"
  if [ -f "$db/bench-key" ] && [ "$(cat "$db/bench-key")" = "$key" ]; then
    note "reusing the database in $db"
    return
  fi
  note "labelling a copy of $from $labels times in $db"
  rm -rf "$db" && cp -r "$from" "$db" && rm -f "$db/bench-key" || fail "cannot copy $from to $db"
  start=$(TZ=UTC date -d "$last" +%s) || fail "cannot read the date $last"
  for n in $(seq "$labels"); do
    SSDIR=$db "$SS" admin label "$PROJECT" "Nightly $n" \
      --date "$(TZ=UTC date -d "@$((start + n * 3600))" +%Y-%m-%dT%H:%M)" ||
      fail "could not label $PROJECT in $db"
  done
  # The stand-in's own report of the project must hold every one of them.
  [ "$(SSDIR=$db "$SS" HISTORY -I- "$PROJECT" | grep -c '^Label: "Nightly ')" = "$labels" ] ||
    fail "the project in $db does not hold the $labels labels"
  printf '%s\n' "$key" >"$db/bench-key"
}

# plan ROW DB: ROUNDS dry runs of DB; sets VERSIONS, TAG_COUNT, LAST,
# USER_S, PEAK_KB, WALL_S (medians) and RUNS (every run's user CPU).
plan() {
  local row=$1 db=$2 round start end status kib user
  local users="" peaks="" walls=""
  local ini=$RUN/$row.ini report=$RUN/report-$row.txt
  write_ini "$ini" "$RUN/work" "$db" "file://$RUN/no-repository" "$SS_BIN_DIR" \
    "$(dirname "$(command -v svn)")"
  sed -i 's|^SVNPROJ=.*|SVNPROJ=$/Bench/trunk|' "$ini"
  printf 'SVNUSER=bench\nORDER=time\nTREE=history\nTAGS=$/Bench/tags\nFETCHJOBS=8\nDRYRUN=1\n' >>"$ini"
  RUNS=""
  for round in $(seq "$ROUNDS"); do
    note "$row, round $round: a dry run of $db"
    rm -rf "$RUN/work" "$RUN/usage.txt" && mkdir -p "$RUN/work" || fail "cannot prepare $RUN/work"
    start=$(now_us)
    env LD_PRELOAD="$USAGE_LIB" SELF_USAGE_FILE="$RUN/usage.txt" \
      "$TESSARK" "$ini" </dev/null >"$RUN/$row.log" 2>&1
    status=$?
    end=$(now_us)
    [ "$status" = 0 ] || fail "the dry run of $db ended with status $status, see $RUN/$row.log"
    [ -s "$RUN/usage.txt" ] || fail "no usage from the probe, see $RUN/$row.log"
    sed -n '/^##### Dry run report$/,/^Revisions:/p' "$RUN/$row.log" | tr -d '\r' >"$RUN/this-report.txt"
    if [ "$round" = 1 ]; then
      mv "$RUN/this-report.txt" "$report"
    else
      cmp -s "$report" "$RUN/this-report.txt" ||
        fail "$row planned otherwise in round $round: diff $report $RUN/this-report.txt"
    fi
    read -r kib user _ <"$RUN/usage.txt"
    users+="$user"$'\n' peaks+="$kib"$'\n'
    walls+="$(awk -v us=$((end - start)) 'BEGIN { print us / 1e6 }')"$'\n'
    RUNS+="$(printf '%.3f' "$user") "
  done
  VERSIONS=$(sed -n 's/^Versions: *//p' "$report")
  TAG_COUNT=$(sed -n 's/^Tags: *//p' "$report")
  LAST=$(sed -n 's/^Last check-in: *//p' "$report")
  [ -n "$VERSIONS" ] && [ -n "$LAST" ] || fail "no report in $RUN/$row.log"
  USER_S=$(printf '%s' "$users" | median)
  PEAK_KB=$(printf '%s' "$peaks" | median)
  WALL_S=$(printf '%s' "$walls" | median)
}

declare -A row_text row_us row_kb row_s
# measure ROW TITLE DB: one line of the table.
measure() {
  local row=$1 title=$2 db=$3
  plan "$row" "$db"
  row_us[$row]=$(awk -v s="$USER_S" -v n="$VERSIONS" 'BEGIN { printf "%.1f", s * 1e6 / n }')
  row_kb[$row]=$PEAK_KB
  row_s[$row]=$USER_S
  row_text[$row]=$(printf '| %s | %s | %s | %s | %.3f | %s | %.1f | %.2f | %s|' "$title" \
    "$(sed -n 's/^Files: *//p' "$RUN/report-$row.txt")" "$VERSIONS" "$TAG_COUNT" "$USER_S" \
    "${row_us[$row]}" "$(awk -v k="$PEAK_KB" 'BEGIN { print k / 1024 }')" "$WALL_S" "$RUNS")
}

small_db=$BENCH_DIR/db-plan-$FILES
generated "$small_db" "$FILES"
measure small "$FILES files" "$small_db"
small_last=$LAST
large_db=$BENCH_DIR/db-plan-$LARGE_FILES
generated "$large_db" "$LARGE_FILES"
measure large "$LARGE_FILES files" "$large_db"
labels_db=$BENCH_DIR/db-plan-$FILES-labels-$LABELS
labelled "$labels_db" "$small_db" "$small_last" "$LABELS"
measure labels "$FILES files, $LABELS project labels more" "$labels_db"
rows=(small large labels)
if [ -n "$HUGE_FILES" ]; then
  huge_db=$BENCH_DIR/db-plan-$HUGE_FILES
  generated "$huge_db" "$HUGE_FILES"
  measure huge "$HUGE_FILES files" "$huge_db"
  rows+=(huge)
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
met() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b ? "met" : "not met") }'; }

of_runs="the median of $ROUNDS runs"
[ "$ROUNDS" = 1 ] && of_runs="one run"
echo "### Planning at scale: a dry run with the recommended settings"
echo
echo "Generated databases (ss admin generate ${GENERATE[*]}), planned by a dry run (DRYRUN=1) with ORDER=time, TREE=history, TAGS=\$/Bench/tags, FETCHJOBS=8, the stand-in without delay; the project labels \"Nightly N\" one an hour after the last check-in. Tessark's own user CPU time and peak resident set (self_usage.so; the clients' are not in them), $of_runs; the same report from every run."
echo
echo "| database | files | versions | tags | own user CPU, s | own user CPU per version, µs | own peak, MiB | dry run wall, s | every run's own user CPU, s |"
echo "|---|---|---|---|---|---|---|---|---|"
for row in "${rows[@]}"; do echo "${row_text[$row]}"; done
echo
cpu_ratio=$(ratio "${row_us[large]}" "${row_us[small]}")
mem_ratio=$(ratio $((row_kb[labels] - row_kb[small])) "${row_kb[small]}")
echo "- Own user CPU per version at $LARGE_FILES files against $FILES files: **$cpu_ratio** (goal: at most 1.5; $(met "$cpu_ratio" 1.5))."
echo "- Memory the $LABELS project labels add, against the peak without them: **$mem_ratio** (goal: at most 1; $(met "$mem_ratio" 1))."
if [ -n "$HUGE_FILES" ]; then
  echo "- Own user CPU of the dry run at $HUGE_FILES files: **$(printf '%.2f' "${row_s[huge]}") s** (goal: under 10 s; $(met "${row_s[huge]}" 10))."
fi
rm -rf "$RUN/work"
echo
provenance
