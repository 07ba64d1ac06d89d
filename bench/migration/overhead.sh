#!/bin/bash
# What Tessark adds to the bare commands of a migration.
#
#   bash bench/migration/overhead.sh [FILES [VERSIONS [ROUNDS]]]   (default 200 5 6)
#
# Generates a stand-in project, records once (through recording wrappers) the
# command lines a tessark run issues with their current directories, and then
# migrates the project ROUNDS times each way, the order alternating from
# round to round (ab, ba, ab, ...):
#   (a) tessark, Release build, the INI file, standard input at its end;
#   (b) plain_driver, which starts the same command lines in the same order
#       and directories with posix_spawn + waitpid, deleting only what the
#       commands need gone (the report file before each report, the mirror
#       tree before the checkout) and creating the tree the import takes.
# No wrapper is in place during the timed runs. Every run gets a new
# repository and an empty work folder at the same paths. Prints the Markdown
# table with the median wall time of each and the ratio (a)/(b).
#
# Wall times of whole migrations on a shared machine scatter by several
# percent from run to run, more than the difference sought. So the table also
# gives the ratio within each round, the CPU time of the whole run (program
# and children) and the CPU time that each program spends itself, its
# children not included (self_usage.so): what tessark spends beyond the
# driver is its overhead, free of that scatter. The first run of a round
# tends to be the slower one, so the ratios within the rounds are averaged
# (geometric mean) over as many ab as ba rounds: ROUNDS should be even.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FILES=${1:-200}
VERSIONS=${2:-5}
ROUNDS=${3:-6}
RUN=$BENCH_DIR/overhead
DB=$BENCH_DIR/db-$FILES-$VERSIONS
PLAN=$RUN/plan.bin
URL=file://$RUN/repo
SVN_DIR=$(dirname "$(command -v svn)")

build_all
make_database "$DB" "$FILES" "$VERSIONS"
mkdir -p "$RUN"

