# The run and its work area: children never see SVN_ASP_DOT_NET_HACK, and
# one run at a time uses a WORKDIR.
source "$(dirname "$0")/lib.sh" "$@"

new_db "$T/db"
add_versions "$T/db" '$/P/_svn/a.txt' one two
add_versions "$T/db" '$/P/b.txt' one
svnadmin create "$T/repo"
mkdir "$T/work" "$T/bin"
# An svn that notes every command started with the variable in its environment.
cat >"$T/bin/svn" <<SH
#!/bin/sh
if [ -n "\${SVN_ASP_DOT_NET_HACK+set}" ]; then echo "\$*" >>"$T/hack.log"; fi
exec /usr/bin/svn "\$@"
SH
chmod +x "$T/bin/svn"
write_ini "$T/config.ini" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/P' \
  "SVNWIN32=$T/bin" "SVNURL=file://$T/repo" 'SVNPROJ=$/P' "WORKDIR=$T/work"

# With it, Subversion's administrative folders would be "_svn", the name of
# a project folder here.
SVN_ASP_DOT_NET_HACK=1 run_tessark "$T/config.ini"
expect_eq "exit status with SVN_ASP_DOT_NET_HACK" 0 "$STATUS"
[[ ! -e $T/hack.log ]] || fail "svn ran with SVN_ASP_DOT_NET_HACK: $(cat "$T/hack.log")"
check_migrated "$T/db" '$/P' "file://$T/repo/P"
expect_eq "versions checked" 3 "$CHECKED_VERSIONS"

# Two runs on one WORKDIR started together: the second refuses at once,
# naming the first, and writes nothing; the first migrates cleanly.
new_db "$T/db2"
for n in 1 2 3 4; do add_versions "$T/db2" "\$/Q/f$n.txt" one two three; done
svnadmin create "$T/repo2"
mkdir "$T/work2"
write_ini "$T/second.ini" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db2" 'VSSPROJ=$/Q' \
  'SVNWIN32=/usr/bin' "SVNURL=file://$T/repo2" 'SVNPROJ=$/Q' "WORKDIR=$T/work2" 'ORDER=time'
SS_DELAY_MS=200 setsid -w "$TESSARK" "$T/second.ini" </dev/null >"$T/first.txt" 2>&1 &
first=$!
for _ in $(seq 100); do [[ -s $T/work2/Tessark.lock ]] && break; sleep 0.05; done
holder=$(cat "$T/work2/Tessark.lock")
[[ -n $holder ]] || fail "the first run wrote no process id into Tessark.lock"
run_tessark "$T/second.ini"
expect_eq "exit status of the second run" 1 "$STATUS"
expect_eq "what the second run printed" \
  "Another run of Tessark (process $holder) is using WORKDIR $T/work2; nothing was written" \
  "$(cat "$T/out.txt")"
# A dry run locks its own folder: it runs beside a run of the same WORKDIR.
write_ini "$T/dry.ini" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db2" 'VSSPROJ=$/Q' \
  'SVNWIN32=/usr/bin' "SVNURL=file://$T/repo2" 'SVNPROJ=$/Q' "WORKDIR=$T/work2" 'DRYRUN=1'
run_tessark "$T/dry.ini"
expect_eq "exit status of a dry run beside the run" 0 "$STATUS"
[[ -s $T/work2/_dryrun/Tessark.lock ]] || fail "the dry run did not lock its folder"
kill -0 "$first" 2>/dev/null || fail "the first run ended too soon to test the lock"

FIRST_STATUS=0
wait "$first" || FIRST_STATUS=$?
expect_eq "exit status of the first run" 0 "$FIRST_STATUS"
run_verify "$T/second.ini"
expect_eq "verifier status" 0 "$VERIFY_STATUS"
expect_eq "lock file kept" "$holder" "$(cat "$T/work2/Tessark.lock")"
