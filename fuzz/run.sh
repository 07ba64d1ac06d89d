#!/bin/sh
# Builds the parser fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into the build folder $1 (default build-fuzz)
# and runs each for FUZZ_SECONDS (default 30) from its seed corpus. Fails when
# a target crashes, trips a sanitizer or breaks one of its checks; the input
# that did it is left in the build folder.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-30}

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DTESSARK_FUZZ=ON -DTESSARK_TESTS=OFF >/dev/null
cmake --build "$build" --target listing_fuzz history_fuzz project_history_fuzz

status=0
for name in listing history project_history; do
  target=${name}_fuzz
  # New inputs go into a corpus of the build; the seeds stay as they are.
  corpus="$build/fuzz/corpus-$name"
  mkdir -p "$corpus"
  echo "== $target: ${seconds} s"
  if ! (cd "$build/fuzz" && "./$target" -max_total_time="$seconds" -timeout=10 -max_len=8192 \
      -dict="$here/$name.dict" -artifact_prefix="$target-" -print_final_stats=1 \
      "corpus-$name" "$here/corpus/$name" 2>"$target.log"); then
    tail -n 40 "$build/fuzz/$target.log"
    echo "FAILED: $target (log and crashing input in $build/fuzz)"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$build/fuzz/$target.log" || true
    echo "ok: $target"
  fi
done
exit $status
