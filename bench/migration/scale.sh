#!/bin/bash
# Memory and time on large projects.
#
#   bash bench/migration/scale.sh [LISTING_FILES [RUN_FILES [RUN_VERSIONS]]]   (default 100000 2000 3)
#
# 1. The listing phase on a project of LISTING_FILES files (and of a tenth of
#    it, to show how it grows): tessark runs against a repository URL that
#    does not exist, so the import fails right after the listing and the
#    mirror tree, and the run ends (status 1). Timing wrappers around ss and
#    svn split the time into the ss DIR command, Tessark's own work after it
#    (parsing the listing, creating the mirror tree) and the failing import.
# 2. A whole migration of RUN_FILES files x RUN_VERSIONS versions, no wrappers.
# Tessark's own peak resident set comes from self_usage.so (getrusage at
# exit); "largest process" is /usr/bin/time's maximum resident set, that of
# the largest process of the run, a client's if it is larger. Prints a
# Markdown table.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

LISTING_FILES=${1:-100000}
RUN_FILES=${2:-2000}
RUN_VERSIONS=${3:-3}
RUN=$BENCH_DIR/scale
SVN_DIR=$(dirname "$(command -v svn)")
[ -x /usr/bin/time ] || fail "/usr/bin/time is needed (apt-get install time)"

build_all
mkdir -p "$RUN"

# measured_run INI: runs tessark under /usr/bin/time with the peak probe;
# sets STATUS, WALL_S (bash's clock around it), TREE_KB, OWN_KB.
measured_run() {
  local start end
  rm -f "$RUN/usage.txt"
  start=$(now_us)
  /usr/bin/time -v -o "$RUN/time.txt" \
    env LD_PRELOAD="$USAGE_LIB" SELF_USAGE_FILE="$RUN/usage.txt" \
    "$TESSARK" "$1" </dev/null >"$RUN/run.log" 2>&1
  end=$(now_us)
  STATUS=$(awk -F': ' '/Exit status/ { print $2 }' "$RUN/time.txt")
  WALL_S=$(awk -v us=$((end - start)) 'BEGIN { print us / 1e6 }')
  TREE_KB=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$RUN/time.txt")
  OWN_KB=$(cut -d' ' -f1 "$RUN/usage.txt" 2>/dev/null) || fail "no usage from the probe, see $RUN/run.log"
}

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

listing_row() {
  local files=$1 db=$BENCH_DIR/db-$1-1-d4 log=$RUN/commands.log
  make_database "$db" "$files" 1 4
  fresh_target "$RUN"
  timing_wrappers "$RUN/wrap" "$log"
  : >"$log"
  write_ini "$RUN/listing.ini" "$RUN/work" "$db" "file://$RUN/no-such-repository" \
    "$RUN/wrap" "$RUN/wrap"
  note "listing $files files"
  measured_run "$RUN/listing.ini"
  [ "$STATUS" = 1 ] || fail "the listing run ended with $STATUS, not 1; see $RUN/run.log"
  grep -q '^Command failed: .* import ' "$RUN/run.log" ||
    fail "the listing run did not end at the import; see $RUN/run.log"
  local dir_s dir_e imp_s imp_e
  read -r dir_s dir_e _ < <(awk '$4 == "DIR"' "$log")
  read -r imp_s imp_e _ < <(awk '$4 == "import"' "$log")
  local list_kb dirs
  list_kb=$(du -k "$RUN/work/FileList.txt" | cut -f1)
  dirs=$(grep -o '[0-9]* projects' "$db/generated.txt" | cut -d' ' -f1)
  printf '| %s | %s | %.2f | %s | %.3f | %.3f | %.3f | %.3f | %s | %s |\n' "$files" "$dirs" \
    "$(awk -v k="$list_kb" 'BEGIN { print k / 1024 }')" "$(mib "$OWN_KB")" "$WALL_S" \
    "$(awk -v a="$dir_s" -v b="$dir_e" 'BEGIN { print b - a }')" \
    "$(awk -v a="$dir_e" -v b="$imp_s" 'BEGIN { print b - a }')" \
    "$(awk -v a="$imp_s" -v b="$imp_e" 'BEGIN { print b - a }')" \
    "$(mib "$TREE_KB")" "$(grep -c . "$RUN/work/FileList.txt")"
}

echo "### Scale: the listing phase"
echo
echo "The import fails at once (no repository), so the run is the listing, the mirror tree and one failing svn command. \"tessark after ss DIR\" runs from the end of ss DIR to the start of the import and includes the exit and start of the two timing wrappers (a few ms)."
echo
echo "| files | projects | FileList.txt, MiB | tessark peak, MiB | whole run, s | ss DIR, s | tessark after ss DIR (parse, mirror tree), s | failing import, s | largest process, MiB | listing lines |"
echo "|---|---|---|---|---|---|---|---|---|---|"
small=$((LISTING_FILES / 10))
[ "$small" -ge 1 ] && listing_row "$small"
listing_row "$LISTING_FILES"
rm -rf "$RUN/work" "$RUN/repo" "$RUN/wrap"

db=$BENCH_DIR/db-$RUN_FILES-$RUN_VERSIONS
make_database "$db" "$RUN_FILES" "$RUN_VERSIONS"
fresh_target "$RUN"
write_ini "$RUN/whole.ini" "$RUN/work" "$db" "file://$RUN/repo" "$SS_BIN_DIR" "$SVN_DIR"
note "migrating $RUN_FILES files x $RUN_VERSIONS versions"
measured_run "$RUN/whole.ini"
[ "$STATUS" = 0 ] || fail "the whole run ended with $STATUS; see $RUN/run.log"
revisions=$(svnlook youngest "$RUN/repo")
commands=$(awk -F': ' '/^External commands run:/ { print $2 }' "$RUN/run.log" | tr -d '\r')
rm -rf "$RUN/work" "$RUN/repo"

echo
echo "### Scale: a whole migration"
echo
echo "| files x versions | revisions | commands | tessark peak, MiB | largest process, MiB | whole run, s |"
echo "|---|---|---|---|---|---|"
printf '| %s x %s | %s | %s | %s | %s | %.1f |\n' "$RUN_FILES" "$RUN_VERSIONS" "$revisions" \
  "$commands" "$(mib "$OWN_KB")" "$(mib "$TREE_KB")" "$WALL_S"
echo
provenance
