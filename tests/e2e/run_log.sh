# The run log: every run appends its heading (start time, settings, no
# password) and its whole output, the clients' lines included, to
# WORKDIR/Tessark.log; a dry run to its own folder's; a log that cannot be
# written costs one line and nothing else.
source "$(dirname "$0")/lib.sh" "$@"

# log_after_heading LOG N: the log without the heading of its Nth run and
# what came before it.
log_after_heading() {
  awk -v n="$2" '
    /^##### Run started / { runs++; heading = 1; next }
    runs == n && heading && /^[A-Za-z0-9_ ]+=/ { next }
    runs == n { heading = 0; print }' "$1"
}

small_project
# Chatty clients, on both streams.
mkdir -p "$T/bin"
cat >"$T/bin/svn" <<'WRAPPER'
#!/usr/bin/env bash
echo "svn $1 says hello"
echo "svn $1 warns" >&2
exec svn "$@"
WRAPPER
chmod +x "$T/bin/svn"
small_ini "SVNWIN32=$T/bin" 'SVNUSER=migration' 'SVNPASSWORD=pass word' 'Debug=1'
run_tessark "$T/config.ini"
expect_eq "exit status" 0 "$STATUS"
check_migrated "$T/db" '$/P' "file://$T/repo/P"
LOG=$T/work/Tessark.log
[[ -f $LOG ]] || fail "no log in $T/work"
head -n 1 "$LOG" | grep -qE "^##### Run started .+, settings from $T/config.ini$" ||
  fail "the log's first line: $(head -n 1 "$LOG")"
# The keys as the file spells them, in its order, the first of a repeated
# one (SVNWIN32) alone, the password masked.
expect_eq "the settings in the heading" "SVNWIN32=$T/bin
SVNUSER=migration
SVNPASSWORD=********
Debug=1
VSSWIN32=$(dirname "$SS")
VSSDIR=$T/db
VSSPROJ=\$/P
SVNURL=file://$T/repo
SVNPROJ=\$/P
WORKDIR=$T/work" "$(sed -n '2,11p' "$LOG")"
if grep -q "pass word" "$LOG"; then fail "the log holds the password"; fi
# Then exactly what the console got, the clients' lines where they came.
grep -q '^svn commit warns$' "$T/out.txt" || fail "the clients' errors did not reach the console"
log_after_heading "$LOG" 1 >"$T/logged.txt"
diff -u "$T/out.txt" "$T/logged.txt" || fail "the log differs from the console"

# A later run appends, after a blank line.
cp "$T/out.txt" "$T/first.txt"
rm -rf "$T/repo" && svnadmin create "$T/repo"
run_tessark "$T/config.ini"
expect_eq "second run: exit status" 0 "$STATUS"
expect_eq "runs in the log" 2 "$(grep -c '^##### Run started ' "$LOG")"
log_after_heading "$LOG" 1 | head -c "$(stat -c %s "$T/first.txt")" | cmp -s - "$T/first.txt" ||
  fail "the second run changed the first one's part"
expect_eq "the line before the second heading" "" \
  "$(grep -B1 '^##### Run started ' "$LOG" | sed -n 3p)"
log_after_heading "$LOG" 2 | diff -u "$T/out.txt" - || fail "the second run's part differs"

# A dry run keeps its log in its own folder, beside the real one's.
small_ini 'DRYRUN=1'
run_tessark "$T/config.ini"
expect_eq "dry run: exit status" 0 "$STATUS"
expect_eq "runs in the real log" 2 "$(grep -c '^##### Run started ' "$LOG")"
DRY_LOG=$T/work/_dryrun/Tessark.log
[[ -f $DRY_LOG ]] || fail "no log in the dry run's folder"
grep -q '^DRYRUN=1$' "$DRY_LOG" || fail "the dry run's heading lacks its settings"
# The closing question has no line end on the console; the log ends it.
printf '\n' | cat "$T/out.txt" - | diff -u - <(log_after_heading "$DRY_LOG" 1) ||
  fail "the dry run's log differs from its console"

# A log that cannot be written: one line, and the run as ever.
rm -rf "$T/repo" "$T/work" && svnadmin create "$T/repo"
small_ini
mkdir -p "$T/work/Tessark.log"
run_tessark "$T/config.ini"
expect_eq "unwritable log: exit status" 0 "$STATUS"
expect_eq "unwritable log: the first line" \
  "The log $T/work/Tessark.log cannot be written; the run goes on without it" \
  "$(head -n 1 "$T/out.txt")"
check_migrated "$T/db" '$/P' "file://$T/repo/P"

# What was not migrated: the summary ends with a list, each with its
# reason, after the lines that name them as before; the log has the same.
# The default order: a get that fails, a history cut short.
rm -rf "$T/repo" "$T/work" && svnadmin create "$T/repo"
small_ini
SS_FAULTS='GET:$/P/a.txt@2=fail;HISTORY:$/P/b.txt=truncate' run_tessark "$T/config.ini"
expect_eq "default order, not migrated: exit status" 1 "$STATUS"
expect_output "History of \$/P/b.txt lacks versions 1"
expect_eq "default order: the summary's end" "File Revisions Migrated: 5
Not migrated:
  get failed: \$/P/a.txt version 2
  history cut short: \$/P/b.txt versions 1" \
  "$(sed -n '/^File Revisions Migrated: /,/^$/p' "$T/out.txt" | sed '/^$/d')"
