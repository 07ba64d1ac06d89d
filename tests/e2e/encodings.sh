# Authors under a single-byte code page: the reports write user names in
# CP1252, the AUTHORS file is UTF-8. Tessark and the verifier match the
# names after converting them to UTF-8, and every svn:author the load
# target writes is UTF-8, mapped or not; an AUTHORS file saved in CP1252 is
# refused with its path and line. Labels of that code page become tags of
# UTF-8 names, and the verifier matches them.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

mkdir -p "$T/locale"
localedef -i en_US -f CP1252 "$T/locale/en_US.CP1252" ||
  fail "localedef could not make a CP1252 locale (Debian's locales package)"

# checkin DB FILE USER DATE TEXT: one version of FILE by USER.
checkin() {
  local command=add
  ss_admin "$1" mkproj "${2%/*}" 2>/dev/null || true
  if ss_admin "$1" versions "$2" >/dev/null 2>&1; then command=checkin; fi
  printf '%s\r\n' "$5" >"$T/content.tmp"
  ss_admin "$1" "$command" "$2" "$T/content.tmp" --comment "$5" --user "$3" --date "$4"
}

new_db "$T/db"
for user in $'J\xfcrgen' $'J\xdcRGEN' $'Ren\xe9' Ann; do ss_admin "$T/db" adduser "$user"; done
checkin "$T/db" '$/P/a.txt' $'J\xfcrgen' 2004-01-01T10:00 'a one'
checkin "$T/db" '$/P/b.txt' $'J\xdcRGEN' 2004-01-02T10:00 'b one'
checkin "$T/db" '$/P/a.txt' $'Ren\xe9' 2004-01-03T10:00 'a two'
checkin "$T/db" '$/P/b.txt' 'Ann' 2004-01-04T10:00 'b two'
# UTF-8 with a byte order mark, as Windows editors save it.
printf '\xef\xbb\xbf# SourceSafe = Subversion\r\nJ\xc3\xbcrgen = j\xc3\xbcrgen.m\xc3\xbcller\r\nann = anna\r\n' \
  >"$T/authors.txt"

export LOCPATH=$T/locale
export LC_ALL=en_US.CP1252 2>/dev/null # bash itself does not read LOCPATH

# authors: the svn:author of every revision after the import, in UTF-8.
authors() {
  local youngest r
  youngest=$(svnlook youngest "$T/repo")
  for ((r = 2; r <= youngest; r++)); do LC_ALL=C.UTF-8 svnlook author -r "$r" "$T/repo"; done |
    paste -sd'|'
}
# Only ASCII letters ignore their case: J\xdcRGEN is a name of its own.
expected=$'j\xc3\xbcrgen.m\xc3\xbcller|J\xc3\x9cRGEN|Ren\xc3\xa9|anna'

# The default order: every revision is SVNUSER's, every version is there.
svnadmin create "$T/repo"
small_ini "AUTHORS=" 'SVNUSER=jo'
run_tessark "$T/config.ini"
expect_eq "exit status in the default order" 0 "$STATUS"
run_verify "$T/config.ini"
expect_eq "verifier status in the default order" 0 "$VERIFY_STATUS"
expect_eq "verifier summary in the default order" "4 versions checked, 0 differ, 0 missing" \
  "$(tail -n 1 "$T/verify.txt")"

# The load target writes the authors itself, in UTF-8.
rm -rf "$T/repo" "$T/work"
svnadmin create "$T/repo"
small_ini 'ORDER=time' 'TARGET=load' "AUTHORS=$T/authors.txt" 'SVNUSER=jo'
run_tessark "$T/config.ini"
expect_eq "exit status of the load" 0 "$STATUS"
expect_eq "authors of the load" "$expected" "$(authors)"
run_verify "$T/config.ini"
expect_eq "verifier status after the load" 0 "$VERIFY_STATUS"
expect_eq "verifier summary after the load" "4 versions checked, 0 differ, 0 missing" \
  "$(tail -n 1 "$T/verify.txt")"

# The working copy sets them with svnadmin, which takes the locale's
# character set: the same authors land.
rm -rf "$T/repo" "$T/work"
svnadmin create "$T/repo"
small_ini 'ORDER=time' "AUTHORS=$T/authors.txt" 'SVNUSER=jo'
run_tessark "$T/config.ini"
expect_eq "exit status of the working copy" 0 "$STATUS"
expect_eq "authors of the working copy" "$expected" "$(authors)"
run_verify "$T/config.ini"
expect_eq "verifier status after the working copy" 0 "$VERIFY_STATUS"

# The verifier still tells a wrong author apart.
printf 'someone' >"$T/author.tmp"
svnadmin setrevprop "$T/repo" -r 2 svn:author "$T/author.tmp"
run_verify "$T/config.ini"
expect_eq "verifier status with a wrong author" 1 "$VERIFY_STATUS"
grep -qF $'revision 2 is by "someone", not "j\xc3\xbcrgen.m\xc3\xbcller"' "$T/verify.txt" ||
  fail "the verifier does not name the wrong author; see $T/verify.txt"

# An AUTHORS file saved in CP1252 is no UTF-8.
printf 'ann = anna\r\nJ\xfcrgen = juergen\r\n' >"$T/authors.txt"
run_tessark "$T/config.ini"
expect_eq "exit status with a CP1252 AUTHORS file" 2 "$STATUS"
expect_eq "the first lines" "AUTHORS must name a file in UTF-8 ($T/authors.txt:2 is not)
Usage: Tessark <full path to config.ini>" "$(head -2 "$T/out.txt")"

# Labels under the same code page: the tags' names and messages are UTF-8,
# and the verifier matches each label with its tag after converting it as
# Tessark does.
ss_admin "$T/db" label '$/P' $'Ver\xf6ffentlicht 1' --user Ann --date 2004-01-05T10:00
ss_admin "$T/db" label '$/P/a.txt' $'Pr\xfcfung' --user Ann --date 2004-01-05T11:00
for target in load workingcopy; do
  rm -rf "$T/repo" "$T/work"
  svnadmin create "$T/repo"
  small_ini 'ORDER=time' "TARGET=$target" 'SVNUSER=jo' 'SVNPROJ=$/P/trunk' 'TAGS=$/P/tags'
  run_tessark "$T/config.ini"
  expect_eq "exit status with labels ($target)" 0 "$STATUS"
  expect_eq "the tags ($target)" $'Pr\xc3\xbcfung/|Ver\xc3\xb6ffentlicht 1/' \
    "$(LC_ALL=C.UTF-8 svn ls "file://$T/repo/P/tags" | paste -sd'|')"
  run_verify "$T/config.ini"
  expect_eq "verifier status with labels ($target)" 0 "$VERIFY_STATUS"
  [[ $(tail -n 1 "$T/verify.txt") == *", 0 differ" ]] ||
    fail "labels ($target): $(cat "$T/verify.txt")"
done
