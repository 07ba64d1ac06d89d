# TREE=history, judged against the stand-in's own picture of the project:
# small projects whose entries tie inside a minute (a delete, purge and add
# of one name; a rename away and an add of the same name; a share and a
# check-in through the new path; a branch and a check-in through the other
# path), a pin written as a share, a recover of a shared file and one after
# its parent was renamed, names that hold the report's words, subprojects
# moved across the project's edge and a file shared in from outside, with
# a subproject's tag between the share and a check-in. Each
# goes into the working copy and the load target: the same `svn log -v`,
# exit status 0, and at the last revision of every minute `svn export`
# equal to `ss admin tree-at` of that minute; so too for a generated project
# with every operation. A dry run and a run killed
# and resumed over the ties plan what one whole run does. No changeset
# spans a minute here, so that each minute ends in a revision of its own.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

printf 'one\r\n' >"$T/v1"
printf 'two\r\n' >"$T/v2"
printf 'three\r\n' >"$T/v3"
printf 'four\r\n' >"$T/v4"

# at MINUTE: a date on the first day, MINUTE minutes after 09:00.
at() { printf '2005-03-01T%02d:%02d' $((9 + $1 / 60)) $(($1 % 60)); }

# Each project lives in $/P of a database of its own; $/Out stands outside it.
build_ties() {
  ss_admin "$1" mkproj '$/P/Q' --date "$(at 0)"
  ss_admin "$1" add '$/P/gone.c' "$T/v1" --date "$(at 1)"
  ss_admin "$1" delete '$/P/gone.c' --date "$(at 5)"
  ss_admin "$1" purge '$/P/gone.c' --date "$(at 5)"
  ss_admin "$1" add '$/P/gone.c' "$T/v2" --date "$(at 5)"
  ss_admin "$1" add '$/P/a.c' "$T/v1" --date "$(at 6)"
  ss_admin "$1" rename '$/P/a.c' 'b.c' --date "$(at 8)"
  ss_admin "$1" add '$/P/a.c' "$T/v2" --date "$(at 8)"
  ss_admin "$1" checkin '$/P/b.c' "$T/v3" --date "$(at 9)"
  ss_admin "$1" share '$/P/b.c' '$/P/Q' --date "$(at 10)"
  ss_admin "$1" checkin '$/P/Q/b.c' "$T/v4" --date "$(at 10)"
  ss_admin "$1" add '$/P/s.c' "$T/v1" --date "$(at 11)"
  ss_admin "$1" share '$/P/s.c' '$/P/Q' --date "$(at 12)"
  ss_admin "$1" branch '$/P/Q/s.c' --date "$(at 13)"
  ss_admin "$1" checkin '$/P/s.c' "$T/v2" --date "$(at 13)"
  ss_admin "$1" checkin '$/P/Q/s.c' "$T/v3" --date "$(at 14)"
}

build_pins() {
  ss_admin "$1" mkproj '$/P/Q' --date "$(at 0)"
  ss_admin "$1" add '$/P/p.c' "$T/v1" --date "$(at 1)"
  ss_admin "$1" checkin '$/P/p.c' "$T/v2" --date "$(at 2)"
  ss_admin "$1" share '$/P/p.c' '$/P/Q' --date "$(at 3)"
  ss_admin "$1" pin '$/P/Q/p.c' 1 --as shared --date "$(at 4)"
  ss_admin "$1" checkin '$/P/p.c' "$T/v3" --date "$(at 5)"
  ss_admin "$1" unpin '$/P/Q/p.c' --date "$(at 6)"
  # A recover of a shared path after check-ins through the other one.
  ss_admin "$1" add '$/P/r.c' "$T/v1" --date "$(at 7)"
  ss_admin "$1" share '$/P/r.c' '$/P/Q' --date "$(at 8)"
  ss_admin "$1" delete '$/P/Q/r.c' --date "$(at 9)"
  ss_admin "$1" checkin '$/P/r.c' "$T/v2" --date "$(at 10)"
  ss_admin "$1" recover '$/P/Q/r.c' --date "$(at 11)"
  # A recover after the parent's rename.
  ss_admin "$1" mkproj '$/P/Lib' --date "$(at 12)"
  ss_admin "$1" add '$/P/Lib/x.c' "$T/v1" --date "$(at 13)"
  ss_admin "$1" delete '$/P/Lib/x.c' --date "$(at 14)"
  ss_admin "$1" rename '$/P/Lib' 'Lib2' --date "$(at 15)"
  ss_admin "$1" recover '$/P/Lib2/x.c' --date "$(at 16)"
  ss_admin "$1" checkin '$/P/Lib2/x.c' "$T/v2" --date "$(at 17)"
}

