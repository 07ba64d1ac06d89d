# Inputs that used to lose data, or end the run halfway, while reporting
# success: one row per case, each run end to end against real Subversion
# and checked with tessark-verify and the exit status.
#
#   bash mends.sh TESSARK SS VERIFY [ROW...]
#
# Without rows it runs every row.
source "$(dirname "$0")/lib.sh" "$@"

READY_ROWS=(dot_svn nul_listing client_config relative_workdir passwords locale_c locale_single_byte
  same_minute identical_versions empty_get dash_name)

# put_file DB FILE DATE BYTES COMMENT: one version of FILE with exactly
# BYTES (printf escapes), added or checked in as the file exists or not.
put_file() {
  local db=$1 file=$2 date=$3 bytes=$4 comment=$5 command=add
  ss_admin "$db" mkproj "${file%/*}" 2>/dev/null || true
  printf "$bytes" >"$T/content.tmp"
  if ss_admin "$db" versions "$file" >/dev/null 2>&1; then command=checkin; fi
  ss_admin "$db" "$command" "$file" "$T/content.tmp" --comment "$comment" --date "$date"
}

# A project or file named .svn, in any letter case, would be fetched into
# the working copy's own folder: skipped with the unsafe-name line.
row_dot_svn() {
  new_db "$T/db"
  add_versions "$T/db" '$/P/a.txt' 'a one' 'a two'
  add_versions "$T/db" '$/P/.Svn/entries' 'evil'
  add_versions "$T/db" '$/P/sub/.SVN' 'evil too'
  add_versions "$T/db" '$/P/sub/b.txt' 'b one'
  svnadmin create "$T/repo"
  small_ini
  run_tessark "$T/config.ini"
  expect_eq "exit status" 1 "$STATUS"
  expect_output 'Skipping unsafe name $.Svn'
  expect_output 'Skipping unsafe name $/P/.Svn:'
  expect_output 'Skipping unsafe name .SVN'
  expect_eq "the tree in Subversion" "a.txt|sub/|sub/b.txt" \
    "$(svn ls -R "file://$T/repo/P" | paste -sd'|')"
  expect_eq "revisions of a.txt" 2 "$(svn log -q "file://$T/repo/P/a.txt" | grep -c '^r')"
  # The verifier finds the two skipped files missing and nothing else.
  expect_verified 1 "5 versions checked, 0 differ, 2 missing"
}

