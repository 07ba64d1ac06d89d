# Shared set-up of the end-to-end tests: each test sources this file and is
# run by CTest as  bash TEST.sh TESSARK SS VERIFY.
#
# Every test works in a temporary folder of its own, which is removed when
# the test passes and kept (and named) when it fails. Tessark runs as a user
# runs it: the built binary, an INI file, standard input at its end, and no
# controlling terminal, so that no client can prompt for anything.
set -Eeuo pipefail
trap 'echo "FAIL: line $LINENO: [$BASH_COMMAND] exited with status $?" >&2' ERR

TESSARK=$1
SS=$2
VERIFY=$3
for tool in svn svnadmin svnserve svnlook setsid; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

T=$(mktemp -d "${TMPDIR:-/tmp}/tessark-e2e-$(basename "$0" .sh).XXXXXX")
SVNSERVE_PID=
finish() {
  local status=$?
  if [[ -n $SVNSERVE_PID ]]; then
    kill "$SVNSERVE_PID" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$SVNSERVE_PID" 2>/dev/null || break; sleep 0.1; done
  fi
  if [[ $status -eq 0 ]]; then
    rm -rf "$T"
  else
    echo "FAILED; the test folder is kept: $T" >&2
  fi
}
trap finish EXIT

# A clean environment: no cached Subversion credentials or configuration, a
# UTF-8 locale for the names with non-ASCII letters, no faults switched on.
export HOME=$T/home LC_ALL=C.UTF-8
unset SS_FAULTS SSDIR LANG LANGUAGE
mkdir -p "$HOME"
cd "$T"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
  [[ "$2" == "$3" ]] || fail "$1: expected [$2], got [$3]"
}

# expect_output TEXT: the last run printed TEXT (a fixed string).
expect_output() {
  grep -qF -- "$1" "$T/out.txt" || fail "the output lacks [$1]; see $T/out.txt"
}

# expect_no_output TEXT
expect_no_output() {
  if grep -qF -- "$1" "$T/out.txt"; then fail "the output holds [$1]; see $T/out.txt"; fi
}

# ss_admin DB ARGS...: the stand-in's own commands on the database DB.
ss_admin() {
  local db=$1
  shift
  SSDIR=$db "$SS" admin "$@"
}

# new_db DB: an empty stand-in database.
new_db() {
  mkdir -p "$1"
  ss_admin "$1" create-db
}

# add_versions DB FILE COMMENT...: the file with one version per comment
# (the first is added, the others checked in), each with its own content;
# its project is created when missing.
add_versions() {
  local db=$1 file=$2 n=0 command
  shift 2
  ss_admin "$db" mkproj "${file%/*}" 2>/dev/null || true
  for comment in "$@"; do
    n=$((n + 1))
    printf 'version %d of %s\r\n' "$n" "$file" >"$T/content.tmp"
    command=checkin
    [[ $n -eq 1 ]] && command=add
    ss_admin "$db" "$command" "$file" "$T/content.tmp" --comment "$comment" \
      --date "$(printf '2004-01-%02dT10:00' "$n")"
  done
}

# expected_message ESCAPED N: the message of version N whose comment
# "ss admin versions" prints as ESCAPED. The history report carries the
# comment as "Comment: " and its first line, then its further lines; the
# reader keeps the blank after the colon and joins the lines with one
# blank, and blank lines vanish.
expected_message() {
  local escaped=$1 n=$2 text line message= first=1
  if [[ -n $escaped ]]; then
    printf -v text '%b' "$escaped"
    while IFS= read -r line; do
      if ((first)); then
        message=" $line"
        first=0
      elif [[ -n $line ]]; then
        message+=" $line"
      fi
    done <<<"$text"
  fi
  printf '%s (vss %d)' "$message" "$n"
}

