# Blanks where Windows users have them: a WORKDIR such as "Migration Work",
# client folders with blanks, a SourceSafe password and an svnserve password
# with blanks. The migration completes and no password is printed.
source "$(dirname "$0")/lib.sh" "$@"

small_project
ss_admin "$T/db" adduser jo 'vss secret'
mkdir "$T/svnroot" "$T/vss client" "$T/svn client" "$T/Migration Work"
ln -s "$SS" "$T/vss client/ss"
ln -s "$(command -v svn)" "$T/svn client/svn"
svnadmin create "$T/svnroot/repo"
start_svnserve "$T/svnroot" 'jo = two words'
url="svn://127.0.0.1:$SVN_PORT/repo"
write_ini "$T/config.ini" "VSSWIN32=$T/vss client" "VSSDIR=$T/db" 'VSSPROJ=$/P' 'VSSUSER=jo' \
  'VSSPASSWORD=vss secret' "SVNWIN32=$T/svn client" 'SVNUSER=jo' 'SVNPASSWORD=two words' \
  "SVNURL=$url" 'SVNPROJ=$/P' "WORKDIR=$T/Migration Work"

run_tessark "$T/config.ini"
expect_eq "exit status" 0 "$STATUS"
expect_eq "revisions migrated" 6 "$(summary_value 'File Revisions Migrated')"
expect_no_output "two words"
expect_no_output "vss secret"
[[ -f "$T/Migration Work/FileList.txt" && -f "$T/Migration Work/FileHist.txt" ]] ||
  fail "the reports are not in the work folder"
SS_LOGIN='-Yjo,vss secret' check_migrated "$T/db" '$/P' "file://$T/svnroot/repo/P"

run_verify "$T/config.ini"
expect_eq "verifier" "0 6 versions checked, 0 differ, 0 missing" "$VERIFY_STATUS $(cat "$T/verify.txt")"