# Recording run: wrappers write the plan and then become the real client.
record_wrappers() {
  local folder=$RUN/record
  mkdir -p "$folder"
  cat >"$folder/ss" <<EOF
#!/bin/bash
cwd=\$(pwd -P)
for a in "\$@"; do
  case \$a in
    -O@/*) printf 'unlink\0%s\0' "\${a#-O@}" ;;
    -O@*) printf 'unlink\0%s\0' "\$cwd/\${a#-O@}" ;;
  esac
done >>"$PLAN"
{
  printf 'run\0%s\0%d\0%s\0' "\$cwd" \$((\$# + 1)) "$SS"
  [ \$# -eq 0 ] || printf '%s\0' "\$@"
} >>"$PLAN"
exec "$SS" "\$@"
EOF
  cat >"$folder/svn" <<EOF
#!/bin/bash
cwd=\$(pwd -P)
if [ "\${3:-}" = import ]; then
  find "\$cwd" -type d -printf 'mkdir\0%p\0' >>"$PLAN"
elif [ "\${2:-}" = checkout ]; then
  printf 'rmtree\0%s\0' "$RUN/work/_migrate" >>"$PLAN"
fi
{
  printf 'run\0%s\0%d\0%s\0' "\$cwd" \$((\$# + 1)) "$SVN_DIR/svn"
  [ \$# -eq 0 ] || printf '%s\0' "\$@"
} >>"$PLAN"
exec "$SVN_DIR/svn" "\$@"
EOF
  chmod +x "$folder/ss" "$folder/svn"
}

note "recording the command lines of one tessark run"
record_wrappers
fresh_target "$RUN"
printf 'env\0SSDIR=%s\0' "$DB" >"$PLAN"
write_ini "$RUN/record.ini" "$RUN/work" "$DB" "$URL" "$RUN/record" "$RUN/record"
"$TESSARK" "$RUN/record.ini" </dev/null >"$RUN/record.log" 2>&1 ||
  fail "the recording run failed, see $RUN/record.log"
counted=$(awk -F': ' '/^External commands run:/ { print $2 }' "$RUN/record.log" | tr -d '\r')
planned=$(tr '\0' '\n' <"$PLAN" | grep -c '^run$')
[ "$counted" = "$planned" ] ||
  fail "tessark counted $counted commands but the plan holds $planned"
revisions=$(svnlook youngest "$RUN/repo")
rm -rf "$RUN/record"

write_ini "$RUN/tessark.ini" "$RUN/work" "$DB" "$URL" "$SS_BIN_DIR" "$SVN_DIR"

# timed_run a|b: one migration into a fresh target; prints its wall
# microseconds, the program's own CPU seconds (user + system) and the CPU
# seconds of the program and all its children.
timed_run() {
  local start end status
  fresh_target "$RUN"
  rm -f "$RUN/usage.txt"
  sync
  if [ "$1" = a ]; then
    start=$(now_us)
    LD_PRELOAD=$USAGE_LIB SELF_USAGE_FILE=$RUN/usage.txt \
      "$TESSARK" "$RUN/tessark.ini" </dev/null >"$RUN/run.log" 2>&1
    status=$?
    end=$(now_us)
  else
    start=$(now_us)
    LD_PRELOAD=$USAGE_LIB SELF_USAGE_FILE=$RUN/usage.txt \
      "$DRIVER" "$PLAN" </dev/null >"$RUN/run.log" 2>&1
    status=$?
    end=$(now_us)
  fi
  [ "$status" = 0 ] || fail "run ($1) ended with status $status, see $RUN/run.log"
  [ "$(svnlook youngest "$RUN/repo")" = "$revisions" ] ||
    fail "run ($1) left $(svnlook youngest "$RUN/repo") revisions, not $revisions"
  echo "$((end - start)) $(awk '{ print $2 + $3, $2 + $3 + $4 + $5 }' "$RUN/usage.txt")"
}

: >"$RUN/times.txt"
for round in $(seq 1 "$ROUNDS"); do
  if [ $((round % 2)) = 1 ]; then order="a b"; else order="b a"; fi
  for which in $order; do
    read -r us own all < <(timed_run "$which") && [ -n "${all:-}" ] || exit 1
    note "round $round ($which): $((us / 1000)) ms, CPU $all s, own CPU $own s"
    echo "$round $which $us $own $all" >>"$RUN/times.txt"
  done
done
rm -rf "$RUN/work" "$RUN/repo"

seconds() { awk '{ printf "%.3f", $1 / 1e6 }'; }
field() { awk -v r="$1" -v w="$2" -v f="$3" '$1 == r && $2 == w { print $f }' "$RUN/times.txt"; }
column() { awk -v w="$1" -v f="$2" '$2 == w { print $f }' "$RUN/times.txt" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
geomean() { awk '{ s += log($1) } END { printf "%.3f", exp(s / NR) }'; }
med_a=$(column a 3)
med_b=$(column b 3)
own_a=$(column a 4)
own_b=$(column b 4)
all_a=$(column a 5)
all_b=$(column b 5)
: >"$RUN/ratios.txt"
: >"$RUN/cpu-ratios.txt"

echo "### Overhead: tessark against the bare commands"
echo
echo "$FILES files x $VERSIONS versions, $planned commands, $revisions revisions; $ROUNDS rounds, order alternating (ab, ba, ...)."
echo "Wall: time of the whole migration. CPU: user + system time of the program and all its children. Own: the program's alone."
echo
echo "| round | (a) tessark wall, s | (b) driver wall, s | wall (a)/(b) | (a) CPU, s | (b) CPU, s | CPU (a)/(b) | (a) own, s | (b) own, s |"
echo "|---|---|---|---|---|---|---|---|---|"
for round in $(seq 1 "$ROUNDS"); do
  a=$(field "$round" a 3)
  b=$(field "$round" b 3)
  ca=$(field "$round" a 5)
  cb=$(field "$round" b 5)
  ratio "$a" "$b" >>"$RUN/ratios.txt" && echo >>"$RUN/ratios.txt"
  ratio "$ca" "$cb" >>"$RUN/cpu-ratios.txt" && echo >>"$RUN/cpu-ratios.txt"
  printf '| %s | %s | %s | %s | %.3f | %.3f | %s | %.3f | %.3f |\n' "$round" \
    "$(echo "$a" | seconds)" "$(echo "$b" | seconds)" "$(ratio "$a" "$b")" "$ca" "$cb" \
    "$(ratio "$ca" "$cb")" "$(field "$round" a 4)" "$(field "$round" b 4)"
done
printf '| **median** | **%s** | **%s** | %s | **%.3f** | **%.3f** | %s | **%.3f** | **%.3f** |\n' \
  "$(echo "$med_a" | seconds)" "$(echo "$med_b" | seconds)" "$(ratio "$med_a" "$med_b")" \
  "$all_a" "$all_b" "$(ratio "$all_a" "$all_b")" "$own_a" "$own_b"
printf '| **mean of the rounds** | | | **%s** | | | **%s** | | |\n' "$(geomean <"$RUN/ratios.txt")" \
  "$(geomean <"$RUN/cpu-ratios.txt")"
echo
echo "- Wall (a)/(b): ratio of the medians **$(ratio "$med_a" "$med_b")**; geometric mean of the ratios within the rounds **$(geomean <"$RUN/ratios.txt")** (goal: at most 1.02)."
[ $((ROUNDS % 2)) = 0 ] || echo "- With an odd number of rounds one order has a round more; the first run of a round tends to be the slower one."
echo "- CPU of the whole run (a)/(b): ratio of the medians **$(ratio "$all_a" "$all_b")**; mean within the rounds **$(geomean <"$RUN/cpu-ratios.txt")**."
echo "- Tessark's own CPU time beyond the driver's: $(awk -v a="$own_a" -v b="$own_b" -v w="$med_b" -v n="$planned" 'BEGIN { printf "%.3f s in all, %.3f ms a command; against the driver'"'"'s median wall time that is (a)/(b) = %.4f", a - b, (a - b) * 1000 / n, 1 + (a - b) * 1e6 / w }')."
echo "- Per command: (a) $(awk -v a="$med_a" -v n="$planned" 'BEGIN { printf "%.2f", a / n / 1000 }') ms, (b) $(awk -v b="$med_b" -v n="$planned" 'BEGIN { printf "%.2f", b / n / 1000 }') ms of wall time."
echo
provenance
