#!/bin/bash
# Whether a version costs more at the end of a large migration than at its start.
#
#   bash bench/migration/growth.sh [FILES [VERSIONS [EDGE [DEPTH]]]]   (default 5000 2 500 4)
#
# Migrates a generated project of FILES files x VERSIONS versions with tessark
# through timing wrappers around ss and svn, which log the start and end of
# every command. Compares the first EDGE files with the last EDGE files: the
# median get+commit pair (the get's time plus the commit's time, per version),
# each command kind on its own, and the whole time per file. The wrappers cost
# the same at both ends, so the ratios stay fair. Prints a Markdown table.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

FILES=${1:-5000}
VERSIONS=${2:-2}
EDGE=${3:-500}
DEPTH=${4:-4}
[ "$FILES" -ge $((2 * EDGE)) ] || fail "FILES must be at least twice EDGE"
RUN=$BENCH_DIR/growth
DB=$BENCH_DIR/db-$FILES-$VERSIONS-d$DEPTH
LOG=$RUN/commands.log

build_all
make_database "$DB" "$FILES" "$VERSIONS" "$DEPTH"
mkdir -p "$RUN"
timing_wrappers "$RUN/wrap" "$LOG"
fresh_target "$RUN"
: >"$LOG"
write_ini "$RUN/tessark.ini" "$RUN/work" "$DB" "file://$RUN/repo" "$RUN/wrap" "$RUN/wrap"
note "migrating $FILES files x $VERSIONS versions (the log grows in $LOG)"
start=$(now_us)
"$TESSARK" "$RUN/tessark.ini" </dev/null >"$RUN/run.log" 2>&1
status=$?
end=$(now_us)
[ "$status" = 0 ] || fail "tessark ended with status $status, see $RUN/run.log"
awk '$3 != 0 { bad = 1 } END { exit bad }' "$LOG" || fail "a command failed, see $LOG"
revisions=$(svnlook youngest "$RUN/repo")
repo_mib=$(du -sk "$RUN/repo" | awk '{ printf "%.0f", $1 / 1024 }')

# One line per measurement: "<first|last> <what> <milliseconds>". A file
# runs from its HISTORY command to the next file's; its pairs are its GETs
# with the commit that follows each.
awk -v files="$FILES" -v edge="$EDGE" '
  function flush(until) {
    if (file == 0) return
    side = file <= edge ? "first" : (file > files - edge ? "last" : "")
    if (side == "") return
    print side, "file", (until - fileStart) * 1000
    print side, "own", (until - fileStart - busy) * 1000
  }
  $4 == "HISTORY" { flush($1); ++file; fileStart = $1; busy = 0 }
  file > 0 {
    lastEnd = $2
    busy += $2 - $1
    d = ($2 - $1) * 1000
    side = file <= edge ? "first" : (file > files - edge ? "last" : "")
    if (side == "") next
    print side, $4, d
    if ($4 == "GET") get = d
    if ($4 == "commit") print side, "pair", get + d
  }
  END { flush(lastEnd) }' "$LOG" >"$RUN/measures.txt"

handled=$(grep -c ' HISTORY$' "$LOG")
[ "$handled" = "$FILES" ] || fail "the log holds $handled files, not $FILES"

med() { awk -v s="$1" -v w="$2" '$1 == s && $2 == w { print $3 }' "$RUN/measures.txt" | median; }
row() {
  local first last
  first=$(med first "$2")
  last=$(med last "$2")
  printf '| %s | %.2f | %.2f | %.2f |\n' "$1" "$first" "$last" \
    "$(awk -v a="$first" -v b="$last" 'BEGIN { print b / a }')"
}

echo "### Cost per version at the start and at the end of a large migration"
echo
echo "$FILES files x $VERSIONS versions in $(grep -o '[0-9]* projects' "$DB/generated.txt" || echo "? projects") (depth $DEPTH), $revisions revisions; whole run $(awk -v us=$((end - start)) 'BEGIN { printf "%.0f", us / 1e6 }') s; repository at the end: $repo_mib MiB."
echo "Medians over the first and the last $EDGE files, in milliseconds; ratio = last / first."
echo
echo "| measured | first $EDGE files | last $EDGE files | ratio |"
echo "|---|---|---|---|"
row "**get+commit pair** (ss GET + svn commit)" pair
row "ss GET" GET
row "svn commit" commit
row "svn add (once per file)" add
row "ss HISTORY (once per file)" HISTORY
row "whole file, HISTORY to the next HISTORY" file
row "between the commands (tessark and the wrappers)" own
echo
echo "Goal for the pair ratio: at most 1.2."
echo
provenance