build_edges() {
  ss_admin "$1" mkproj '$/P' --date "$(at 0)"
  ss_admin "$1" mkproj '$/Out/In' --date "$(at 0)"
  ss_admin "$1" add '$/Out/In/i.c' "$T/v1" --date "$(at 1)"
  ss_admin "$1" move '$/Out/In' '$/P' --date "$(at 3)"
  ss_admin "$1" checkin '$/P/In/i.c' "$T/v2" --date "$(at 4)"
  ss_admin "$1" mkproj '$/P/Away' --date "$(at 5)"
  ss_admin "$1" add '$/P/Away/w.c' "$T/v1" --date "$(at 6)"
  ss_admin "$1" move '$/P/Away' '$/Out' --date "$(at 7)"
  ss_admin "$1" checkin '$/Out/Away/w.c' "$T/v2" --date "$(at 8)"
  ss_admin "$1" move '$/Out/Away' '$/P' --date "$(at 9)"
  ss_admin "$1" add '$/Out/lib.c' "$T/v1" --date "$(at 10)"
  ss_admin "$1" checkin '$/Out/lib.c' "$T/v2" --date "$(at 11)"
  ss_admin "$1" share '$/Out/lib.c' '$/P' --date "$(at 12)"
  # A subproject's label (a tag step) between the share and a check-in.
  ss_admin "$1" label '$/P/In' 'In 1' --date "$(at 12)"
  ss_admin "$1" checkin '$/P/lib.c' "$T/v3" --date "$(at 13)"
  # Names that hold the report's own words.
  ss_admin "$1" add '$/P/p renamed to q' "$T/v1" --date "$(at 14)"
  ss_admin "$1" rename '$/P/p renamed to q' 'r' --date "$(at 15)"
  ss_admin "$1" add '$/P/old added' "$T/v1" --date "$(at 16)"
  ss_admin "$1" rename '$/P/old added' 'new deleted' --date "$(at 17)"
}

# A generated project with every operation the generator makes.
build_generated() {
  ss_admin "$1" generate '$/P' --files 16 --versions 1-5 --depth 1 --seed 3 --order time \
    --operations >/dev/null
}

# Another, with labels of every kind placed as the client places them: a
# label in the minute of a rename, a file label of a file moved since.
build_labelled() {
  ss_admin "$1" generate '$/P' --files 24 --versions 1-5 --depth 2 --seed 2 --order time \
    --operations --project-labels --labels mixed >/dev/null
}

# every_minute NAME REPO: the last revision of every minute exported and
# compared with the stand-in's tree of that minute.
every_minute() {
  local name=$1 repo=$2 youngest r minute next
  youngest=$(svnlook youngest "$repo")
  for ((r = 1; r <= youngest; r++)); do
    minute=$(svnlook date -r "$r" "$repo" | cut -c1-16)
    next=
    ((r < youngest)) && next=$(svnlook date -r $((r + 1)) "$repo" | cut -c1-16)
    [[ $minute == "$next" ]] && continue
    rm -rf "$T/export" "$T/then"
    svn export -q -r "$r" "file://$repo/P" "$T/export"
    ss_admin "$T/db-$name" tree-at '$/P' "${minute/ /T}" "$T/then"
    diff -r "$T/export" "$T/then" >"$T/diff-$name-$r.txt" ||
      fail "$name: revision $r is not the project as it stood at $minute: $T/diff-$name-$r.txt"
  done
}

