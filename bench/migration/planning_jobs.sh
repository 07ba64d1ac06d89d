#!/bin/bash
# Planning on a slow share: the listing and every ss HISTORY of the time
# order, with FETCHJOBS 1 and 8 side by side, every client command taking
# SS_DELAY_MS.
#
#   bash bench/migration/planning_jobs.sh [FILES [VERSIONS [DELAY_MS [ROUNDS [JOBS...]]]]]
#                                          (default 400 5 50 3 1 8)
#
# The interleaved project of fetch_jobs.sh (ss admin generate --order time,
# FILES x VERSIONS versions), planned by a dry run (DRYRUN=1, ORDER=time:
# the listing, every history and the plan, nothing written), the stand-in
# told to wait DELAY_MS in every command (SS_DELAY_MS), as a client on a
# network share does. The numbers of jobs take turns, ROUNDS times; per
# number of jobs: the median wall time of a dry run and the speed-up against
# the first number. Every run must end with status 0 and print the same
# report as the first. Prints a Markdown table.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FILES=${1:-400}
VERSIONS=${2:-5}
DELAY_MS=${3:-50}
ROUNDS=${4:-3}
shift $(($# < 4 ? $# : 4))
JOBS=("$@")
[ ${#JOBS[@]} -gt 0 ] || JOBS=(1 8)
RUN=$BENCH_DIR/planning-jobs
SVN_DIR=$(dirname "$(command -v svn)")

build_all
mkdir -p "$RUN"
db=$BENCH_DIR/db-time-$FILES-$VERSIONS
time_database "$db" "$FILES" "$VERSIONS"
versions=$(grep -o '[0-9]* versions' "$db/generated.txt" | cut -d' ' -f1)

declare -A times
for round in $(seq "$ROUNDS"); do
  for jobs in "${JOBS[@]}"; do
    note "round $round, FETCHJOBS=$jobs: planning $versions versions, $DELAY_MS ms per client call"
    rm -rf "$RUN/work" && mkdir -p "$RUN/work" || fail "cannot prepare $RUN/work"
    write_ini "$RUN/run.ini" "$RUN/work" "$db" "file://$RUN/repo" "$SS_BIN_DIR" "$SVN_DIR"
    printf 'ORDER=time\nDRYRUN=1\nSVNUSER=bench\nFETCHJOBS=%s\n' "$jobs" >>"$RUN/run.ini"
    start=$(now_us)
    SS_DELAY_MS=$DELAY_MS "$TESSARK" "$RUN/run.ini" </dev/null >"$RUN/run.log" 2>&1
    status=$?
    end=$(now_us)
    [ "$status" = 0 ] || fail "FETCHJOBS=$jobs ended with status $status, see $RUN/run.log"
    times[$jobs]+="$(awk -v us=$((end - start)) 'BEGIN { printf "%.2f", us / 1e6 }') "
    sed -n '/^##### Dry run report$/,/^Users:/p' "$RUN/run.log" >"$RUN/report-$jobs.txt"
    cmp -s "$RUN/report-${JOBS[0]}.txt" "$RUN/report-$jobs.txt" ||
      fail "FETCHJOBS=$jobs planned otherwise than FETCHJOBS=${JOBS[0]}: diff $RUN/report-${JOBS[0]}.txt $RUN/report-$jobs.txt"
  done
done
changesets=$(sed -n 's/^Changesets: *//p' "$RUN/report-${JOBS[0]}.txt")

declare -A medians
for jobs in "${JOBS[@]}"; do
  medians[$jobs]=$(tr ' ' '\n' <<<"${times[$jobs]}" | grep . | median)
done
echo "### Planning: FETCHJOBS with $DELAY_MS ms per client call"
echo
echo "$FILES files, $versions versions in $changesets changesets (generated with --order time), planned by a dry run (ORDER=time, DRYRUN=1): one ss DIR and $FILES ss HISTORY, every client command waiting $DELAY_MS ms (SS_DELAY_MS); the median of $ROUNDS runs, the numbers of jobs taking turns; the same report from every run."
echo
echo "| FETCHJOBS | planning, s (median) | speed-up | every run, s |"
echo "|---|---|---|---|"
for jobs in "${JOBS[@]}"; do
  printf '| %s | %s | %s | %s|\n' "$jobs" "${medians[$jobs]}" \
    "$(awk -v a="${medians[${JOBS[0]}]}" -v b="${medians[$jobs]}" 'BEGIN { printf "%.1f", a / b }')" \
    "${times[$jobs]}"
done
rm -rf "$RUN/work"
echo
provenance
