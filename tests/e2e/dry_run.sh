# DRYRUN=1 in both orders: the report of a generated project matches what
# the database holds, and of an interleaved one its changesets; no svn
# command runs, the repository stays at revision 0, and nothing in WORKDIR
# outside the dry run's folder changes (a real run's work files and mirror
# tree included).
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

# SVNWIN32 holds svn and svnadmin that log every call and then refuse.
mkdir -p "$T/bin"
for tool in svn svnadmin; do
  printf '#!/usr/bin/env bash\nprintf "%%s\\n" "%s $*" >>"%s"\nexit 1\n' "$tool" "$T/svn-calls.log" \
    >"$T/bin/$tool"
  chmod +x "$T/bin/$tool"
done

new_db "$T/db"
summary=$(ss_admin "$T/db" generate '$/G' --files 30 --versions 1-12 --seed 3)
svnadmin create "$T/repo"
mkdir -p "$T/work/_migrate/G"
printf 'left by a real run\n' >"$T/work/_migrate/G/a.txt"
printf 'a listing of a real run\n' >"$T/work/FileList.txt"
printf 'a journal\n' >"$T/work/journal.txt"
# Every entry of WORKDIR outside the dry run's folder: path, time, size,
# bytes; but the authors template, which the dry run writes beside it.
snapshot() {
  (cd "$T/work" && find . -mindepth 1 \( -path ./_dryrun -o -path ./authors-template.txt \) -prune \
    -o -printf '%p %T@ %s\n' | sort &&
    find . \( -path ./_dryrun -o -path ./authors-template.txt \) -prune -o -type f -print0 |
    sort -z | xargs -0 md5sum)
}
snapshot >"$T/before.txt"

dry_ini() {
  write_ini "$T/config.ini" "$@" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/G' \
    "SVNWIN32=$T/bin" "SVNURL=file://$T/repo" 'SVNPROJ=$/G' "WORKDIR=$T/work" 'SVNUSER=jo' \
    'DRYRUN=1'
}

# fact LABEL: the value after "LABEL:" in the report.
fact() {
  sed -n "s/^$1: *//p" "$T/out.txt"
}

# What the database holds: one line per version, "USER<TAB>DATE".
while IFS= read -r file; do
  ss_admin "$T/db" versions "$file" | tr -d '\r' | cut -f2,3
done < <(project_files "$T/db" '$/G') >"$T/versions.txt"
[[ $summary =~ ([0-9]+)\ projects,\ ([0-9]+)\ files,\ ([0-9]+)\ versions ]] ||
  fail "generator summary: $summary"
projects=${BASH_REMATCH[1]} files=${BASH_REMATCH[2]} versions=${BASH_REMATCH[3]}
first=$(cut -f2 "$T/versions.txt" | sort | head -1 | tr T ' ')
last=$(cut -f2 "$T/versions.txt" | sort | tail -1 | tr T ' ')
users=$(cut -f1 "$T/versions.txt" | sort | uniq -c | awk '{n=$1; $1=""; print substr($0, 2) " " n}')

for order in file time; do
  dry_ini "ORDER=$order"
  run_tessark "$T/config.ini"
  expect_eq "$order order: exit status" 0 "$STATUS"
  expect_eq "$order order: folders" "$projects" "$(fact Folders)"
  expect_eq "$order order: files" "$files" "$(fact Files)"
  expect_eq "$order order: versions" "$versions" "$(fact Versions)"
  expect_eq "$order order: files without versions" 0 "$(fact 'Files without versions')"
  expect_eq "$order order: names skipped" 0 "$(fact 'Names skipped as unsafe')"
  expect_eq "$order order: first check-in" "$first" "$(fact 'First check-in')"
  expect_eq "$order order: last check-in" "$last" "$(fact 'Last check-in')"
  expect_eq "$order order: unreadable user lines" 0 "$(fact 'Versions without a user line')"
  expect_eq "$order order: users" "$(wc -l <<<"$users" | tr -d ' ')" "$(fact Users)"
  reported=$(sed -n 's/^  \(.*[^ ]\)  *\([0-9]*\) versions\{0,1\}\( .*\)\{0,1\}$/\1 \2/p' "$T/out.txt")
  expect_eq "$order order: versions per user" "$users" "$reported"
done
expect_output "  Jane  "
expect_output " versions  -> Jane  (not in AUTHORS)"
expect_eq "changesets of one-file check-ins" "$versions" "$(fact Changesets)"

# An interleaved project: Ann's "start" of two files within a minute is one
# changeset of two versions, the rest stand alone.
checkin() {
  local file=$1 user=$2 date=$3 comment=$4 command=checkin
  ss_admin "$T/db" mkproj "${file%/*}" 2>/dev/null || true
  if ! ss_admin "$T/db" versions "$file" >/dev/null 2>&1; then command=add; fi
  printf '%s by %s at %s\r\n' "$file" "$user" "$date" >"$T/content.tmp"
  ss_admin "$T/db" "$command" "$file" "$T/content.tmp" --user "$user" --date "$date" \
    --comment "$comment"
}
ss_admin "$T/db" adduser Ann
ss_admin "$T/db" adduser Bob
checkin '$/I/src/b.c' Ann 2004-05-06T10:00 'start'
checkin '$/I/a.txt' Ann 2004-05-06T10:01 'start'
checkin '$/I/c.txt' Bob 2004-05-06T10:01 'other work'
checkin '$/I/a.txt' Ann 2004-05-06T11:00 'fix'
checkin '$/I/c.txt' Bob 2004-05-07T09:00 'other work'
printf 'ann = anna\n' >"$T/authors.txt"
write_ini "$T/config.ini" 'ORDER=time' "AUTHORS=$T/authors.txt" "VSSWIN32=$(dirname "$SS")" \
  "VSSDIR=$T/db" 'VSSPROJ=$/I' "SVNWIN32=$T/bin" "SVNURL=file://$T/repo" 'SVNPROJ=$/I' \
  "WORKDIR=$T/work" 'DRYRUN=1'
run_tessark "$T/config.ini"
expect_eq "interleaved: exit status" 0 "$STATUS"
expect_eq "interleaved: folders, files, versions" "2 3 5" \
  "$(fact Folders) $(fact Files) $(fact Versions)"
expect_eq "interleaved: changesets" "4 2 versions" "$(fact Changesets) $(fact 'Largest changeset')"
expect_eq "interleaved: span" "2004-05-06 10:00 2004-05-07 09:00" \
  "$(fact 'First check-in') $(fact 'Last check-in')"
expect_output "  Ann  3 versions  -> anna"
expect_output "  Bob  2 versions  -> Bob  (not in AUTHORS)"

# A history that cannot be read ends the dry run with status 1.
SS_FAULTS='HISTORY:$/I/c.txt=fail' run_tessark "$T/config.ini"
expect_eq "unreadable history: exit status" 1 "$STATUS"
expect_eq "unreadable history: versions" 3 "$(fact Versions)"
rm -f "$T/db/faults.state"

[[ ! -e $T/svn-calls.log ]] || fail "svn ran: $(cat "$T/svn-calls.log")"
expect_eq "youngest revision" 0 "$(svnlook youngest "$T/repo")"
snapshot >"$T/after.txt"
diff -u "$T/before.txt" "$T/after.txt" || fail "the dry run changed WORKDIR outside its folder"
[[ -s $T/work/authors-template.txt ]] || fail "the dry run wrote no authors template"
expect_eq "the dry run's own files" "FileHist.txt FileList.txt Tessark.lock Tessark.log" "$(ls "$T/work/_dryrun" | paste -sd' ')"