# A NUL byte in the listing: damaged, nothing is written.
row_nul_listing() {
  small_project
  mkdir -p "$T/bin"
  cat >"$T/bin/ss" <<WRAPPER
#!/usr/bin/env bash
'$SS' "\$@" || exit \$?
for a in "\$@"; do
  if [[ \$1 == DIR && \$a == -O@* ]]; then
    f=\${a#-O@}
    { head -c 20 "\$f"; printf '\\0'; tail -c +21 "\$f"; } >"\$f.nul" && mv "\$f.nul" "\$f"
  fi
done
WRAPPER
  chmod +x "$T/bin/ss"
  small_ini "VSSWIN32=$T/bin"
  run_tessark "$T/config.ini"
  expect_eq "exit status" 1 "$STATUS"
  expect_output "The file list $T/work/FileList.txt is damaged (a NUL byte at offset 20); nothing was migrated"
  expect_no_output "Importing directories"
  expect_eq "youngest revision" 0 "$(svnlook youngest "$T/repo")"
  expect_verified 1
}

# The operator's client configuration: auto-props, global ignores (an
# empty folder among them) and a mime-types file change nothing; Subversion
# still marks binary files by its own detection.
row_client_config() {
  mkdir -p "$HOME/.subversion"
  printf 'application/x-tessark-test txt dat\n' >"$T/mime.types"
  cat >"$HOME/.subversion/config" <<CONFIG
[miscellany]
enable-auto-props = yes
global-ignores = old~ .libs
mime-types-file = $T/mime.types
[auto-props]
*.txt = svn:eol-style=native
CONFIG
  new_db "$T/db"
  add_versions "$T/db" '$/P/a.txt' 'one' 'two'
  add_versions "$T/db" '$/P/old~/b.txt' 'b one'
  ss_admin "$T/db" mkproj '$/P/.libs'
  put_file "$T/db" '$/P/blob.dat' 2004-02-01T10:00 '\0\1\2\r\nbinary\r\n' 'a blob'
  svnadmin create "$T/repo"
  small_ini
  run_tessark "$T/config.ini"
  expect_eq "exit status" 0 "$STATUS"
  check_migrated "$T/db" '$/P' "file://$T/repo/P"
  expect_eq "properties of a.txt" "" "$(svn proplist "file://$T/repo/P/a.txt")"
  expect_eq "mime type of blob.dat" "application/octet-stream" \
    "$(svn propget svn:mime-type "file://$T/repo/P/blob.dat")"
  expect_verified 0 "4 versions checked, 0 differ, 0 missing"
}

# A relative WORKDIR, taken from the folder Tessark starts in.
row_relative_workdir() {
  small_project
  small_ini
  sed -i 's|^WORKDIR=.*|WORKDIR=work|' "$T/config.ini"
  run_tessark "$T/config.ini"
  expect_eq "exit status" 0 "$STATUS"
  check_migrated "$T/db" '$/P' "file://$T/repo/P"
  expect_eq "youngest revision" 7 "$(svnlook youngest "$T/repo")"
  [[ ! -e $T/work/_migrate ]] || fail "the mirror tree was left behind"
  expect_verified 0 "6 versions checked, 0 differ, 0 missing"
}

# Passwords with blanks, quotes and a trailing backslash, on both sides:
# the clients receive them exactly. The servers file still applies: it
# lets svn keep the password, which must be the one configured.
row_passwords() {
  local vss_pw='v "s\ p\"w\' svn_pw='p"a ss\" w\'
  trap 'kill "$SVNSERVE_PID" 2>/dev/null || true' EXIT
  mkdir -p "$HOME/.subversion"
  printf '[auth]\npassword-stores =\n' >"$HOME/.subversion/config"
  printf '[global]\nstore-plaintext-passwords = yes\n' >"$HOME/.subversion/servers"
  new_db "$T/db"
  ss_admin "$T/db" adduser jo "$vss_pw"
  add_versions "$T/db" '$/P/a.txt' 'one' 'two'
  mkdir "$T/svnroot"
  svnadmin create "$T/svnroot/repo"
  start_svnserve "$T/svnroot" "jo = $svn_pw"
  small_ini 'VSSUSER=jo' "VSSPASSWORD=$vss_pw" 'SVNUSER=jo' "SVNPASSWORD=$svn_pw" \
    "SVNURL=svn://127.0.0.1:$SVN_PORT/repo"
  SS_LOGIN="-Yjo,$vss_pw"
  run_tessark "$T/config.ini"
  expect_eq "exit status" 0 "$STATUS"
  expect_no_output 's\ p'
  expect_no_output 'ss\" w'
  check_migrated "$T/db" '$/P' "file://$T/svnroot/repo/P"
  local stored
  stored=$(cat "$HOME"/.subversion/auth/svn.simple/* | sed -n '/^password$/{n;n;p}')
  expect_eq "the password svn received" "$svn_pw" "$stored"
  expect_verified 0 "2 versions checked, 0 differ, 0 missing"
}

# utf8_project: $/P with an ASCII and a UTF-8 file name.
utf8_project() {
  new_db "$T/db"
  add_versions "$T/db" '$/P/a.txt' 'one'
  add_versions "$T/db" $'$/P/caf\xc3\xa9.txt' 'caf'
  svnadmin create "$T/repo"
  small_ini
}

# The C locale cannot carry a UTF-8 name: stop before anything is written.
row_locale_c() {
  utf8_project
  LC_ALL=C run_tessark "$T/config.ini"
  expect_eq "exit status in the C locale" 1 "$STATUS"
  expect_output $'The name $/P/caf\xc3\xa9.txt cannot be written in this locale\'s character set (ANSI_X3.4-1968); run Tessark in a locale of the code page the reports were written in, such as LC_ALL=C.UTF-8'
  expect_eq "youngest revision" 0 "$(svnlook youngest "$T/repo")"
  run_tessark "$T/config.ini"
  expect_eq "exit status in C.UTF-8" 0 "$STATUS"
  check_migrated "$T/db" '$/P' "file://$T/repo/P"
  expect_verified 0 "2 versions checked, 0 differ, 0 missing"
}

# Names in a single-byte code page: refused in C.UTF-8, migrated in a
# locale of that code page made with localedef.
row_locale_single_byte() {
  new_db "$T/db"
  add_versions "$T/db" '$/P/a.txt' 'one'
  add_versions "$T/db" $'$/P/caf\xe9.txt' 'caf'
  svnadmin create "$T/repo"
  small_ini
  run_tessark "$T/config.ini"
  expect_eq "exit status in C.UTF-8" 1 "$STATUS"
  expect_output $'The name $/P/caf\xe9.txt cannot be written in this locale\'s character set (UTF-8); run Tessark in a locale of the code page the reports were written in, such as one made with localedef -i en_US -f CP1252 en_US.CP1252 (see the README)'
  expect_eq "youngest revision" 0 "$(svnlook youngest "$T/repo")"
  mkdir -p "$T/locale"
  localedef -i en_US -f ISO-8859-1 "$T/locale/en_US.ISO-8859-1" ||
    fail "localedef could not make an ISO-8859-1 locale (Debian's locales package)"
  export LOCPATH=$T/locale
  export LC_ALL=en_US.ISO-8859-1 2>/dev/null  # bash itself does not read LOCPATH
  run_tessark "$T/config.ini"
  expect_eq "exit status in ISO-8859-1" 0 "$STATUS"
  check_migrated "$T/db" '$/P' "file://$T/repo/P"
  expect_eq "the name in the repository" $'a.txt|caf\xc3\xa9.txt' \
    "$(LC_ALL=C.UTF-8 svn ls "file://$T/repo/P" | paste -sd'|')"
  expect_verified 0 "2 versions checked, 0 differ, 0 missing"
}

# Two versions of one size, checked in within one minute (their file times
# are equal) and fetched within one second: both arrive.
row_same_minute() {
  new_db "$T/db"
  put_file "$T/db" '$/P/a.txt' 2004-01-01T10:00 'aaaa\r\n' 'first'
  put_file "$T/db" '$/P/a.txt' 2004-01-01T10:00 'bbbb\r\n' 'second'
  svnadmin create "$T/repo"
  small_ini
  run_tessark "$T/config.ini"
  expect_eq "exit status" 0 "$STATUS"
  check_migrated "$T/db" '$/P' "file://$T/repo/P"
  expect_verified 0 "2 versions checked, 0 differ, 0 missing"
}

# A version with the bytes of the one before: one line says so, and it is
# no failure; the verifier takes it as unchanged.
row_identical_versions() {
  new_db "$T/db"
  put_file "$T/db" '$/P/a.txt' 2004-01-01T10:00 'same\r\n' 'first'
  put_file "$T/db" '$/P/a.txt' 2004-01-02T10:00 'same\r\n' 'again'
  put_file "$T/db" '$/P/a.txt' 2004-01-03T10:00 'new\r\n' 'third'
  svnadmin create "$T/repo"
  small_ini
  run_tessark "$T/config.ini"
  expect_eq "exit status" 0 "$STATUS"
  # (The row's folder, named in some lines, holds the word too.)
  expect_eq "lines about version 2" 1 "$(grep -i 'identical' "$T/out.txt" | grep -vcF "$T" || true)"
  expect_eq "messages of a.txt" " third (vss 3)| first (vss 1)" \
    "$(svn log --xml "file://$T/repo/P/a.txt" | sed -n 's|^<msg>\(.*\)</msg>$|\1|p' | paste -sd'|')"
  expect_verified 0
}

# A get that exits 0 and writes no file is a failed get: the version is
# reported missing, never committed with the bytes of the one before.
row_empty_get() {
  small_project
  small_ini
  SS_FAULTS='GET:$/P/a.txt@2=empty' run_tessark "$T/config.ini"
  expect_eq "exit status" 1 "$STATUS"
  expect_eq "messages of a.txt" " a three (vss 3)| a one (vss 1)" \
    "$(svn log --xml "file://$T/repo/P/a.txt" | sed -n 's|^<msg>\(.*\)</msg>$|\1|p' | paste -sd'|')"
  svn cat "file://$T/repo/P/a.txt" | cmp -s - <(ss_admin "$T/db" cat '$/P/a.txt' 3) ||
    fail "a.txt does not end with version 3"
  expect_verified 1 "6 versions checked, 0 differ, 1 missing"
}

# A file name beginning with "-" reaches svn as a name; the files after it
# migrate too.
row_dash_name() {
  new_db "$T/db"
  add_versions "$T/db" '$/P/-rf.txt' 'one' 'two'
  add_versions "$T/db" '$/P/-x' 'x'
  add_versions "$T/db" '$/P/z.txt' 'z'
  svnadmin create "$T/repo"
  small_ini
  run_tessark "$T/config.ini"
  expect_eq "exit status" 0 "$STATUS"
  check_migrated "$T/db" '$/P' "file://$T/repo/P"
  expect_verified 0 "4 versions checked, 0 differ, 0 missing"
}

run_rows "${@:4}"
