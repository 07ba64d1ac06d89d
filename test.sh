#!/usr/bin/env bash
# Builds Tessark and runs every test: the native unit, integration and
# end-to-end tests, the unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzz targets for a bounded time, the
# Windows build under wine, the release packages, and the formatting check.
# Run as root on a fresh Debian machine and it installs what is missing.
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake ninja-build g++ clang libclang-rt-14-dev clang-format libgtest-dev googletest
  subversion locales g++-mingw-w64-x86-64 mingw-w64 wine wine64 python3)
bash tools/install-missing.sh "${packages[@]}"

jobs=$(nproc)
step() { printf '\n=== %s\n' "$*"; }

step "Native build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs" </dev/null

step "Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARK_SANITIZE=ON >/dev/null
cmake --build build-asan --target tessark_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 build-asan/tests/tessark_tests </dev/null

if [[ -f fuzz/run.sh ]]; then
  step "Fuzz targets"
  bash fuzz/run.sh build-fuzz
fi

if [[ -f tests/win32/run.sh ]]; then
  step "Windows build under wine"
  bash tests/win32/run.sh build-win
fi

# The zip comes from the Windows tests' tree, which is a Release build.
step "Release packages, unpacked and run (the Windows one under wine)"
bash packaging/package.sh --windows-build build-win
bash tests/package/run.sh dist build build-win

step "Formatting"
unformatted=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | grep -c warning || true)
if [[ $unformatted -ne 0 ]]; then
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | grep warning | head >&2
  echo "clang-format: $unformatted lines need formatting (clang-format -i)" >&2
  exit 1
fi

step "All tests passed"
