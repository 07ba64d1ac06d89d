#!/usr/bin/env bash
# Builds the Windows programs (tessark.exe, ss.exe and the tests) with
# mingw-w64 and runs every Windows test under wine, in a fresh wine prefix
# that is removed afterwards.
#   bash tests/win32/run.sh [BUILD_DIR]      (default: build-win)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-build-win}

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64 mingw-w64)
command -v wine >/dev/null || missing+=(wine wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
if [ ${#missing[@]} -gt 0 ]; then
  echo "run.sh: missing; as root: apt-get install ${missing[*]}" >&2
  exit 2
fi

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tessark-wine.XXXXXX")
# C: the ANSI code page is 1252; UTC: the local time the time order reads dates in.
export WINEPREFIX WINEDEBUG=-all LC_ALL=C TZ=UTC
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# Creating the prefix takes a few seconds and talks on standard error.
wine cmd /c exit 0 >/dev/null 2>&1 || { echo "run.sh: wine cannot start" >&2; exit 1; }

# No console and no operator: the programs must not wait for a key.
# Without address-space randomisation wine starts its processes reliably
# (with it, a start now and then fails with LastError 1359).
# The load target's test leaves its batch here; the real svnadmin must load it.
batches=$(mktemp -d "${TMPDIR:-/tmp}/tessark-wine-batches.XXXXXX")
export TESSARK_WINE_BATCHES="Z:${batches//\//\\}"
(cd "$build" && setarch -R ctest --output-on-failure --timeout 900) </dev/null
if [ -f "$batches/load.dump" ]; then
  svnadmin create "$batches/repo" &&
    svnadmin load --quiet --file "$batches/load.dump" "$batches/repo" &&
    [ "$(svnlook youngest "$batches/repo")" = 3 ] &&
    [ "$(svnlook author -r 2 "$batches/repo")" = Ann ] || {
    echo "run.sh: the batch of tessark.exe does not load into a real repository" >&2
    exit 1
  }
  echo "run.sh: the batch of tessark.exe loaded into a real repository"
fi
rm -rf "$batches"
