# Shared by the migration benchmarks: the build, stand-in databases,
# configuration files, fresh repositories, command wrappers and statistics.
# Sourced, not run. Everything goes below $BENCH_DIR (default
# /tmp/tessark-bench); the Release build goes to $BUILD_DIR.

set -u
unset SS_FAULTS  # the stand-in's fault switch; benchmarks run without faults
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE_ROOT=$(cd "$HERE/../.." && pwd)
BENCH_DIR=${BENCH_DIR:-/tmp/tessark-bench}
BUILD_DIR=${BUILD_DIR:-$BENCH_DIR/build}
TESSARK=$BUILD_DIR/tessark
SS_BIN_DIR=$BUILD_DIR/tools/ss
SS=$SS_BIN_DIR/ss
DRIVER=$BUILD_DIR/bench-migration/plain_driver
USAGE_LIB=$BUILD_DIR/bench-migration/self_usage.so
PROJECT='$/Bench'

note() { printf '%s\n' "$*" >&2; }
fail() {
  note "error: $*"
  exit 1
}

# The Release build of tessark and the stand-in, and the benchmark's helpers.
build_all() {
  mkdir -p "$BENCH_DIR" "$BUILD_DIR/bench-migration"
  command -v svn >/dev/null && command -v svnadmin >/dev/null ||
    fail "svn and svnadmin are needed (apt-get install subversion)"
  note "building tessark and ss (Release) in $BUILD_DIR"
  cmake -S "$SOURCE_ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTESSARK_TESTS=OFF \
    >"$BENCH_DIR/build.log" 2>&1 &&
    cmake --build "$BUILD_DIR" --target tessark ss -j "$(nproc)" >>"$BENCH_DIR/build.log" 2>&1 ||
    fail "build failed, see $BENCH_DIR/build.log"
  g++ -std=c++17 -O2 -Wall -Wextra -o "$DRIVER" "$HERE/plain_driver.cpp" &&
    g++ -std=c++17 -O2 -Wall -Wextra -shared -fPIC -o "$USAGE_LIB" "$HERE/self_usage.cpp" ||
    fail "could not build the benchmark helpers"
}

# make_database DIR FILES VERSIONS [DEPTH]: a stand-in database holding
# $PROJECT with generated files; kept for the next run with the same options.
make_database() {
  local db=$1 files=$2 versions=$3 depth=${4:-2}
  local key="files=$files versions=$versions depth=$depth seed=1 $(stat -c %Y "$SS")"
  if [ -f "$db/bench-key" ] && [ "$(cat "$db/bench-key")" = "$key" ]; then
    note "reusing the database in $db"
    return
  fi
  note "generating $files files x $versions versions in $db"
  rm -rf "$db" && mkdir -p "$db" || fail "cannot create $db"
  SSDIR=$db "$SS" admin create-db >/dev/null &&
    SSDIR=$db "$SS" admin generate "$PROJECT" --files "$files" --versions "$versions" \
      --depth "$depth" --seed 1 >"$db/generated.txt" ||
    fail "could not generate the database in $db"
  printf '%s\n' "$key" >"$db/bench-key"
}

# time_database DIR FILES VERSIONS [SIZE]: a stand-in database holding $PROJECT
# generated with --order time (check-ins interleaved across files and users);
# kept for the next run with the same options.
time_database() {
  local db=$1 key="files=$2 versions=$3 size=${4:-} order=time seed=1 $(stat -c %Y "$SS")"
  if [ -f "$db/bench-key" ] && [ "$(cat "$db/bench-key")" = "$key" ]; then
    note "reusing the database in $db"
    return
  fi
  note "generating $2 files x $3 versions (interleaved) in $db"
  rm -rf "$db" && mkdir -p "$db" || fail "cannot create $db"
  SSDIR=$db "$SS" admin create-db >/dev/null &&
    SSDIR=$db "$SS" admin generate "$PROJECT" --files "$2" --versions "$3" --order time --seed 1 \
      ${4:+--size "$4"} >"$db/generated.txt" ||
    fail "could not generate the database in $db"
  printf '%s\n' "$key" >"$db/bench-key"
}

# write_ini INI WORKDIR DATABASE SVNURL SS_FOLDER SVN_FOLDER
write_ini() {
  cat >"$1" <<EOF
[Settings]
VSSWIN32=$5
VSSDIR=$3
VSSPROJ=$PROJECT
VSSUSER=
VSSPASSWORD=
SVNWIN32=$6
SVNUSER=
SVNPASSWORD=
SVNURL=$4
SVNPROJ=$PROJECT
WORKDIR=$2
DEBUG=0
AUTORETRY=0
EOF
}

# fresh_target RUNDIR: an empty work folder and a new repository at the same
# paths as every other run, so that every run issues the same command lines.
fresh_target() {
  rm -rf "$1/work" "$1/repo" && mkdir -p "$1/work" && svnadmin create "$1/repo" ||
    fail "cannot prepare $1"
}

# timing_wrappers FOLDER LOG: ss and svn in FOLDER that run the real clients
# and append "start end status kind" (seconds) per command to LOG.
timing_wrappers() {
  local folder=$1 log=$2
  mkdir -p "$folder"
  cat >"$folder/ss" <<EOF
#!/bin/bash
s=\$EPOCHREALTIME
"$SS" "\$@"
rc=\$?
printf '%s %s %s %s\n' "\$s" "\$EPOCHREALTIME" "\$rc" "\${1:-none}" >>"$log"
exit \$rc
EOF
  cat >"$folder/svn" <<EOF
#!/bin/bash
s=\$EPOCHREALTIME
"$(command -v svn)" "\$@"
rc=\$?
e=\$EPOCHREALTIME
case "\${1:-}/\${2:-}/\${3:-}" in
  add/*) k=add ;;
  commit/*) k=commit ;;
  */checkout/*) k=checkout ;;
  */*/import) k=import ;;
  *) k=other ;;
esac
printf '%s %s %s %s\n' "\$s" "\$e" "\$rc" "\$k" >>"$log"
exit \$rc
EOF
  chmod +x "$folder/ss" "$folder/svn"
}

# Microseconds since the epoch, from bash's own clock (no process started).
now_us() {
  local t=$EPOCHREALTIME
  printf '%s\n' "${t/./}"
}

# median < numbers: the median of one number a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The machine, as a Markdown table.
machine_table() {
  local cpu mem os
  cpu=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  mem=$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
  os=$(. /etc/os-release && printf '%s' "$PRETTY_NAME")
  echo "| machine | |"
  echo "|---|---|"
  echo "| CPUs (nproc) | $(nproc) |"
  echo "| CPU model | ${cpu:-unknown} |"
  echo "| memory | $mem |"
  echo "| OS | $os, kernel $(uname -r) |"
  echo "| svn | $(svn --version --quiet) |"
  echo "| compiler | $(g++ --version | head -n 1) |"
  echo "| file system of $BENCH_DIR | $(df -T "$BENCH_DIR" | awk 'NR == 2 { print $2 }') |"
}

# One line that says when, on what code and on what machine a table was made.
provenance() {
  local commit dirty=""
  commit=$(git -C "$SOURCE_ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)
  git -C "$SOURCE_ROOT" diff --quiet HEAD -- src tools/ss 2>/dev/null || dirty=" with uncommitted changes"
  printf 'Measured %s on commit %s%s; %s CPUs (%s), %s, svn %s.\n' "$(date -u '+%Y-%m-%d %H:%M UTC')" \
    "$commit" "$dirty" "$(nproc)" \
    "$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo)" \
    "$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)" \
    "$(svn --version --quiet)"
}
