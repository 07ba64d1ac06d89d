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
# 12 files and 3 subprojects added, a file and a subproject renamed, a
# share, a move, a pinned share and a share later branched.
expect_eq "events by kind" "added 15,renamed 2,shared 4,deleted 2,recovered 1,unpinned 1,branched 1," \
  "$(sed -n '/^Project events:/,/^Items/{/^  /p}' "$T/out.txt" | awk '{printf "%s %s,", $1, $2}')"
expect_eq "items that cannot be migrated" 0 \
  "$(sed -n 's/^Items that cannot be migrated: *//p' "$T/out.txt")"
[[ -e "$T/svn-calls.log" ]] && fail "the dry run ran svn: $(cat "$T/svn-calls.log")"

# With 8 jobs the project reports run side by side and the report is the
# same, from the plan's facts on.
sed -n '/^##### Dry run report/,$p' "$T/out.txt" >"$T/report-1.txt"
tree_ini 'DRYRUN=1' 'FETCHJOBS=8'
run_tessark "$T/config.ini"
expect_eq "dry run with 8 jobs: exit status" 0 "$STATUS"
sed -n '/^##### Dry run report/,$p' "$T/out.txt" >"$T/report-8.txt"
cmp -s "$T/report-1.txt" "$T/report-8.txt" ||
  fail "the reports differ with 8 jobs: diff $T/report-1.txt $T/report-8.txt"

exit 0
