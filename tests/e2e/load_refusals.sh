# TARGET=load refuses what it cannot do before anything is written: the
# file order, a repository that holds revisions, an SVNWIN32 without
# svnadmin, a comment that has no UTF-8 form.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

small_project
svnadmin create "$T/full"
svn mkdir -q -m 'someone else' "file://$T/full/other"

# refuse INI-KEYS...: a run with these keys; its status goes to $STATUS.
refuse() {
  rm -f "$T/config.ini"
  small_ini 'TARGET=load' "$@"
  run_tessark "$T/config.ini"
}

refuse 'ORDER=file'
expect_eq "exit status in the file order" 2 "$STATUS"
expect_output "TARGET=load needs ORDER=time"
expect_output "Usage: Tessark <full path to config.ini>"

refuse 'ORDER=time' "SVNURL=file://$T/full"
expect_eq "exit status into a repository that holds revisions" 1 "$STATUS"
expect_output "The repository file://$T/full holds 1 revisions; TARGET=load needs an empty one (nothing was written)"
expect_eq "youngest revision of the full repository" 1 "$(svnlook youngest "$T/full")"
# The repository is checked before the long part: no history was read.
expect_no_output "##### Reading histories"

mkdir "$T/bin"
ln -s "$(command -v svn)" "$T/bin/svn"
refuse 'ORDER=time' "SVNWIN32=$T/bin"
expect_eq "exit status without svnadmin" 2 "$STATUS"
expect_output "SVNWIN32 does not point at the SVN\\bin directory which contains the svnadmin.exe file. (Looking for: $T/bin/svnadmin)"

# A comment in Latin-1, where the locale is UTF-8.
printf 'v2\r\n' >"$T/content.tmp"
ss_admin "$T/db" checkin '$/P/b.txt' "$T/content.tmp" --date 2004-01-05T10:00 \
  --comment "$(printf 'Gr\xfc\xdfe')"
refuse 'ORDER=time'
expect_eq "exit status with a comment that has no UTF-8 form" 1 "$STATUS"
expect_output "$(printf 'The comment " Gr\xfc\xdfe" of version 3 of $/P/b.txt cannot be converted to UTF-8; nothing was written')"
expect_eq "youngest revision after the refusals" 0 "$(svnlook youngest "$T/repo")"
expect_no_output "Loading revisions"
