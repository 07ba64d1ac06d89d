# TARGET=load into svnserve on 127.0.0.1 through svnrdump: with a hook that
# allows the changes (svnrdump's lock included) the interleaved project gets
# exactly the revisions a file:// load makes and verifies clean; a hook that
# refuses any of them stops the run before anything is written.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

new_db "$T/db"
ss_admin "$T/db" generate '$/G' --files 12 --versions 1-6 --order time --seed 7 >/dev/null
svnadmin create "$T/local"
mkdir "$T/svnroot"
hook() {
  svnadmin create "$T/svnroot/$1"
  printf '#!/bin/sh\ncase "$4" in %s) exit 0 ;; esac\necho "no $4" >&2\nexit 1\n' "$2" \
    >"$T/svnroot/$1/hooks/pre-revprop-change"
  chmod +x "$T/svnroot/$1/hooks/pre-revprop-change"
}
hook open 'svn:author|svn:date|svn:log|svn:rdump-lock'
hook again 'svn:author|svn:date|svn:log|svn:rdump-lock'
hook signed 'svn:author|svn:date|svn:log|svn:rdump-lock'
hook nolock 'svn:author|svn:date|svn:log'
svnadmin create "$T/svnroot/closed"
start_svnserve "$T/svnroot" 'jo = s3 cret'

# load NAME URL [KEY=VALUE...]: TARGET=load of the project into URL; the keys
# given come first, so they win.
load() {
  local name=$1 url=$2
  shift 2
  mkdir -p "$T/work-$name"
  write_ini "$T/$name.ini" "$@" 'ORDER=time' 'TARGET=load' 'SVNUSER=jo' 'SVNPASSWORD=s3 cret' \
    'DEBUG=1' "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/G' 'SVNWIN32=/usr/bin' \
    "SVNURL=$url" 'SVNPROJ=$/G' "WORKDIR=$T/work-$name"
  run_tessark "$T/$name.ini"
}

for name in closed nolock; do
  load "$name" "svn://127.0.0.1:$SVN_PORT/$name"
  expect_eq "exit status into $name" 1 "$STATUS"
  expect_output "The repository svn://127.0.0.1:$SVN_PORT/$name refuses changes of revision properties: its pre-revprop-change hook must allow svn:author, svn:date and svn:rdump-lock (see the README); nothing was written"
  expect_eq "youngest revision of $name" 0 "$(svnlook youngest "$T/svnroot/$name")"
  expect_eq "revision properties of $name" "svn:date" \
    "$(svnlook proplist --revprop -r 0 "$T/svnroot/$name" | tr -d ' ')"
done

load open "svn://127.0.0.1:$SVN_PORT/open"
expect_eq "exit status through svnrdump" 0 "$STATUS"
expect_output "Running [/usr/bin/svnrdump load --quiet --file \"$T/work-open/LoadBatch.dump\" --non-interactive --username \"jo\" --password ******** \"svn://127.0.0.1:$SVN_PORT/open\"]"
expect_no_output "s3 cret"
expect_eq "revision properties of revision 0" "svn:date" \
  "$(svnlook proplist --revprop -r 0 "$T/svnroot/open" | tr -d ' ')"
load local "file://$T/local"
expect_eq "exit status through svnadmin" 0 "$STATUS"

# revision: author | date | changed paths | message
describe() {
  local repo=$1 r
  for r in $(seq 1 "$(svnlook youngest "$repo")"); do
    printf 'r%s %s | %s | %s | %s\n' "$r" "$(svnlook author -r "$r" "$repo")" \
      "$(svnlook propget --revprop -r "$r" "$repo" svn:date)" \
      "$(svnlook changed -r "$r" "$repo" | paste -sd' ')" "$(svnlook log -r "$r" "$repo" | paste -sd'/')"
    svnlook changed -r "$r" "$repo" | while read -r action path; do
      [[ $path == */ ]] || printf '  %s %s\n' "$path" "$(svnlook cat -r "$r" "$repo" "$path" | md5sum)"
    done
  done
  svnlook tree --full-paths "$repo" | grep -v '/$' | while read -r path; do
    printf '%s: %s\n' "$path" "$(svnlook proplist -v "$repo" "$path" | tail -n +2 | paste -sd' ')"
  done
}
describe "$T/local" >"$T/local.txt"
describe "$T/svnroot/open" >"$T/open.txt"
diff "$T/local.txt" "$T/open.txt" >&2 || fail "svnrdump made other revisions than svnadmin"
[[ $(wc -l <"$T/open.txt") -gt 40 ]] || fail "too few revisions: $(cat "$T/open.txt")"
run_verify "$T/open.ini"
expect_eq "verifier" 0 "$VERIFY_STATUS"

