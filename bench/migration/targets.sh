#!/bin/bash
# The two targets of the time order side by side: the working copy
# (TARGET=workingcopy, one svn commit per changeset) and the dump load
# (TARGET=load, batches loaded by svnadmin).
#
#   bash bench/migration/targets.sh [FILES [VERSIONS [BIG_MIB]]]   (default 400 5 8)
#
# 1. One generated interleaved project (ss admin generate --order time) of
#    FILES x VERSIONS versions, migrated with ORDER=time by each target into
#    a fresh file:// repository, the stand-in ss the same:
#    - a run without wrappers for the whole run's wall time and Tessark's own
#      peak resident set (self_usage.so);
#    - a run through timing wrappers around ss, svn and svnadmin, which split
#      the time into the Subversion commands and the ss commands; per version
#      is that time over the project's versions.
#    Both targets must make the same number of revisions.
# 2. Tessark's peak with large files: TARGET=load of a project of 40 files x
#    2 versions of BIG_MIB MiB each, beside the small project's peak.
# Prints Markdown tables.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FILES=${1:-400}
VERSIONS=${2:-5}
BIG_MIB=${3:-8}
RUN=$BENCH_DIR/targets
SVN_DIR=$(dirname "$(command -v svn)")

build_all
mkdir -p "$RUN"

# target_ini INI DB TARGET SS_FOLDER SVN_FOLDER
target_ini() {
  write_ini "$1" "$RUN/work" "$2" "file://$RUN/repo" "$4" "$5"
  printf 'ORDER=time\nTARGET=%s\nSVNUSER=bench\n' "$3" >>"$1"
}

# Timing wrappers: ss and svn from common.sh, and svnadmin beside them.
wrappers() {
  timing_wrappers "$RUN/wrap" "$RUN/commands.log"
  cat >"$RUN/wrap/svnadmin" <<EOF
#!/bin/bash
s=\$EPOCHREALTIME
"$SVN_DIR/svnadmin" "\$@"
rc=\$?
printf '%s %s %s svnadmin-%s\n' "\$s" "\$EPOCHREALTIME" "\$rc" "\${1:-none}" >>"$RUN/commands.log"
exit \$rc
EOF
  chmod +x "$RUN/wrap/svnadmin"
}

# plain_run INI: sets WALL_S and OWN_KB; the run must end with status 0.
plain_run() {
  local start end status
  fresh_target "$RUN"
  rm -f "$RUN/usage.txt"
  sync
  start=$(now_us)
  LD_PRELOAD=$USAGE_LIB SELF_USAGE_FILE=$RUN/usage.txt "$TESSARK" "$1" </dev/null \
    >"$RUN/run.log" 2>&1
  status=$?
  end=$(now_us)
  [ "$status" = 0 ] || fail "$1 ended with status $status, see $RUN/run.log"
  WALL_S=$(awk -v us=$((end - start)) 'BEGIN { print us / 1e6 }')
  OWN_KB=$(cut -d' ' -f1 "$RUN/usage.txt")
  REVISIONS=$(svnlook youngest "$RUN/repo")
}

# wrapped_run INI: sets SVN_S and SS_S (seconds in each kind of command, as the
# wrappers measure around the real client), GETS_S, SVN_CALLS and WRAPPED_S.
wrapped_run() {
  local start end
  fresh_target "$RUN"
  : >"$RUN/commands.log"
  start=$(now_us)
  "$TESSARK" "$1" </dev/null >"$RUN/wrapped.log" 2>&1 || fail "$1 failed, see $RUN/wrapped.log"
  end=$(now_us)
  WRAPPED_S=$(awk -v us=$((end - start)) 'BEGIN { print us / 1e6 }')
  SS_S=$(awk '$4 ~ /^[A-Z]+$/ { t += $2 - $1 } END { printf "%.3f", t }' "$RUN/commands.log")
  SVN_S=$(awk '$4 !~ /^[A-Z]+$/ { t += $2 - $1 } END { printf "%.3f", t }' "$RUN/commands.log")
  SVN_CALLS=$(awk '$4 !~ /^[A-Z]+$/' "$RUN/commands.log" | wc -l)
  GETS_S=$(awk '$4 == "GET" { t += $2 - $1 } END { printf "%.3f", t }' "$RUN/commands.log")
}

