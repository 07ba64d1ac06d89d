#!/usr/bin/env bash
# Makes the release packages into dist/:
#   tessark-<version>-windows-x64.zip    from a mingw-w64 build (build-release-win)
#   tessark-<version>-linux-x64.tar.gz   from a native build (build-release)
# Both are Release builds of tessark and tessark-verify, stripped when
# packaged; the Windows programs may import only Windows' own DLLs.
#   bash packaging/package.sh [--windows-build DIR]
# --windows-build packages an existing Release mingw-w64 build tree instead,
# as it stands (the test command reuses the tree of the Windows tests).
# Run as root on a fresh Debian machine and it installs what is missing.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
root=$PWD

windows_build=build-release-win
while (($#)); do
  case $1 in
    --windows-build)
      windows_build=${2:?--windows-build needs a folder}
      shift 2
      ;;
    *)
      echo "usage: bash packaging/package.sh [--windows-build DIR]" >&2
      exit 2
      ;;
  esac
done

bash tools/install-missing.sh cmake ninja-build g++ g++-mingw-w64-x86-64 mingw-w64

# package DIR CMAKE-ARGS...: builds the two programs in the Release tree DIR,
# configured with CMAKE-ARGS when it is new, and copies its package to dist/.
package() {
  local dir=$1
  shift
  if [[ ! -f $dir/CMakeCache.txt ]]; then
    # Installing builds only what it installs, not the stand-in as well.
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARK_TESTS=OFF \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "$@" >/dev/null
  fi
  if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$dir/CMakeCache.txt"; then
    echo "package.sh: $dir is not a Release build" >&2
    exit 1
  fi
  cmake --build "$dir" --target tessark tessark-verify
  local out
  out=$(cd "$dir" && pwd)/cpack
  rm -rf "$out"
  (cd "$dir" && cpack -B "$out" >/dev/null)
  local made=("$out"/tessark-*.zip "$out"/tessark-*.tar.gz)
  if [[ ${#made[@]} -ne 1 ]]; then
    echo "package.sh: cpack in $dir made ${#made[@]} packages" >&2
    exit 1
  fi
  cp "${made[0]}" dist/
}

rm -rf dist
mkdir dist
package "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
bash packaging/check-imports.sh "$windows_build/tessark.exe" \
  "$windows_build/tools/verify/tessark-verify.exe"
package build-release

printf '%s\n' dist/*
