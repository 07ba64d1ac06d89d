#!/usr/bin/env bash
# The demo: builds Tessark and the stand-in SourceSafe client, generates a
# sample SourceSafe database, migrates its project into a new local
# Subversion repository, shows the result and verifies it version by
# version. Everything goes into ./demo, which a second run removes first.
# Run as root on a fresh Debian machine and it installs what is missing.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
demo=$root/demo

packages=(cmake g++ make subversion)
bash tools/install-missing.sh "${packages[@]}"

step() { printf '\n=== %s\n' "$*"; }

rm -rf "$demo"
mkdir -p "$demo/home" "$demo/work"
# Subversion keeps its settings below HOME; names with non-ASCII letters
# need a UTF-8 locale.
export HOME=$demo/home LC_ALL=C.UTF-8
unset SS_FAULTS

step "Building tessark, the stand-in client ss and tessark-verify (Release)"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$demo/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DTESSARK_TESTS=OFF >"$demo/build.log"
cmake --build "$demo/build" --target tessark ss tessark-verify -j "$(nproc)" >>"$demo/build.log"
tessark=$demo/build/tessark
ss=$demo/build/tools/ss/ss
verify=$demo/build/tools/verify/tessark-verify

step "Generating a sample SourceSafe database in demo/vss"
export SSDIR=$demo/vss
mkdir -p "$SSDIR"
"$ss" admin create-db
"$ss" admin generate '$/Demo' --files 30 --versions 1-12 --depth 2 --seed 1
"$ss" DIR '$/Demo' -I- -R | head -n 12 || true
echo "..."

step "Creating the Subversion repository demo/repo"
svnadmin create "$demo/repo"

step "Writing demo/config.ini"
cat >"$demo/config.ini" <<INI
[Settings]
VSSWIN32=$(dirname "$ss")
VSSDIR=$SSDIR
VSSPROJ=\$/Demo
SVNWIN32=$(dirname "$(command -v svn)")
SVNURL=file://$demo/repo
SVNPROJ=\$/Demo
WORKDIR=$demo/work
AUTORETRY=1
INI
cat "$demo/config.ini"
unset SSDIR  # tessark sets it from VSSDIR

step "Running tessark demo/config.ini (its whole output is in demo/tessark.log)"
status=0
"$tessark" "$demo/config.ini" </dev/null >"$demo/tessark.log" 2>&1 || status=$?
grep -E '^(#####|Handling)' "$demo/tessark.log" | head -n 8 || true
echo "..."
sed -n '/^Start time:/,/^File Revisions Migrated:/p' "$demo/tessark.log"
echo "tessark exit status: $status"

url=file://$demo/repo/Demo
step "svn log of a file with 12 versions, one commit each (long lines cut at 110)"
svn log "$url/file0000.txt" | grep -v '^-*$' | cut -c 1-110
step "svn log of a file in a subproject, with blanks and UTF-8 letters in its path"
svn log "$url/Docs and Notes/Résumés/café 0011.h" | cut -c 1-110
step "svn log of a binary file"
svn log "$url/lib/blob 0002.bin" | cut -c 1-110
step "The project in Subversion"
svn ls -R "$url" | head -n 20 || true
echo "..."

step "Verifying every version: tools/verify/tessark-verify demo/config.ini"
verified=0
"$verify" "$demo/config.ini" </dev/null || verified=$?

if [[ -n ${SUDO_UID:-} ]]; then chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$demo"; fi
if [[ $status -ne 0 || $verified -ne 0 ]]; then
  step "The demo FAILED (tessark $status, verifier $verified); see demo/tessark.log"
  exit 1
fi
step "Done: every version of every file is in demo/repo; demo/ holds everything"