grep -qF '  get failed: $/P/a.txt version 2' "$T/work/Tessark.log" || fail "the list is not in the log"

# In time order with the tree as it was and the labels as tags: a get that
# fails, a file deleted in SourceSafe, a label from before its project was
# there.
new_db "$T/db2"
ss_admin "$T/db2" mkproj '$/P' --date 2003-12-31T10:00
add_versions "$T/db2" '$/P/a.txt' 'a one' 'a two'
add_versions "$T/db2" '$/P/old.txt' 'old one'
ss_admin "$T/db2" delete '$/P/old.txt' --date 2004-01-05T10:00
ss_admin "$T/db2" mkproj '$/P/S' --date 2004-01-06T10:00
ss_admin "$T/db2" label '$/P/S' early --date 2004-01-01T09:00
rm -rf "$T/repo" "$T/work" && svnadmin create "$T/repo"
small_ini 'ORDER=time' 'TREE=history' "VSSDIR=$T/db2" 'SVNPROJ=$/P/trunk' 'TAGS=$/P/tags'
SS_FAULTS='GET:$/P/a.txt@2=fail' run_tessark "$T/config.ini"
expect_eq "time order, not migrated: exit status" 1 "$STATUS"
expect_output '$/P/old.txt was deleted in SourceSafe; the client cannot read its versions'
expect_eq "time order: the summary's end" "Changesets committed: 2
Not migrated:
  deleted in SourceSafe, the client cannot read it: \$/P/old.txt
  label that made no tag: \"early\"
  get failed: \$/P/a.txt version 2" \
  "$(sed -n '/^Changesets committed: /,/^$/p' "$T/out.txt" | sed '/^$/d')"
sed -n '/^Not migrated:$/,/^$/p' "$T/out.txt" >"$T/list.txt"
expect_eq "the list in the log" "$(cat "$T/list.txt")" \
  "$(sed -n '/^Not migrated:$/,/^$/p' "$T/work/Tessark.log")"

# A resumed run lists the gets that failed before the interruption too.
kill_wrappers "$T/kill"
rm -rf "$T/repo" "$T/work" && svnadmin create "$T/repo"
small_ini 'ORDER=time' "VSSWIN32=$T/kill" "SVNWIN32=$T/kill"
SS_FAULTS='GET:$/P/a.txt@1=fail' run_killed "$T/config.ini" "svn 2 after commit"
small_ini 'ORDER=time' "VSSWIN32=$T/kill" "SVNWIN32=$T/kill" 'RESUME=1'
run_tessark "$T/config.ini"
expect_eq "resumed: exit status" 1 "$STATUS"
expect_eq "resumed: the summary's end" "Resumed at step 4 of 6
Not migrated:
  get failed: \$/P/a.txt version 1" \
  "$(sed -n '/^Resumed at /,/^$/p' "$T/out.txt" | sed '/^$/d')"

# Ctrl-C on a terminal, while a get runs: one line says how far the run
# got and that RESUME=1 continues it, on the screen and in the log, and
# the run ends with status 1 at once; RESUME=1 then lands every version once.
PTY_RUN="$(dirname "$0")/pty_run.py"
rm -rf "$T/repo" "$T/work" && svnadmin create "$T/repo"
small_ini 'ORDER=time'
ln -sf "$(command -v svnadmin)" "$T/bin/svnadmin"
STATUS=0
SS_DELAY_MS=400 python3 "$PTY_RUN" run 100 "$T/ctrl-c.raw" --interrupt-at 'Changeset 3 of 6' -- \
  "$TESSARK" "$T/config.ini" || STATUS=$?
expect_eq "Ctrl-C: exit status" 1 "$STATUS"
python3 "$PTY_RUN" screen 100 "$T/ctrl-c.raw" >"$T/ctrl-c.screen" 2>/dev/null
# The terminal itself echoes the key as "^C".
expect_eq "Ctrl-C: the last line on the screen" \
  "Interrupted at 2 of 6 versions: RESUME=1 continues the run" \
  "$(tail -n 1 "$T/ctrl-c.screen" | sed 's/^^C//')"
expect_eq "Ctrl-C: the screen's lines before it" "Changeset 3 of 6" \
  "$(tail -n 2 "$T/ctrl-c.screen" | head -n 1)"
expect_eq "Ctrl-C: the log's last line" \
  "Interrupted at 2 of 6 versions: RESUME=1 continues the run" "$(tail -n 1 "$T/work/Tessark.log")"
if pgrep -f -- "-GL$T/work/_migrate" >/dev/null; then fail "a get outlived the interrupted run"; fi
small_ini 'ORDER=time' 'RESUME=1'
run_tessark "$T/config.ini"
expect_eq "resumed after Ctrl-C: exit status" 0 "$STATUS"
expect_output "##### Resuming: 2 of 6 changesets had landed"
expect_each_version_once "$T/db" '$/P' "file://$T/repo/P" /P
