#!/usr/bin/env bash
# The release packages as a user gets them: each unpacked into an empty
# folder and run from there, with the sample config.ini it carries, only its
# paths filled in. The Windows package runs under wine against the stand-in
# ss.exe and the recording svn.exe of the Windows tests; the Linux package
# against the stand-in ss and real Subversion.
#   bash tests/package/run.sh DIST NATIVE_BUILD WINDOWS_BUILD
# DIST holds the packages (packaging/package.sh); the native build gives the
# stand-in ss, the Windows build (bash tests/win32/run.sh) ss.exe and the
# recording svn.exe.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
dist=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
windows=$(cd "$3" && pwd)
# The shared set-up of the end-to-end tests: the temporary folder, a clean
# environment, the helpers. The programs under test come from the packages.
source "$root/tests/e2e/lib.sh" "" "$native/tools/ss/ss" ""

version=$(sed -n 's/^project(Tessark VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[[ -n $version ]] || fail "no version in CMakeLists.txt"

# unpack ARCHIVE: unpacks it into a new empty folder below $T and prints the
# folder it holds, which must be named after the archive.
unpack() {
  local archive=$1 name folder
  name=$(basename "$archive")
  name=${name%.zip}
  name=${name%.tar.gz}
  folder=$T/unpacked-$name
  mkdir "$folder"
  (cd "$folder" && cmake -E tar xf "$archive")
  [[ -d $folder/$name ]] || fail "$archive does not unpack into $name/"
  printf '%s' "$folder/$name"
}

# expect_files DIR NAME...: DIR holds exactly these files.
expect_files() {
  local dir=$1
  shift
  expect_eq "files in $(basename "$dir")" "$(printf '%s\n' "$@" | LC_ALL=C sort)" \
    "$(cd "$dir" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort)"
}

# expect_stripped NM PROGRAM...: no symbol table left.
expect_stripped() {
  local nm=$1
  shift
  for program in "$@"; do
    "$nm" "$program" 2>&1 | grep -q 'no symbols' || fail "$program is not stripped"
  done
}

# ini_value FILE KEY: the value of KEY in the sample.
ini_value() {
  sed -n "s/^$2=\\(.*\\)$/\\1/p" "$1" | tr -d '\r'
}

# fill_ini FILE KEY=VALUE...: the lines KEY=... of FILE get these values,
# keeping their line ends; every key must stand in the file.
fill_ini() {
  local file=$1 pair key
  shift
  for pair in "$@"; do
    key=${pair%%=*}
    grep -q "^$key=" "$file" || fail "$file has no line $key="
    VALUE=${pair#*=} awk -v key="$key" '
      index($0, key "=") == 1 { cr = sub(/\r$/, ""); $0 = key "=" ENVIRON["VALUE"] (cr ? "\r" : "") }
      { print }' "$file" >"$file.new"
    mv "$file.new" "$file"
  done
}

# check_sample CONFIG USAGE-OUTPUT: every key of the usage text stands in
# the sample once, with a comment line above it.
check_sample() {
  local config=$1 keys key
  keys=$(tr -d '\r' <"$2" | sed -n 's/^\([A-Z0-9]*\)=.*/\1/p')
  [[ -n $keys ]] || fail "no keys in the usage text"
  for key in $keys; do
    expect_eq "lines $key= in the sample" 1 "$(grep -c "^$key=" "$config")"
    tr -d '\r' <"$config" | grep -B1 "^$key=" | head -n 1 | grep -q '^;' ||
      fail "the sample has no comment line above $key="
  done
}

# The demo's project: nested subprojects, names with blanks and UTF-8
# letters, binary files, up to 12 versions a file.
demo_project() {
  "$@" admin generate '$/Demo' --files 30 --versions 1-12 --depth 2 --seed 1 | tr -d '\r'
}

# counts SUMMARY: "FILES VERSIONS" from the generator's summary line.
counts() {
  sed -n 's/.* \([0-9]*\) files.* \([0-9]*\) versions.*/\1 \2/p' <<<"$1"
}

# --- Windows: tessark-VERSION-windows-x64.zip under wine ---
zip=$dist/tessark-$version-windows-x64.zip
[[ -f $zip ]] || fail "no $zip"
win=$(unpack "$zip")
expect_files "$win" tessark.exe tessark-verify.exe config.ini README.txt LICENSE.txt
bash "$root/packaging/check-imports.sh" "$win/tessark.exe" "$win/tessark-verify.exe"
expect_stripped x86_64-w64-mingw32-nm "$win/tessark.exe" "$win/tessark-verify.exe"
expect_eq "README.txt title" "Tessark $version" "$(head -n 1 "$win/README.txt" | tr -d '\r')"
expect_eq "lines of config.ini without CR" 0 "$(grep -vc $'\r$' "$win/config.ini" || true)"

export WINEPREFIX=$T/wine WINEDEBUG=-all
stop_wine_and_finish() {
  local status=$?
  wineserver -k 2>/dev/null || true
  (exit "$status")
  finish
}
trap stop_wine_and_finish EXIT
# In the UTF-8 locale wine keeps the ANSI code page 1252 and writes any name
# to disk (in the C locale it cannot write the demo's names with UTF-8
# letters). Without address-space randomisation: with it, now and then a
# process fails to start ("failed to map the shared user data"), one in a
# few hundred, and a migration starts several hundred.
wine_run() { setarch -R wine "$@"; }
# Creating the prefix takes a few seconds and talks on standard error.
wine_run cmd /c exit 0 >/dev/null 2>&1 || fail "wine cannot start"
# A Windows path for a path here: wine's drive Z: is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

STATUS=0
wine_run "$win/tessark.exe" </dev/null >"$T/usage.txt" 2>&1 || STATUS=$?
expect_eq "tessark.exe without arguments: exit status" 2 "$STATUS"
grep -q '^Usage: Tessark <full path to config.ini>' "$T/usage.txt" || fail "no usage text from tessark.exe"
check_sample "$win/config.ini" "$T/usage.txt"
STATUS=0
wine_run "$win/tessark-verify.exe" </dev/null >"$T/out.txt" 2>&1 || STATUS=$?
expect_eq "tessark-verify.exe without arguments: exit status" 2 "$STATUS"
expect_output "Usage: tessark-verify <full path to config.ini>"

# A migration of the demo project with the sample, clients in folders with
# blanks as in C:\Program Files.
w=$T/windows
mkdir -p "$w/SourceSafe client" "$w/Subversion client" "$w/work" "$w/vss"
cp "$windows/tools/ss/ss.exe" "$w/SourceSafe client/ss.exe"
cp "$windows/tests/win32/win32_svn.exe" "$w/Subversion client/svn.exe"
cp "$win/config.ini" "$w/config.ini"
ss_exe() { SSDIR=$(windows_path "$w/vss") wine_run "$w/SourceSafe client/ss.exe" "$@"; }
ss_exe admin create-db >/dev/null
ss_exe admin adduser "$(ini_value "$w/config.ini" VSSUSER)" "$(ini_value "$w/config.ini" VSSPASSWORD)"
read -r files versions <<<"$(counts "$(demo_project ss_exe)")"
[[ -n $versions ]] || fail "the generator printed no counts"
fill_ini "$w/config.ini" "VSSWIN32=$(windows_path "$w/SourceSafe client")" \
  "VSSDIR=$(windows_path "$w/vss")" 'VSSPROJ=$/Demo' "SVNWIN32=$(windows_path "$w/Subversion client")" \
  'SVNPROJ=$/Demo' "WORKDIR=$(windows_path "$w/work")"
STATUS=0
TESSARK_SVN_RECORD=$(windows_path "$w/svn-calls.txt") TESSARK_SVN_FAIL= \
  wine_run "$win/tessark.exe" "$(windows_path "$w/config.ini")" </dev/null >"$T/out.txt" 2>&1 || STATUS=$?
expect_eq "tessark.exe with the sample: exit status" 0 "$STATUS"
expect_eq "files migrated under wine" "$files" "$(summary_value 'Files Migrated' | tr -d '\r')"
expect_eq "versions migrated under wine" "$versions" "$(summary_value 'File Revisions Migrated' | tr -d '\r')"
expect_eq "imports recorded" 1 "$(grep -c '^cmd "[^"]*" --message "Initial import" import ' "$w/svn-calls.txt")"
expect_eq "commits recorded" "$versions" "$(grep -c '^cmd "[^"]*" commit ' "$w/svn-calls.txt")"

# --- Linux: tessark-VERSION-linux-x64.tar.gz against real Subversion ---
tgz=$dist/tessark-$version-linux-x64.tar.gz
[[ -f $tgz ]] || fail "no $tgz"
lin=$(unpack "$tgz")
expect_files "$lin" tessark tessark-verify config.ini README.txt LICENSE.txt
expect_stripped nm "$lin/tessark" "$lin/tessark-verify"
for program in "$lin/tessark" "$lin/tessark-verify"; do
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  grep -q '^libc\.so' <<<"$needed" || fail "$program is not linked against the shared C library"
  if grep -qE '^lib(stdc\+\+|gcc_s)\.' <<<"$needed"; then
    fail "$program needs the shared C++ runtime: $(xargs <<<"$needed")"
  fi
done
expect_eq "README.txt title" "Tessark $version" "$(head -n 1 "$lin/README.txt")"
expect_eq "lines of config.ini with CR" 0 "$(grep -c $'\r' "$lin/config.ini" || true)"

l=$T/linux
mkdir -p "$l/work"
cp "$lin/config.ini" "$l/config.ini"
new_db "$l/vss"
ss_admin "$l/vss" adduser "$(ini_value "$l/config.ini" VSSUSER)" "$(ini_value "$l/config.ini" VSSPASSWORD)"
read -r files versions <<<"$(counts "$(SSDIR=$l/vss demo_project "$SS")")"
svnadmin create "$l/repo"
fill_ini "$l/config.ini" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$l/vss" 'VSSPROJ=$/Demo' \
  "SVNWIN32=$(dirname "$(command -v svn)")" "SVNURL=file://$l/repo" 'SVNPROJ=$/Demo' "WORKDIR=$l/work"
TESSARK=$lin/tessark
VERIFY=$lin/tessark-verify
run_tessark "$l/config.ini"
expect_eq "tessark with the sample: exit status" 0 "$STATUS"
expect_eq "files migrated" "$files" "$(summary_value 'Files Migrated')"
expect_eq "versions migrated" "$versions" "$(summary_value 'File Revisions Migrated')"
# The import, then one revision per version; the packaged verifier checks
# their messages and bytes.
expect_eq "youngest revision" $((1 + versions)) "$(svnlook youngest "$l/repo")"
expect_eq "author" "$(ini_value "$l/config.ini" SVNUSER)" "$(svn propget --revprop -r 2 svn:author "file://$l/repo")"
run_verify "$l/config.ini"
expect_eq "tessark-verify: exit status" 0 "$VERIFY_STATUS"
expect_eq "tessark-verify report" "$versions versions checked, 0 differ, 0 missing" "$(cat "$T/verify.txt")"
echo "Both packages work as unpacked: $files files, $versions versions migrated by each"
