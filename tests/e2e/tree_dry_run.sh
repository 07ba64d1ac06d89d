# TREE=history: the dry run of a generated project with project operations
# reads one report per project, reports its events by kind and runs no svn
# command.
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
ss_admin "$T/db" generate '$/G' --files 12 --versions 1-5 --depth 1 --seed 3 --order time \
  --operations >/dev/null
mkdir -p "$T/work"
tree_ini() {
  write_ini "$T/config.ini" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/G' \
    "SVNWIN32=$T/bin" "SVNURL=file://$T/repo" 'SVNPROJ=$/G' "WORKDIR=$T/work" 'ORDER=time' \
    'TREE=history' "$@"
}

tree_ini 'DRYRUN=1'
run_tessark "$T/config.ini"
expect_eq "dry run: exit status" 0 "$STATUS"
expect_output "##### Reading project histories"
expect_output "Project events:"
# The generator's operations, each once (a move is a share and a delete):
# files and subprojects added (a file purged in the minute of its delete
# has no add of its own: the client cannot read it), files renamed (one
# away from a name added again in the same minute, one whose name holds
# the report's words) and a subproject, shares (one followed by a check-in
# through the new path in its minute), a move, a pinned share, a pin
# written as a share and a share later branched.
expect_eq "events by kind" \
  "added 20,renamed 4,shared 5,deleted 2,pinned 1,recovered 1,branched 1,unpinned 1," \
  "$(sed -n '/^Project events:/,/^Items/{/^  /p}' "$T/out.txt" | awk '{printf "%s %s,", $1, $2}')"
# The file purged in the minute of its delete: the client cannot read it.
expect_eq "items that cannot be migrated" 1 \
  "$(sed -n 's/^Items that cannot be migrated: *//p' "$T/out.txt")"
[[ -e "$T/svn-calls.log" ]] && fail "the dry run ran svn: $(cat "$T/svn-calls.log")"

# With 8 jobs the project reports run side by side and the report is the
# same, from the plan's facts on.
# The estimate of the client's time is the pace measured, not a fact of the plan.
sed -n '/^##### Dry run report/,${/^Estimated client time:/d;p}' "$T/out.txt" >"$T/report-1.txt"
tree_ini 'DRYRUN=1' 'FETCHJOBS=8'
run_tessark "$T/config.ini"
expect_eq "dry run with 8 jobs: exit status" 0 "$STATUS"
sed -n '/^##### Dry run report/,${/^Estimated client time:/d;p}' "$T/out.txt" >"$T/report-8.txt"
cmp -s "$T/report-1.txt" "$T/report-8.txt" ||
  fail "the reports differ with 8 jobs: diff $T/report-1.txt $T/report-8.txt"

# Users who only delete (a file recovered later, so that it is migrated)
# or label become authors too: the report and the authors template list
# them with what they did.
ss_admin "$T/db" adduser Remover
ss_admin "$T/db" adduser Labeller
ss_admin "$T/db" delete '$/G/file0000.txt' --user Remover --date 2005-06-01T10:00
ss_admin "$T/db" recover '$/G/file0000.txt' --date 2005-06-01T10:30
ss_admin "$T/db" label '$/G' 'Last' --user Labeller --date 2005-06-01T11:00
tree_ini 'DRYRUN=1' 'TAGS=$/Tags'
run_tessark "$T/config.ini"
expect_eq "dry run with users who only delete or label: exit status" 0 "$STATUS"
grep -qE '^  Remover +0 versions, 1 event  -> Remover  \(not in AUTHORS\)$' "$T/out.txt" ||
  fail "the report does not list Remover: $T/out.txt"
grep -qE '^  Labeller +0 versions, 1 label  -> Labeller  \(not in AUTHORS\)$' "$T/out.txt" ||
  fail "the report does not list Labeller: $T/out.txt"
template=$T/work/authors-template.txt
expect_output "Authors template:              $template"
# A line of AUTHORS that names nobody is said, with its number.
printf '# who is who\r\nJane = jane.doe\r\nLabeler = lab\r\n' >"$T/authors.txt"
tree_ini 'DRYRUN=1' 'TAGS=$/Tags' "AUTHORS=$T/authors.txt"
run_tessark "$T/config.ini"
expect_eq "dry run with AUTHORS: exit status" 0 "$STATUS"
expect_output "AUTHORS line 3 (Labeler = lab) names no SourceSafe user of the project; it maps nothing"
[[ $(grep -c '^AUTHORS line' "$T/out.txt") == 1 ]] || fail "more AUTHORS lines than one: $T/out.txt"
grep -q '^Jane = jane.doe' "$template" || fail "the template does not keep Jane's mapping"
expect_eq "the template's lines for them" $'# 0 versions, 1 label\r\nLabeller = Labeller\r\n# 0 versions, 1 event\r\nRemover = Remover\r' \
  "$(grep -A1 -E '^# 0 versions' "$template")"

exit 0
