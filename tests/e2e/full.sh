# A generated project with nested and empty subprojects, names with blanks
# and UTF-8 letters, a file with 12 versions, every shape of comment, labels
# between versions and binary files, migrated into a file:// repository.
source "$(dirname "$0")/lib.sh" "$@"

new_db "$T/db"
generated=$(ss_admin "$T/db" generate '$/Product' --files 13 --versions 1-12 --depth 2 --seed 5 | tr -d '\r')
files=$(sed -n 's/.* \([0-9]*\) files.*/\1/p' <<<"$generated")
versions=$(sed -n 's/.* \([0-9]*\) versions.*/\1/p' <<<"$generated")
svnadmin create "$T/repo"
mkdir "$T/work"
write_ini "$T/config.ini" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/Product' \
  'SVNWIN32=/usr/bin' "SVNURL=file://$T/repo" 'SVNPROJ=$/Product' "WORKDIR=$T/work"

run_tessark "$T/config.ini"
expect_eq "exit status" 0 "$STATUS"
expect_eq "files migrated" "$files" "$(summary_value 'Files Migrated')"
expect_eq "revisions migrated" "$versions" "$(summary_value 'File Revisions Migrated')"
# The listing, the import and the checkout; per file its history and add;
# per version its get and commit.
expect_eq "commands run" $((3 + 2 * files + 2 * versions)) "$(summary_value 'External commands run')"
expect_no_output "Failed to"

check_migrated "$T/db" '$/Product' "file://$T/repo/Product"
expect_eq "versions checked" "$versions" "$CHECKED_VERSIONS"
# One revision for the import, then one per version, and nothing else.
expect_eq "youngest revision" $((1 + versions)) "$(svnlook youngest "$T/repo")"
expect_eq "first log message" "Initial import" "$(svn propget --revprop -r 1 svn:log --no-newline "file://$T/repo")"

run_verify "$T/config.ini"
expect_eq "verifier status" 0 "$VERIFY_STATUS"
expect_eq "verifier report" "$versions versions checked, 0 differ, 0 missing" "$(cat "$T/verify.txt")"