# check_migrated DB PROJECT URL: every directory of PROJECT stands below
# URL, and every file has one revision per version, in ascending order,
# with the expected message and the version's bytes. $SS_LOGIN is the -Y
# option the database needs, if any.
check_migrated() {
  local db=$1 project=$2 url=$3 dirs expected_dirs file rel revs versions i
  expected_dirs=$(SSDIR=$db "$SS" DIR "$project" -I- -R ${SS_LOGIN:+"$SS_LOGIN"} | tr -d '\r' | awk -v root="$project/" '
    /^\$.*:$/ && index($0, root) == 1 { print substr($0, length(root) + 1, length($0) - length(root) - 1) "/" }' |
    sort)
  dirs=$(svn ls -R "$url" | grep '/$' | sort || true)
  expect_eq "directories below $url" "$expected_dirs" "$dirs"
  CHECKED_VERSIONS=0
  while IFS= read -r file; do
    rel=${file#"$project"/}
    mapfile -t revs < <(svn log -q "$url/$rel" | sed -n 's/^r\([0-9]*\) .*/\1/p' | sort -n)
    mapfile -t versions < <(ss_admin "$db" versions "$file" | tr -d '\r')
    expect_eq "revisions of $file" "${#versions[@]}" "${#revs[@]}"
    for i in "${!versions[@]}"; do
      local n comment message
      n=$(cut -f1 <<<"${versions[$i]}")
      comment=$(cut -f4- <<<"${versions[$i]}")
      message=$(svn propget --revprop -r "${revs[$i]}" svn:log --no-newline "$url")
      expect_eq "message of $file version $n" "$(expected_message "$comment" "$n")" "$message"
      ss_admin "$db" cat "$file" "$n" >"$T/expected.bin"
      svn cat "$url/$rel@${revs[$i]}" >"$T/actual.bin"
      cmp -s "$T/expected.bin" "$T/actual.bin" || fail "content of $file version $n differs at r${revs[$i]}"
      CHECKED_VERSIONS=$((CHECKED_VERSIONS + 1))
    done
  done < <(project_files "$db" "$project")
}

# project_files DB PROJECT: the project path of every file below PROJECT.
project_files() {
  SSDIR=$1 "$SS" DIR "$2" -I- -R ${SS_LOGIN:+"$SS_LOGIN"} | tr -d '\r' | awk -v root="$2" '
    /^\$.*:$/ { project = substr($0, 1, length($0) - 1); next }
    /^\$/ || /^$/ || /^No items found/ || / item\(s\)$/ { next }
    { print project "/" $0 }'
}

# write_ini FILE KEY=VALUE...: the [Settings] section with these keys.
write_ini() {
  local file=$1
  shift
  {
    printf '[Settings]\r\n'
    for pair in "$@"; do printf '%s\r\n' "$pair"; done
  } >"$file"
}

# run_tessark INI: runs the migration; its exit status goes to $STATUS and
# everything it printed (the clients' output included) to $T/out.txt.
run_tessark() {
  STATUS=0
  setsid -w "$TESSARK" "$1" </dev/null >"$T/out.txt" 2>&1 || STATUS=$?
}

# run_verify INI: the verifier on the same configuration, into $T/verify.txt.
run_verify() {
  VERIFY_STATUS=0
  env -u SS_FAULTS setsid -w "$VERIFY" "$1" </dev/null >"$T/verify.txt" 2>&1 || VERIFY_STATUS=$?
}

# summary_value LABEL: the number after "LABEL: " in the summary.
summary_value() {
  sed -n "s/^$1: //p" "$T/out.txt"
}

# start_svnserve ROOT PASSWD-LINE...: an svnserve for the repositories below
# ROOT on 127.0.0.1 and a free port, with the given "user = password" lines
# and no anonymous access. Sets $SVN_PORT; finish() stops it.
start_svnserve() {
  local root=$1
  shift
  mkdir -p "$root/conf"
  printf '[general]\nanon-access = none\nauth-access = write\npassword-db = passwd\nrealm = tessark-e2e\n' \
    >"$root/conf/svnserve.conf"
  { printf '[users]\n'; printf '%s\n' "$@"; } >"$root/conf/passwd"
  for _ in $(seq 30); do
    SVN_PORT=$((20000 + RANDOM % 40000))
    rm -f "$T/svnserve.pid"
    if svnserve -d --listen-host 127.0.0.1 --listen-port "$SVN_PORT" -r "$root" \
      --config-file "$root/conf/svnserve.conf" --pid-file "$T/svnserve.pid" 2>"$T/svnserve.err"; then
      for _ in $(seq 50); do [[ -s $T/svnserve.pid ]] && break; sleep 0.1; done
      SVNSERVE_PID=$(cat "$T/svnserve.pid")
      return 0
    fi
  done
  fail "svnserve did not start: $(cat "$T/svnserve.err")"
}

# tool_wrappers DIR LOG: DIR/ss and DIR/svn, which append each call (its
# current directory and arguments) to LOG and then run the real client.
tool_wrappers() {
  local dir=$1 log=$2
  mkdir -p "$dir"
  for pair in "ss:$SS" "svn:$(command -v svn)"; do
    cat >"$dir/${pair%%:*}" <<WRAPPER
#!/usr/bin/env bash
{ printf 'CALL %s\n' "\$PWD"; for a in "\$@"; do printf 'ARG %s\n' "\$a"; done; } >>'$log'
exec '${pair#*:}' "\$@"
WRAPPER
    chmod +x "$dir/${pair%%:*}"
  done
}

# small_project: $/P with a.txt (3 versions), b.txt (2) and c.txt (1) in
# $T/db, and an empty repository $T/repo.
small_project() {
  new_db "$T/db"
  add_versions "$T/db" '$/P/a.txt' 'a one' 'a two' 'a three'
  add_versions "$T/db" '$/P/b.txt' 'b one' 'b two'
  add_versions "$T/db" '$/P/c.txt' 'c one'
  svnadmin create "$T/repo"
}

# small_ini [KEY=VALUE...]: $T/config.ini migrating $T/db's $/P into
# $T/repo through $T/work; the keys given come first, so they win.
small_ini() {
  mkdir -p "$T/work"
  write_ini "$T/config.ini" "$@" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/P' \
    'SVNWIN32=/usr/bin' "SVNURL=file://$T/repo" 'SVNPROJ=$/P' "WORKDIR=$T/work"
}

# kill_wrappers DIR: DIR/ss, DIR/svn and DIR/svnadmin run the real clients,
# except the call that $TESSARK_KILL_AT names, "TOOL N WHEN WORD": the Nth
# call of TOOL whose arguments hold WORD (such as "svn 2 after commit")
# kills Tessark with SIGKILL, before the real client runs or after it ended.
kill_wrappers() {
  local dir=$1 pair
  mkdir -p "$dir"
  for pair in "ss:$SS" "svn:$(command -v svn)" "svnadmin:$(command -v svnadmin)"; do
    cat >"$dir/${pair%%:*}" <<WRAPPER
#!/usr/bin/env bash
if [[ -n \${TESSARK_KILL_AT-} ]]; then
  read -r tool nth when word <<<"\$TESSARK_KILL_AT"
  if [[ \$tool == ${pair%%:*} && " \$* " == *" \$word "* ]]; then
    count=\$(( \$(cat "\$TESSARK_KILL_AT_COUNT" 2>/dev/null || echo 0) + 1 ))
    echo "\$count" >"\$TESSARK_KILL_AT_COUNT"
    if [[ \$count -eq \$nth ]]; then
      echo "\$\$" >"\$TESSARK_KILL_AT_COUNT.pid"
      [[ \$when == before ]] && { kill -KILL "\$PPID"; sleep 30; exit 1; }
      status=0
      '${pair#*:}' "\$@" || status=\$?
      kill -KILL "\$PPID"
      exit "\$status"
    fi
  fi
fi
exec '${pair#*:}' "\$@"
WRAPPER
    chmod +x "$dir/${pair%%:*}"
  done
}

# partly_loading DIR: DIR/svnadmin (made by kill_wrappers) loads only the
# first $TESSARK_PARTLY revisions of a batch when that is set, then kills
# Tessark, as if it had been killed in the middle of the load.
partly_loading() {
  mv "$1/svnadmin" "$1/svnadmin-killing"
  cat >"$1/svnadmin" <<WRAPPER
#!/usr/bin/env bash
if [[ -n \${TESSARK_PARTLY-} && \$1 == load ]]; then
  $(command -v svnadmin) load --quiet -r "1:\$TESSARK_PARTLY" --file "\$4" "\$5"
  echo "\$\$" >"$T/kill.count.pid"
  kill -KILL "\$PPID"
  exit 1
fi
exec "$1/svnadmin-killing" "\$@"
WRAPPER
  chmod +x "$1/svnadmin"
}

# run_killed INI "TOOL N WHEN WORD": runs Tessark until the named call kills
# it (exit status 137), and checks that the client that killed it did not
# outlive it.
run_killed() {
  local pid
  rm -f "$T/kill.count" "$T/kill.count.pid"
  TESSARK_KILL_AT=$2 TESSARK_KILL_AT_COUNT=$T/kill.count run_tessark "$1"
  expect_eq "status of the run killed at [$2]" 137 "$STATUS"
  pid=$(cat "$T/kill.count.pid")
  # Gone, or a zombie that nobody has reaped yet.
  for _ in $(seq 50); do
    grep -qv '^[0-9]* (.*) Z' "/proc/$pid/stat" 2>/dev/null || return 0
    sleep 0.1
  done
  fail "the client that killed the run at [$2] outlived it (pid $pid)"
}

# migrated_versions URL FOLDER: "path N" for every version that a revision
# below URL carries, by its message: "<comment> (vss N)" names the one file
# the revision changed (folders it made aside), a changeset names each
# "<path> (vss N)" on a line of its own. Paths are relative to FOLDER (such
# as /P); sorted, duplicates kept.
migrated_versions() {
  svn log -v --xml "$1" | python3 -c '
import re, sys, xml.etree.ElementTree as tree
folder = sys.argv[1] + "/"
for entry in tree.parse(sys.stdin).getroot().iter("logentry"):
    lines = (entry.findtext("msg") or "").replace("\r", "").split("\n")
    if len(lines) >= 3 and lines[1] == "":
        for line in lines[2:]:
            found = re.search(r" \(vss ([0-9]+)\)$", line)
            if found: print(line[:found.start()], found.group(1))
    elif lines and re.search(r"\(vss [0-9]+\)$", lines[-1]):
        files = [p.text for p in entry.iter("path") if p.get("kind") != "dir"]
        if files:
            print(files[-1][len(folder):], re.search(r"\(vss ([0-9]+)\)$", lines[-1]).group(1))
' "$2" | sort
}

# expected_versions DB PROJECT: "path N" for every version of every file of
# PROJECT, paths relative to it; sorted.
expected_versions() {
  local file
  while IFS= read -r file; do
    ss_admin "$1" versions "$file" | tr -d '\r' | cut -f1 | sed "s|^|${file#"$2"/} |"
  done < <(project_files "$1" "$2") | sort
}

# expect_each_version_once DB PROJECT URL FOLDER: every version of PROJECT
# is carried by exactly one revision below URL.
expect_each_version_once() {
  expect_eq "versions in Subversion" "$(expected_versions "$1" "$2")" "$(migrated_versions "$3" "$4")"
}

# expect_verified [STATUS [LAST-LINE]]: the verifier on $T/config.ini, its
# status (default 0) and, when given, the last line of its report.
expect_verified() {
  run_verify "$T/config.ini"
  expect_eq "verifier status" "${1:-0}" "$VERIFY_STATUS"
  if [[ -n ${2:-} ]]; then expect_eq "verifier summary" "$2" "$(tail -n 1 "$T/verify.txt")"; fi
}

# run_rows [ROW...]: the functions row_ROW of a table script, each in a
# folder and a home of its own (a failing row keeps both); without rows,
# those of READY_ROWS.
run_rows() {
  local rows=("$@") top=$T row
  ((${#rows[@]})) || rows=("${READY_ROWS[@]}")
  for row in "${rows[@]}"; do
    declare -F "row_$row" >/dev/null || fail "no row named $row"
    echo "== $row"
    (
      T=$top/$row
      export HOME=$T/home
      mkdir -p "$HOME"
      cd "$T"
      "row_$row"
    )
  done
}
