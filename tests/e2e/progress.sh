# The status line, on a pseudo-terminal: it appears, it never leaves a
# trace in the text (erased before every line, gone at the end), the
# children's output reads as without it, and the migration is the same.
# With standard error a pipe, or PROGRESS=0, nothing is drawn.
source "$(dirname "$0")/lib.sh" "$@"
PTY_RUN="$(dirname "$0")/pty_run.py"
command -v python3 >/dev/null || fail "python3 is not installed"

# The run's times differ from one run to the next.
masked() {
  sed -e 's/^Start time: .*/Start time: T/' -e 's/^End time: .*/End time: T/' "$1"
}

# fresh: an empty repository and work folder for the next run.
fresh() {
  rm -rf "$T/repo" "$T/work"
  svnadmin create "$T/repo"
  mkdir -p "$T/work"
}

# on_terminal COLUMNS NAME: runs the migration on a terminal of COLUMNS,
# into $T/NAME.raw (the bytes) and $T/NAME.screen (what the terminal shows).
on_terminal() {
  STATUS=0
  python3 "$PTY_RUN" run "$1" "$T/$2.raw" -- "$TESSARK" "$T/config.ini" || STATUS=$?
  python3 "$PTY_RUN" screen "$1" "$T/$2.raw" >"$T/$2.screen" 2>"$T/$2.redrawn"
}

small_project
# Chatty clients: every svn command prints a warning, and those whose
# output is not read print a line more.
mkdir -p "$T/bin"
cat >"$T/bin/svn" <<'WRAPPER'
#!/usr/bin/env bash
for arg; do
  case $arg in add | commit | import | checkout) echo "svn $arg says hello"; break ;; esac
done
echo "svn $1 warns" >&2
exec svn "$@"
WRAPPER
chmod +x "$T/bin/svn"

for order in file time; do
  small_ini "ORDER=$order" "SVNWIN32=$T/bin"
  [[ $order == time ]] && ln -sf "$(command -v svnadmin)" "$T/bin/svnadmin"
  # Standard error a pipe: no status line, the text as it always was.
  fresh
  run_tessark "$T/config.ini"
  expect_eq "$order order, pipe: exit status" 0 "$STATUS"
  if grep -q $'\r' "$T/out.txt"; then fail "$order order: a pipe got a carriage return"; fi
  expect_no_output " elapsed  ~"
  masked "$T/out.txt" >"$T/plain.txt"
  check_migrated "$T/db" '$/P' "file://$T/repo/P"

  fresh
  on_terminal 100 "$order"
  expect_eq "$order order, terminal: exit status" 0 "$STATUS"
  unit=files total=3
  [[ $order == time ]] && unit=versions total=6
  grep -aqE "[0-9]/$total $unit  [0-9]+%  0:00:[0-9]{2} elapsed  ~[0-9?]:[0-9?]{2}:[0-9?]{2} left" \
    "$T/$order.raw" || fail "$order order: no status line in $T/$order.raw"
  [[ $(cat "$T/$order.redrawn") -ge 2 ]] || fail "$order order: the status line was never erased"
  masked "$T/$order.screen" >"$T/$order.masked"
  diff -u "$T/plain.txt" "$T/$order.masked" || fail "$order order: the terminal shows other text"
  check_migrated "$T/db" '$/P' "file://$T/repo/P"
done
grep -aq "/3 histories" "$T/time.raw" || fail "time order: no status line while reading histories"

# A narrow terminal: the line is cut, never wrapped.
fresh
small_ini "SVNWIN32=$T/bin"
on_terminal 30 narrow
expect_eq "narrow terminal: exit status" 0 "$STATUS"
grep -aqE $'\r0/3 files  0%  0:00:0[0-9] elapse\r' "$T/narrow.raw" || fail "the narrow line is not cut"

# PROGRESS=0 on a terminal: nothing drawn.
fresh
small_ini 'PROGRESS=0' "SVNWIN32=$T/bin"
on_terminal 100 off
expect_eq "PROGRESS=0: exit status" 0 "$STATUS"
if grep -aq " elapsed  ~" "$T/off.raw"; then fail "PROGRESS=0 drew a status line"; fi
expect_eq "PROGRESS=0: lines overwritten" 0 "$(cat "$T/off.redrawn")"
