# TREE=history on a generated project with every project operation (renames
# of a file and of a folder, a delete and a recover, a move as share plus
# delete, a share, a pinned share unpinned later, a branch): the working
# copy into file://, the load target into file:// and into svnserve, each
# verified clean by tessark-verify, the three logs alike, a checkout of a
# revision from the middle equal to the project as it stood then, and the
# same project migrated with TREE=current verifying as before.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

new_db "$T/db"
summary=$(ss_admin "$T/db" generate '$/G' --files 16 --versions 1-5 --depth 1 --seed 3 \
  --order time --operations)
versions=$(sed -n 's/.* \([0-9]*\) versions.*/\1/p' <<<"$summary")

mkdir "$T/svnroot"
svnadmin create "$T/svnroot/load"
printf '#!/bin/sh\ncase "$4" in svn:author|svn:date|svn:log|svn:rdump-lock) exit 0 ;; esac\nexit 1\n' \
  >"$T/svnroot/load/hooks/pre-revprop-change"
chmod +x "$T/svnroot/load/hooks/pre-revprop-change"
start_svnserve "$T/svnroot" 'jo = pw'

# migrate NAME URL [KEY=VALUE...]: the project into URL through $T/work-NAME,
# with $T/NAME.ini, checked by the verifier (its report in $T/verify-NAME.txt).
migrate() {
  local name=$1 url=$2
  shift 2
  mkdir -p "$T/work-$name"
  write_ini "$T/$name.ini" "$@" 'ORDER=time' 'SVNUSER=jo' 'SVNPASSWORD=pw' \
    "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/G' 'SVNWIN32=/usr/bin' \
    "SVNURL=$url" 'SVNPROJ=$/G' "WORKDIR=$T/work-$name"
  run_tessark "$T/$name.ini"
  cp "$T/out.txt" "$T/out-$name.txt"
  expect_eq "$name: exit status" 0 "$STATUS"
  run_verify "$T/$name.ini"
  cp "$T/verify.txt" "$T/verify-$name.txt"
}

# The verifier's closing line of a clean TREE=history migration: versions of
# a shared file are checked at each listed path that holds them.
expect_clean() {
  expect_eq "$1: verifier status" 0 "$VERIFY_STATUS"
  [[ $(tail -n 1 "$T/verify-$1.txt") =~ ^[0-9]+\ versions\ checked,\ 0\ differ,\ 0\ missing(,\ [0-9]+\ unchanged)?,\ 0\ differences\ in\ the\ tree$ ]] ||
    fail "$1: the verifier finds problems: $(cat "$T/verify-$1.txt")"
  (($(wc -l <"$T/verify-$1.txt") == $(grep -c 'unchanged, the same bytes' "$T/verify-$1.txt") + 1)) ||
    fail "$1: the verifier reports more than unchanged versions: $(cat "$T/verify-$1.txt")"
}

svnadmin create "$T/wc"
migrate wc "file://$T/wc" 'TREE=history'
expect_clean wc
svnadmin create "$T/load"
migrate load "file://$T/load" 'TREE=history' 'TARGET=load'
expect_clean load
migrate server "svn://127.0.0.1:$SVN_PORT/load" 'TREE=history' 'TARGET=load'
expect_clean server

# The same revisions in all three: paths, copies, authors, dates, messages.
svn log -v "file://$T/wc" >"$T/log-wc.txt"
svn log -v "file://$T/load" >"$T/log-load.txt"
svn log -v "file://$T/svnroot/load" >"$T/log-server.txt"
cmp -s "$T/log-wc.txt" "$T/log-load.txt" ||
  fail "svn log -v differs between the working copy and the load: diff $T/log-wc.txt $T/log-load.txt"
cmp -s "$T/log-load.txt" "$T/log-server.txt" ||
  fail "svn log -v differs between file:// and svnserve: diff $T/log-load.txt $T/log-server.txt"
# Every operation is there as a copy or a delete.
grep -q '^   A .* (from /G/.*:[0-9]*)$' "$T/log-wc.txt" || fail "no copy with history in the log"
grep -q '^   D /G/' "$T/log-wc.txt" || fail "no delete in the log"

# A revision from the middle of the history, dated on its check-in's minute
# and followed by one of a later minute, holds the tree of that minute.
youngest=$(svnlook youngest "$T/wc")
minute_of() { svn propget --revprop -r "$1" svn:date "file://$T/wc" | cut -c1-16; }
middle=
for r in $(seq $((youngest / 2)) $((youngest - 1))); do
  [[ $(svn propget --revprop -r "$r" svn:date "file://$T/wc") == *:00.000000Z ]] || continue
  [[ $(minute_of "$r") < $(minute_of $((r + 1))) ]] || continue
  middle=$r
  break
done
[[ -n $middle ]] || fail "no revision in the second half stands on a minute of its own"
svn checkout -q -r "$middle" "file://$T/wc/G" "$T/checkout"
ss_admin "$T/db" tree-at '$/G' "$(minute_of "$middle")" "$T/then"
diff -r -x .svn "$T/checkout" "$T/then" >"$T/tree-diff.txt" ||
  fail "revision $middle is not the project as it stood at $(minute_of "$middle"): $T/tree-diff.txt"
# The middle of the history already holds a renamed or moved item under its old name
# or lacks one made later: it differs from today's tree.
svn checkout -q "file://$T/wc/G" "$T/today"
if diff -r -x .svn -q "$T/today" "$T/then" >/dev/null; then
  fail "revision $middle holds today's tree: pick a revision before the operations end"
fi

# Changes by hand to the working copy's repository, one line each: a rename's
# revision that no longer names it, a folder no project has.
rename=$(grep -n 'renamed to renamed' "$T/log-wc.txt" | head -1 | cut -d: -f1)
rename=$(head -n "$rename" "$T/log-wc.txt" | grep '^r[0-9]* |' | tail -1 | sed 's/^r\([0-9]*\) .*/\1/')
event=$(svnlook log -r "$rename" "$T/wc" | grep -o '\$/G[^:]*: .* renamed to renamed .*')
printf ' renamed by hand' >"$T/message.txt"
svnadmin setrevprop "$T/wc" -r "$rename" svn:log "$T/message.txt"
svn mkdir -q -m 'by hand' "file://$T/wc/G/stray"
run_verify "$T/wc.ini"
expect_eq "verifier status after changes by hand" 1 "$VERIFY_STATUS"
expect_eq "the lines about the changes by hand" "stray/: in the newest revision of file://$T/wc/G, not in the SourceSafe listing
$event: no revision carries it" "$(grep -v 'unchanged, the same bytes' "$T/verify.txt" | sed '$d')"
[[ $(tail -n 1 "$T/verify.txt") == *", 2 differences in the tree" ]] || fail "not counted: $(tail -n 1 "$T/verify.txt")"

# TREE=current: the same project into a repository of its own verifies as before.
svnadmin create "$T/current"
migrate current "file://$T/current"
expect_eq "TREE=current: verifier status" 0 "$VERIFY_STATUS"
[[ $(tail -n 1 "$T/verify-current.txt") =~ ^[0-9]+\ versions\ checked,\ 0\ differ,\ 0\ missing(,\ [0-9]+\ unchanged)?$ ]] ||
  fail "TREE=current: $(cat "$T/verify-current.txt")"
exit 0