# migrate NAME TARGET: the project NAME into repository NAME-TARGET.
migrate() {
  local name=$1 target=$2 repo="$T/repo-$1-$2"
  svnadmin create "$repo"
  mkdir -p "$T/work-$name-$target"
  write_ini "$T/$name-$target.ini" 'ORDER=time' 'TREE=history' 'CHANGESETWINDOW=0' \
    "TARGET=$target" 'SVNUSER=jo' \
    "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db-$name" 'VSSPROJ=$/P' 'SVNWIN32=/usr/bin' \
    "SVNURL=file://$repo" 'SVNPROJ=$/P' "WORKDIR=$T/work-$name-$target" "${@:3}"
  run_tessark "$T/$name-$target.ini"
  cp "$T/out.txt" "$T/out-$name-$target.txt"
  expect_eq "$name into $target: exit status ($T/out-$name-$target.txt)" 0 "$STATUS"
  every_minute "$name" "$repo"
  run_verify "$T/$name-$target.ini"
  expect_eq "$name into $target: verifier ($T/verify.txt)" 0 "$VERIFY_STATUS"
  [[ $(tail -n 1 "$T/verify.txt") == *", 0 differences in the tree"* ]] ||
    fail "$name into $target: $(tail -n 1 "$T/verify.txt")"
}

for name in ties pins edges generated labelled; do
  new_db "$T/db-$name"
  "build_$name" "$T/db-$name"
  tags=()
  [[ $name == edges || $name == labelled ]] && tags=('TAGS=$/Tags')
  migrate "$name" workingcopy "${tags[@]}"
  migrate "$name" load "${tags[@]}"
  svn log -v "file://$T/repo-$name-workingcopy" >"$T/log-$name-wc.txt"
  svn log -v "file://$T/repo-$name-load" >"$T/log-$name-load.txt"
  cmp -s "$T/log-$name-wc.txt" "$T/log-$name-load.txt" ||
    fail "$name: the targets differ: diff $T/log-$name-wc.txt $T/log-$name-load.txt"
done

# The ties: the dry run plans the same revisions, and a run killed after
# its first revisions resumes to the same log.
write_ini "$T/dry.ini" 'ORDER=time' 'TREE=history' 'CHANGESETWINDOW=0' 'DRYRUN=1' 'SVNUSER=jo' \
  "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db-ties" 'VSSPROJ=$/P' 'SVNWIN32=/usr/bin' \
  "SVNURL=file://$T/none" 'SVNPROJ=$/P' "WORKDIR=$T/work-ties-load"
run_tessark "$T/dry.ini"
expect_eq "dry run: exit status" 0 "$STATUS"
planned=$(grep -o 'in [0-9]* revisions' "$T/out-ties-load.txt")
grep -q "$planned" "$T/out.txt" || fail "the dry run plans otherwise than the run: $T/out.txt"

svnadmin create "$T/repo-resumed"
mkdir -p "$T/work-resumed"
kill_wrappers "$T/wrap"
write_ini "$T/resumed.ini" 'ORDER=time' 'TREE=history' 'CHANGESETWINDOW=0' 'SVNUSER=jo' \
  "VSSWIN32=$T/wrap" "VSSDIR=$T/db-ties" 'VSSPROJ=$/P' "SVNWIN32=$T/wrap" \
  "SVNURL=file://$T/repo-resumed" 'SVNPROJ=$/P' "WORKDIR=$T/work-resumed"
run_killed "$T/resumed.ini" 'svn 4 after commit'
printf 'RESUME=1\r\n' >>"$T/resumed.ini"
run_tessark "$T/resumed.ini"
expect_eq "resumed: exit status ($T/out.txt)" 0 "$STATUS"
svn log -v "file://$T/repo-resumed" >"$T/log-resumed.txt"
cmp -s "$T/log-ties-wc.txt" "$T/log-resumed.txt" ||
  fail "the resumed run differs: diff $T/log-ties-wc.txt $T/log-resumed.txt"
exit 0
