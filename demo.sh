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
# Changesets of several files by four users, with renames, deletes,
# recovers, shares, pins, branches and labels among them.
export SSDIR=$demo/vss
mkdir -p "$SSDIR"
"$ss" admin create-db
"$ss" admin generate '$/Demo' --files 30 --versions 1-8 --depth 2 --seed 1 --order time \
  --operations --project-labels
"$ss" DIR '$/Demo' -I- -R | head -n 12 || true
echo "..."

step "Creating the Subversion repository demo/repo"
svnadmin create "$demo/repo"

step "Writing demo/authors.txt and demo/config.ini (the recommended settings)"
cat >"$demo/authors.txt" <<AUTHORS
# SourceSafe user = Subversion author
Admin = admin
Jane = jane.doe
Build Server = buildbot
Integration Build = buildbot
AUTHORS
cat >"$demo/config.ini" <<INI
[Settings]
VSSWIN32=$(dirname "$ss")
VSSDIR=$SSDIR
VSSPROJ=\$/Demo
SVNWIN32=$(dirname "$(command -v svn)")
SVNURL=file://$demo/repo
SVNPROJ=\$/Demo/trunk
WORKDIR=$demo/work
AUTORETRY=1
ORDER=time
TARGET=load
FETCHJOBS=8
AUTHORS=$demo/authors.txt
TREE=history
TAGS=\$/Demo/tags
INI
cat "$demo/config.ini"
unset SSDIR  # tessark sets it from VSSDIR

step "Running tessark demo/config.ini (its whole output is in demo/tessark.log)"
status=0
"$tessark" "$demo/config.ini" </dev/null >"$demo/tessark.log" 2>&1 || status=$?
grep -E '^(#####|[0-9]+ versions)' "$demo/tessark.log" | head -n 8 || true
echo "..."
sed -n '/^Start time:/,/^Changesets committed:/p' "$demo/tessark.log"
echo "tessark exit status: $status"

url=file://$demo/repo
# The oldest revision whose message holds `text`, with its changed paths.
show() {
  svn log -v --search "$1" -r 1:HEAD "$url" >"$demo/found.txt"
  awk 'NR > 1 && /^-+$/ {exit} {print}' "$demo/found.txt" | cut -c 1-110
}
step "A changeset: several files checked in together, by its author, at its time"
svn log -v -r 1:HEAD "$url" >"$demo/log.txt"
awk '/^r[0-9]+ \|/ {block = ""; n = 0} {block = block $0 "\n"}
  /^   [AM] \/Demo\/trunk\/.*\./ {n++} /^-+$/ && n >= 3 {printf "%s", block; exit}' \
  "$demo/log.txt" | cut -c 1-110
step "A rename: a copy with history and a delete, in one revision"
show "renamed to"
step "A delete"
awk '/^r[0-9]+ \|/ {block = ""; d = 0; a = 0} {block = block $0 "\n"}
  /^   D / {d++} /^   [AMR] / {a++} /^-+$/ && d > 0 && a == 0 {printf "%s", block; exit}' \
  "$demo/log.txt" | cut -c 1-110
step "A tag: the project as its label has it, copied with history"
show "(label "
step "A file's own label: the version it names, copied into its tag"
awk '/^r[0-9]+ \|/ {block = ""; n = 0} {block = block $0 "\n"}
  /^   A \/Demo\/tags\/.*\.[a-z]+ \(from / {n++} /^-+$/ && n == 1 {printf "%s", block; exit}' \
  "$demo/log.txt" | cut -c 1-110
step "A promoted label: the file's own label replaces its part of the project's tag"
show "Promoted: "
step "The tags (svn ls $url/Demo/tags)"
svn ls "$url/Demo/tags"

step "Verifying every version: tools/verify/tessark-verify demo/config.ini"
verified=0
"$verify" "$demo/config.ini" </dev/null || verified=$?

if [[ -n ${SUDO_UID:-} ]]; then chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$demo"; fi
if [[ $status -ne 0 || $verified -ne 0 ]]; then
  step "The demo FAILED (tessark $status, verifier $verified); see demo/tessark.log"
  exit 1
fi
step "Done: every version of every file, the tree as it was and every label are in demo/repo; demo/ holds everything"
