#!/bin/bash
# What Tessark adds to the bare commands of a migration.
#
#   bash bench/migration/overhead.sh [FILES [VERSIONS [ROUNDS]]]   (default 200 5 5)
#
# Generates a stand-in project, records once (through recording wrappers) the
# command lines a tessark run issues with their current directories, and then
# migrates the project ROUNDS times each way, alternating the order:
#   (a) tessark, Release build, the INI file, standard input at its end;
#   (b) plain_driver, which starts the same command lines in the same order
#       and directories with posix_spawn + waitpid, deleting only what the
#       commands need gone (the report file before each report, the mirror
#       tree before the checkout) and creating the tree the import takes.
# No wrapper is in place during the timed runs. Every run gets a new
# repository and an empty work folder at the same paths. Prints the Markdown
# table with the median wall time of each and the ratio (a)/(b).
#
# Wall times of whole migrations scatter by a few percent from run to run
# (the commits wait for the disk), more than the difference sought. So the
# table also gives the ratio within each round, and the CPU time that each
# program spends itself, its children not included (self_usage.so): what
# tessark spends beyond the driver is its overhead, free of that scatter.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FILES=${1:-200}
VERSIONS=${2:-5}
ROUNDS=${3:-5}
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
# microseconds and the program's own CPU seconds (user + system).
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
  echo "$((end - start)) $(awk '{ print $2 + $3 }' "$RUN/usage.txt")"
}

: >"$RUN/times.txt"
for round in $(seq 1 "$ROUNDS"); do
  if [ $((round % 2)) = 1 ]; then order="a b"; else order="b a"; fi
  for which in $order; do
    read -r us cpu < <(timed_run "$which") && [ -n "${us:-}" ] || exit 1
    note "round $round ($which): $((us / 1000)) ms, own CPU $cpu s"
    echo "$round $which $us $cpu" >>"$RUN/times.txt"
  done
done
rm -rf "$RUN/work" "$RUN/repo"

seconds() { awk '{ printf "%.3f", $1 / 1e6 }'; }
field() { awk -v r="$1" -v w="$2" -v f="$3" '$1 == r && $2 == w { print $f }' "$RUN/times.txt"; }
med_a=$(awk '$2 == "a" { print $3 }' "$RUN/times.txt" | median)
med_b=$(awk '$2 == "b" { print $3 }' "$RUN/times.txt" | median)
cpu_a=$(awk '$2 == "a" { print $4 }' "$RUN/times.txt" | median)
cpu_b=$(awk '$2 == "b" { print $4 }' "$RUN/times.txt" | median)
: >"$RUN/ratios.txt"

echo "### Overhead: tessark against the bare commands"
echo
echo "$FILES files x $VERSIONS versions, $planned commands, $revisions revisions; $ROUNDS rounds, order alternating."
echo "Wall time of the whole migration; own CPU is the program's own user + system time, its children not included."
echo
echo "| round | (a) tessark, s | (b) plain driver, s | (a)/(b) | (a) own CPU, s | (b) own CPU, s |"
echo "|---|---|---|---|---|---|"
for round in $(seq 1 "$ROUNDS"); do
  a=$(field "$round" a 3)
  b=$(field "$round" b 3)
  awk -v a="$a" -v b="$b" 'BEGIN { print a / b }' >>"$RUN/ratios.txt"
  printf '| %s | %s | %s | %.3f | %.3f | %.3f |\n' "$round" "$(echo "$a" | seconds)" \
    "$(echo "$b" | seconds)" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')" \
    "$(field "$round" a 4)" "$(field "$round" b 4)"
done
printf '| **median** | **%s** | **%s** | **%.3f** | **%.3f** | **%.3f** |\n' "$(echo "$med_a" | seconds)" \
  "$(echo "$med_b" | seconds)" "$(median <"$RUN/ratios.txt")" "$cpu_a" "$cpu_b"
echo
echo "- Ratio (a)/(b) of the median wall times: **$(awk -v a="$med_a" -v b="$med_b" 'BEGIN { printf "%.3f", a / b }')**; median of the ratios within a round: **$(median <"$RUN/ratios.txt" | awk '{ printf "%.3f", $1 }')** (goal: at most 1.02)."
echo "- Tessark's own CPU time beyond the driver's, against the driver's median wall time: $(awk -v a="$cpu_a" -v b="$cpu_b" -v w="$med_b" 'BEGIN { printf "%.3f s, so (a)/(b) = %.4f", a - b, 1 + (a - b) * 1e6 / w }') from the program's own work."
echo "- Per command: (a) $(awk -v a="$med_a" -v n="$planned" 'BEGIN { printf "%.2f", a / n / 1000 }') ms, (b) $(awk -v b="$med_b" -v n="$planned" 'BEGIN { printf "%.2f", b / n / 1000 }') ms of wall time."
echo
provenance
