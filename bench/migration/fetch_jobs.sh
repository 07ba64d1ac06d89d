#!/bin/bash
# Fetching ahead on a slow share: the same TARGET=load migration with
# FETCHJOBS 1, 2, 4, 8 and 16, every client command taking SS_DELAY_MS.
#
#   bash bench/migration/fetch_jobs.sh [FILES [VERSIONS [DELAY_MS [JOBS...]]]]
#                                       (default 400 5 50 1 2 4 8 16)
#
# One generated interleaved project (ss admin generate --order time) of
# FILES x VERSIONS versions, migrated with ORDER=time and TARGET=load into a
# fresh file:// repository per run, the stand-in ss told to wait DELAY_MS in
# every command (SS_DELAY_MS: the listing, the histories and the gets), as a
# client on a network share does. Per number of jobs: the whole run's wall
# time; the time inside svnadmin load (a timing wrapper around svnadmin
# alone); Tessark's own peak resident set (self_usage.so); and the most
# folders and bytes that WORKDIR/_fetch held (the histories' and the gets'),
# sampled every 50 ms. Every run must end with status 0 and give the same
# svn log as the first. Prints a Markdown table.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FILES=${1:-400}
VERSIONS=${2:-5}
DELAY_MS=${3:-50}
shift $(($# < 3 ? $# : 3))
JOBS=("$@")
[ ${#JOBS[@]} -gt 0 ] || JOBS=(1 2 4 8 16)
RUN=$BENCH_DIR/fetch-jobs
SVN_DIR=$(dirname "$(command -v svn)")

build_all
mkdir -p "$RUN"
db=$BENCH_DIR/db-time-$FILES-$VERSIONS
time_database "$db" "$FILES" "$VERSIONS"
versions=$(grep -o '[0-9]* versions' "$db/generated.txt" | cut -d' ' -f1)

# svn as it is, svnadmin through a wrapper that logs the time of each load.
mkdir -p "$RUN/bin"
ln -sf "$SVN_DIR/svn" "$RUN/bin/svn"
cat >"$RUN/bin/svnadmin" <<EOF
#!/bin/bash
s=\$EPOCHREALTIME
"$SVN_DIR/svnadmin" "\$@"
rc=\$?
printf '%s %s %s %s\n' "\$s" "\$EPOCHREALTIME" "\$rc" "\${1:-none}" >>"$RUN/svnadmin.log"
exit \$rc
EOF
chmod +x "$RUN/bin/svnadmin"

# watch_fetch FOLDER: prints "folders bytes" of FOLDER every 50 ms until
# killed (a folder may go while it is looked at).
watch_fetch() {
  while :; do
    if [ -d "$1" ]; then
      printf '%s %s\n' "$(find "$1" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | wc -l)" \
        "$(du -sb "$1" 2>/dev/null | cut -f1)"
    fi
    sleep 0.05
  done
}

declare -A wall load own folders bytes
for jobs in "${JOBS[@]}"; do
  note "FETCHJOBS=$jobs: $versions versions, $DELAY_MS ms per client call"
  fresh_target "$RUN"
  write_ini "$RUN/run.ini" "$RUN/work" "$db" "file://$RUN/repo" "$SS_BIN_DIR" "$RUN/bin"
  printf 'ORDER=time\nTARGET=load\nSVNUSER=bench\nFETCHJOBS=%s\n' "$jobs" >>"$RUN/run.ini"
  rm -f "$RUN/usage.txt" "$RUN/svnadmin.log"
  watch_fetch "$RUN/work/_fetch" >"$RUN/fetch-samples.txt" &
  watcher=$!
  sync
  start=$(now_us)
  SS_DELAY_MS=$DELAY_MS LD_PRELOAD=$USAGE_LIB SELF_USAGE_FILE=$RUN/usage.txt "$TESSARK" \
    "$RUN/run.ini" </dev/null >"$RUN/run.log" 2>&1
  status=$?
  end=$(now_us)
  kill "$watcher" && wait "$watcher" 2>/dev/null
  [ "$status" = 0 ] || fail "FETCHJOBS=$jobs ended with status $status, see $RUN/run.log"
  wall[$jobs]=$(awk -v us=$((end - start)) 'BEGIN { printf "%.1f", us / 1e6 }')
  load[$jobs]=$(awk '$4 == "load" { t += $2 - $1 } END { printf "%.1f", t }' "$RUN/svnadmin.log")
  own[$jobs]=$(awk '{ printf "%.1f", $1 / 1024 }' "$RUN/usage.txt")
  folders[$jobs]=$(awk 'BEGIN { m = 0 } $1 > m { m = $1 } END { print m }' "$RUN/fetch-samples.txt")
  bytes[$jobs]=$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { printf "%.1f", m / 1024 }' \
    "$RUN/fetch-samples.txt")
  TZ=UTC svn log -v "file://$RUN/repo" >"$RUN/log-$jobs.txt"
  cmp -s "$RUN/log-${JOBS[0]}.txt" "$RUN/log-$jobs.txt" ||
    fail "FETCHJOBS=$jobs made another history than FETCHJOBS=${JOBS[0]}: diff $RUN/log-${JOBS[0]}.txt $RUN/log-$jobs.txt"
  revisions=$(svnlook youngest "$RUN/repo")
done

echo "### Fetching ahead: FETCHJOBS with $DELAY_MS ms per client call"
echo
echo "$FILES files, $versions versions in $((revisions - 1)) changesets (generated with --order time), TARGET=load into file:// repositories, every client command (the listing, the histories, the gets) waiting $DELAY_MS ms (SS_DELAY_MS); the same svn log from every run."
echo
echo "| FETCHJOBS | whole run, s | speed-up | in svnadmin load, s | the rest, s | most folders in _fetch | most KiB in _fetch | tessark peak, MiB |"
echo "|---|---|---|---|---|---|---|---|"
for jobs in "${JOBS[@]}"; do
  printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$jobs" "${wall[$jobs]}" \
    "$(awk -v a="${wall[${JOBS[0]}]}" -v b="${wall[$jobs]}" 'BEGIN { printf "%.1f", a / b }')" \
    "${load[$jobs]}" "$(awk -v a="${wall[$jobs]}" -v b="${load[$jobs]}" 'BEGIN { printf "%.1f", a - b }')" \
    "${folders[$jobs]}" "${bytes[$jobs]}" "${own[$jobs]}"
done
rm -rf "$RUN/work" "$RUN/repo"
echo
provenance