db=$BENCH_DIR/db-time-$FILES-$VERSIONS
time_database "$db" "$FILES" "$VERSIONS"
versions=$(grep -o '[0-9]* versions' "$db/generated.txt" | cut -d' ' -f1)
wrappers
declare -A wall own svn ss gets calls revisions wrapped batches
for target in workingcopy load; do
  note "TARGET=$target: $versions versions, plain run"
  target_ini "$RUN/plain.ini" "$db" "$target" "$SS_BIN_DIR" "$SVN_DIR"
  plain_run "$RUN/plain.ini"
  wall[$target]=$WALL_S own[$target]=$OWN_KB revisions[$target]=$REVISIONS
  batches[$target]=$(grep -c '^Loading revisions ' "$RUN/run.log")
  note "TARGET=$target: run through the timing wrappers"
  target_ini "$RUN/wrapped.ini" "$db" "$target" "$RUN/wrap" "$RUN/wrap"
  wrapped_run "$RUN/wrapped.ini"
  svn[$target]=$SVN_S ss[$target]=$SS_S gets[$target]=$GETS_S calls[$target]=$SVN_CALLS
  wrapped[$target]=$WRAPPED_S
  [ "$(svnlook youngest "$RUN/repo")" = "$REVISIONS" ] || fail "the wrapped run made other revisions"
done
[ "${revisions[workingcopy]}" = "${revisions[load]}" ] ||
  fail "the targets made ${revisions[workingcopy]} and ${revisions[load]} revisions"

per() { awk -v t="$1" -v n="$versions" 'BEGIN { printf "%.2f", t * 1000 / n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo "### The two targets of the time order"
echo
echo "$FILES files, $versions versions in $((${revisions[load]} - 1)) changesets (generated with --order time), into file:// repositories; ms per version over all $versions versions."
echo
echo "| measured | TARGET=workingcopy | TARGET=load | workingcopy / load |"
echo "|---|---|---|---|"
printf '| whole run (no wrappers), s | %.1f | %.1f | %s |\n' "${wall[workingcopy]}" "${wall[load]}" \
  "$(ratio "${wall[workingcopy]}" "${wall[load]}")"
printf '| in Subversion commands, ms per version | %s | %s | %s |\n' "$(per "${svn[workingcopy]}")" \
  "$(per "${svn[load]}")" "$(ratio "${svn[workingcopy]}" "${svn[load]}")"
printf '| Subversion commands run | %s | %s | |\n' "${calls[workingcopy]}" "${calls[load]}"
printf '| in ss commands, ms per version | %s | %s | |\n' "$(per "${ss[workingcopy]}")" \
  "$(per "${ss[load]}")"
printf '| of that in ss GET, ms per version | %s | %s | |\n' "$(per "${gets[workingcopy]}")" \
  "$(per "${gets[load]}")"
printf '| whole run through the wrappers, s | %.1f | %.1f | |\n' "${wrapped[workingcopy]}" \
  "${wrapped[load]}"
printf '| tessark peak, MiB | %s | %s | |\n' "$(mib "${own[workingcopy]}")" "$(mib "${own[load]}")"
echo

big=$BENCH_DIR/db-time-40-2-${BIG_MIB}m
time_database "$big" 40 2 $((BIG_MIB * 1048576))
note "TARGET=load of 40 files x 2 versions of $BIG_MIB MiB"
target_ini "$RUN/big.ini" "$big" load "$SS_BIN_DIR" "$SVN_DIR"
plain_run "$RUN/big.ini"
big_batches=$(grep -c '^Loading revisions ' "$RUN/run.log")
echo "### TARGET=load: Tessark's memory against the size of the files"
echo
echo "| project | versions | bytes of one version | batches | whole run, s | tessark peak, MiB |"
echo "|---|---|---|---|---|---|"
printf '| %s files x %s | %s | a few hundred (generated text) | %s | %.1f | %s |\n' "$FILES" "$VERSIONS" "$versions" \
  "${batches[load]}" "${wall[load]}" "$(mib "${own[load]}")"
printf '| 40 files x 2 | 80 | %s MiB | %s | %.1f | %s |\n' "$BIG_MIB" "$big_batches" "$WALL_S" \
  "$(mib "$OWN_KB")"
rm -rf "$RUN/work" "$RUN/repo"
echo
provenance
