# A commit that Subversion rejects, with no operator to retry it: the phase
# ends at that file, the summary counts it, and the exit status is 1.
source "$(dirname "$0")/lib.sh" "$@"

new_db "$T/db"
add_versions "$T/db" '$/P/a.txt' 'a one' 'a two'
add_versions "$T/db" '$/P/b.txt' 'b one' 'please REJECT this' 'b three'
add_versions "$T/db" '$/P/c.txt' 'c one'
svnadmin create "$T/repo"
cat >"$T/repo/hooks/pre-commit" <<'HOOK'
#!/bin/sh
if svnlook log -t "$2" "$1" | grep -q REJECT; then
  echo "rejected by the test's hook" >&2
  exit 1
fi
HOOK
chmod +x "$T/repo/hooks/pre-commit"
mkdir "$T/work"
write_ini "$T/config.ini" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/P' \
  'SVNWIN32=/usr/bin' "SVNURL=file://$T/repo" 'SVNPROJ=$/P' "WORKDIR=$T/work"

run_tessark "$T/config.ini"
expect_eq "exit status" 1 "$STATUS"
expect_output "Failed to commit file: \$/P/b.txt"
expect_no_output "Handling \$/P/c.txt"
expect_output "Start time: "
expect_eq "files migrated" 2 "$(summary_value 'Files Migrated')"
expect_eq "revisions migrated" 4 "$(summary_value 'File Revisions Migrated')"
expect_output "Exiting.  Press any key to exit and clean up the working directory"
# The import, a.txt's two versions and b.txt's first.
expect_eq "youngest revision" 4 "$(svnlook youngest "$T/repo")"