# A killed svnrdump leaves its lock on revision 0 (here set the way it sets
# it, then the run killed): the resumed run removes it and loads.
mkdir "$T/bin"
for tool in svn svnadmin; do ln -s "$(command -v "$tool")" "$T/bin/$tool"; done
cat >"$T/bin/svnrdump" <<WRAPPER
#!/usr/bin/env bash
if [[ ! -e "$T/killed-once" ]]; then
  touch "$T/killed-once"
  printf 'host:a-uuid' >"$T/lock.txt"
  svnadmin setrevprop "$T/svnroot/again" -r 0 svn:rdump-lock "$T/lock.txt"
  kill -KILL "\$PPID"
  exit 1
fi
exec "$(command -v svnrdump)" "\$@"
WRAPPER
chmod +x "$T/bin/svnrdump"
load again "svn://127.0.0.1:$SVN_PORT/again" "SVNWIN32=$T/bin"
expect_eq "exit status of the killed load" 137 "$STATUS"
load again "svn://127.0.0.1:$SVN_PORT/again" "SVNWIN32=$T/bin" 'RESUME=1'
expect_eq "exit status of the resumed load" 0 "$STATUS"
expect_output "Removing the lock svn:rdump-lock that the interrupted load left on svn://127.0.0.1:$SVN_PORT/again"
expect_output "Resumed at step 1 of "
describe "$T/svnroot/again" >"$T/again.txt"
diff "$T/local.txt" "$T/again.txt" >&2 || fail "the resumed load made other revisions"
expect_eq "revision properties of revision 0 after the resumed load" "svn:date" \
  "$(svnlook proplist --revprop -r 0 "$T/svnroot/again" | tr -d ' ')"

# svnrdump sets a revision's author and date after the revision: a load
# killed in between leaves SVNUSER and the time of the run on it. Here the
# whole batch lands, the last revision is left so, and the run is killed
# before it journals anything: the resumed run takes every revision over
# and gives each its author and date again.
cat >"$T/bin/svnrdump" <<WRAPPER
#!/usr/bin/env bash
if [[ ! -e "$T/killed-twice" ]]; then
  touch "$T/killed-twice"
  "$(command -v svnrdump)" "\$@" || exit \$?
  youngest=\$(svnlook youngest "$T/svnroot/signed")
  printf 'jo' >"$T/author.txt"
  printf '2026-12-25T00:00:00.000000Z' >"$T/date.txt"
  svnadmin setrevprop "$T/svnroot/signed" -r "\$youngest" svn:author "$T/author.txt"
  svnadmin setrevprop "$T/svnroot/signed" -r "\$youngest" svn:date "$T/date.txt"
  kill -KILL "\$PPID"
  exit 1
fi
exec "$(command -v svnrdump)" "\$@"
WRAPPER
load signed "svn://127.0.0.1:$SVN_PORT/signed" "SVNWIN32=$T/bin"
expect_eq "exit status of the load killed before its properties" 137 "$STATUS"
load signed "svn://127.0.0.1:$SVN_PORT/signed" "SVNWIN32=$T/bin" 'RESUME=1'
expect_eq "exit status of the load resumed after its properties" 0 "$STATUS"
describe "$T/svnroot/signed" >"$T/signed.txt"
diff "$T/local.txt" "$T/signed.txt" >&2 || fail "the revisions taken over keep the wrong author or date"
run_verify "$T/signed.ini"
expect_eq "verifier after the revisions taken over" 0 "$VERIFY_STATUS"
