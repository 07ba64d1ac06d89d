#!/bin/bash
# The cutover run on a slow share: SYNC=1 after a finished migration, against
# the listing and the histories alone (a dry run), with nothing new and with
# check-ins made since.
#
#   bash bench/migration/sync.sh [FILES [VERSIONS [DELAY_MS [JOBS [NEW]]]]]
#                                 (default 400 5 50 8 20)
#
# One generated interleaved project of FILES x VERSIONS versions, migrated
# with ORDER=time, TARGET=load and FETCHJOBS=JOBS, every client command of
# the stand-in waiting DELAY_MS (SS_DELAY_MS). Then, with the same settings:
# a dry run (the listing and the histories: what every sync must read), a
# sync that finds nothing new, NEW check-ins in SourceSafe (each a changeset
# of its own), and the sync that adds them. The time of one changeset is the
# first migration's time after its planning, per changeset. Prints a
# Markdown table.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FILES=${1:-400}
VERSIONS=${2:-5}
DELAY_MS=${3:-50}
JOBS=${4:-8}
NEW=${5:-20}
RUN=$BENCH_DIR/sync
SVN_DIR=$(dirname "$(command -v svn)")

build_all
mkdir -p "$RUN"
db=$RUN/db
rm -rf "$db"
time_database "$BENCH_DIR/db-time-$FILES-$VERSIONS" "$FILES" "$VERSIONS"
cp -r "$BENCH_DIR/db-time-$FILES-$VERSIONS" "$db"
versions=$(grep -o '[0-9]* versions' "$db/generated.txt" | cut -d' ' -f1)

fresh_target "$RUN"
write_ini "$RUN/base.ini" "$RUN/work" "$db" "file://$RUN/repo" "$SS_BIN_DIR" "$SVN_DIR"
printf 'ORDER=time\nTARGET=load\nSVNUSER=bench\nFETCHJOBS=%s\n' "$JOBS" >>"$RUN/base.ini"

# timed NAME EXTRA-KEYS...: one run of tessark with the base settings and
# EXTRA-KEYS; its wall time in seconds goes to seconds[NAME].
declare -A seconds
timed() {
  local name=$1 start end status
  shift
  cp "$RUN/base.ini" "$RUN/run.ini"
  for key in "$@"; do printf '%s\n' "$key" >>"$RUN/run.ini"; done
  sync
  start=$(now_us)
  SS_DELAY_MS=$DELAY_MS "$TESSARK" "$RUN/run.ini" </dev/null >"$RUN/$name.log" 2>&1
  status=$?
  end=$(now_us)
  [ "$status" = 0 ] || fail "$name ended with status $status, see $RUN/$name.log"
  seconds[$name]=$(awk -v us=$((end - start)) 'BEGIN { printf "%.2f", us / 1e6 }')
}

note "migrating $versions versions, $DELAY_MS ms per client command, FETCHJOBS=$JOBS"
timed migration
changesets=$(($(svnlook youngest "$RUN/repo") - 1))
timed histories DRYRUN=1
timed nothing SYNC=1
grep -q 'Nothing new since' "$RUN/nothing.log" || fail "the sync found something new"

# NEW check-ins, each a changeset of its own (another user, a day apart).
files=$(SSDIR=$db "$SS" DIR "$PROJECT" -I- -R | tr -d '\r' | awk -v root="$PROJECT" '
    /^\$.*:$/ { project = substr($0, 1, length($0) - 1); next }
    /^\$/ || /^$/ || /^No items found/ || / item\(s\)$/ { next }
    { print project "/" $0 }' | head -n "$NEW")
SSDIR=$db "$SS" admin adduser Later >/dev/null 2>&1 || true
n=0
while IFS= read -r file; do
  n=$((n + 1))
  printf 'checked in after the migration %d\r\n' "$n" >"$RUN/content.tmp"
  SSDIR=$db "$SS" admin checkin "$file" "$RUN/content.tmp" --user Later \
    --comment "after the migration $n" --date "$(printf '2030-01-%02dT10:00' "$n")" ||
    fail "cannot check in $file"
done <<<"$files"
timed added SYNC=1
grep -q "Synchronised $NEW changesets ($NEW versions)" "$RUN/added.log" ||
  fail "the sync did not add $NEW changesets, see $RUN/added.log"

planning=$(awk -v m="${seconds[migration]}" -v h="${seconds[histories]}" 'BEGIN { print m - h }')
per=$(awk -v p="$planning" -v c="$changesets" 'BEGIN { printf "%.3f", p / c }')
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
bound=$(awk -v h="${seconds[histories]}" -v p="$per" -v n="$NEW" 'BEGIN { printf "%.2f", 1.3 * h + n * p }')

echo "### Cutover: SYNC=1 with $DELAY_MS ms per client command"
echo
echo "$FILES files, $versions versions in $changesets changesets (generated with --order time), TARGET=load into a file:// repository, FETCHJOBS=$JOBS, every ss command waiting $DELAY_MS ms (SS_DELAY_MS). One changeset of the first migration took $per s on average (its time after the listing and the histories, per changeset)."
echo
echo "| run | wall, s | against the listing and histories |"
echo "|---|---|---|"
echo "| the first migration | ${seconds[migration]} | $(ratio "${seconds[migration]}" "${seconds[histories]}") |"
echo "| the listing and the histories (DRYRUN=1) | ${seconds[histories]} | 1.00 |"
echo "| SYNC=1, nothing new | ${seconds[nothing]} | $(ratio "${seconds[nothing]}" "${seconds[histories]}") (goal: at most 1.3) |"
echo "| SYNC=1, $NEW new check-ins | ${seconds[added]} | $(ratio "${seconds[added]}" "${seconds[histories]}") (goal: at most $bound s, 1.3 x the histories + $NEW changesets) |"
rm -rf "$RUN/work" "$RUN/repo" "$db"
echo
provenance
