# HIDEPASSWORDS=1 against a password-protected svnserve and a SourceSafe
# database with a password: in both orders, into a working copy and through
# svnrdump and svnadmin loads, a killed run resumed, a dry run and the
# verifier. Wrappers around ss, svn, svnadmin and svnrdump log every call:
# its arguments, whether SSUSER and SSPWD are set, and what arrives on its
# standard input. No argument and no printed line holds a password; every
# svn and svnrdump call that takes --password-from-stdin receives exactly
# the password, without a line end.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

SVN_PW='s3 "cret\'
VSS_PW='vss secret'
new_db "$T/db"
ss_admin "$T/db" generate '$/G' --files 6 --versions 1-3 --order time --seed 3 >/dev/null
ss_admin "$T/db" adduser jo "$VSS_PW"
mkdir "$T/svnroot"
for repo in file time load; do
  svnadmin create "$T/svnroot/$repo"
  printf '#!/bin/sh\ncase "$4" in svn:author|svn:date|svn:log|svn:rdump-lock) exit 0 ;; esac\nexit 1\n' \
    >"$T/svnroot/$repo/hooks/pre-revprop-change"
  chmod +x "$T/svnroot/$repo/hooks/pre-revprop-change"
done
svnadmin create "$T/local"
start_svnserve "$T/svnroot" "jo = $SVN_PW"

# The wrappers run the kill wrappers of lib.sh (the real svnrdump), so that
# a run can be killed at a chosen call.
kill_wrappers "$T/kill"
ln -s "$(command -v svnrdump)" "$T/kill/svnrdump"
mkdir "$T/bin"
for tool in ss svn svnadmin svnrdump; do
  cat >"$T/bin/$tool" <<WRAPPER
#!/usr/bin/env bash
{
  printf 'CALL %s\n' "$tool"
  for a in "\$@"; do printf 'ARG %s\n' "\$a"; done
  printf 'SSUSER %s SSPWD %s\n' "\${SSUSER-(unset)}" "\${SSPWD+set}"
} >>"\$CALLS"
if [[ " \$* " == *" --password-from-stdin "* ]]; then
  IFS= read -r -d '' input || true
  printf 'STDIN [%s]\n' "\$input" >>"\$CALLS"
  exec '$T/kill/$tool' "\$@" < <(printf '%s' "\$input")
fi
exec '$T/kill/$tool' "\$@"
WRAPPER
  chmod +x "$T/bin/$tool"
done

# config NAME URL [KEY=VALUE...]: $T/NAME.ini, the keys given first.
config() {
  local name=$1 url=$2
  shift 2
  mkdir -p "$T/work-$name"
  write_ini "$T/$name.ini" "$@" 'HIDEPASSWORDS=1' 'DEBUG=1' "VSSWIN32=$T/bin" "VSSDIR=$T/db" \
    'VSSPROJ=$/G' 'VSSUSER=jo' "VSSPASSWORD=$VSS_PW" "SVNWIN32=$T/bin" 'SVNUSER=jo' \
    "SVNPASSWORD=$SVN_PW" "SVNURL=$url" 'SVNPROJ=$/G' "WORKDIR=$T/work-$name"
}

# check_calls LOG OUTPUT: what the clients received and what was printed.
check_calls() {
  local log=$1 output=$2
  [[ -s $log ]] || fail "no call was logged in $log"
  if grep -F -e "$SVN_PW" -e "$VSS_PW" "$output" >&2; then fail "$output shows a password"; fi
  if grep -e '^ARG -Y' -e '^ARG --password$' "$log" >&2; then fail "$log: a login on a command line"; fi
  if grep -v '^STDIN ' "$log" | grep -F -e "$SVN_PW" -e "$VSS_PW" >&2; then
    fail "$log: a password outside standard input"
  fi
  # Each call: its tool, whether it took the option, its login environment, its input.
  awk -v want="STDIN [$SVN_PW]" '
    function flush() {
      if (tool == "") return
      if (tool == "ss" && env != "SSUSER jo SSPWD set") print "ss without its login: " env
      if (option && input != want) print tool " took the option but read [" input "]"
      if (!option && input != "") print tool " read input without the option"
      if (tool == "svnrdump" && !option) print "svnrdump without the option"
    }
    /^CALL / { flush(); tool = $2; option = 0; input = ""; next }
    $0 == "ARG --password-from-stdin" { option = 1 }
    /^SSUSER / { env = $0 }
    /^STDIN / { input = $0 }
    END { flush() }' "$log" >"$log.faults"
  [[ ! -s $log.faults ]] || fail "$log: $(head -3 "$log.faults")"
}

# migrate NAME: runs $T/NAME.ini, then the verifier; both must pass.
migrate() {
  local name=$1
  CALLS=$T/calls-$name.log run_tessark "$T/$name.ini"
  expect_eq "exit status of $name" 0 "$STATUS"
  cp "$T/out.txt" "$T/out-$name.txt"
  expect_output "--password-from-stdin"
  check_calls "$T/calls-$name.log" "$T/out-$name.txt"
  CALLS=$T/verify-$name.log run_verify "$T/$name.ini"
  expect_eq "verifier of $name" 0 "$VERIFY_STATUS"
  grep -q '^ARG --password-from-stdin' "$T/verify-$name.log" || fail "the verifier sent no password"
  check_calls "$T/verify-$name.log" "$T/verify.txt"
}
export CALLS

server=svn://127.0.0.1:$SVN_PORT
config file "$server/file"
migrate file
config time "$server/time" 'ORDER=time'
migrate time
config load "$server/load" 'ORDER=time' 'TARGET=load' 'FETCHJOBS=3'
migrate load
grep -qx 'CALL svnrdump' "$T/calls-load.log" || fail "the load ran no svnrdump"
# A file:// repository ignores the password, but svn still waits for it.
config local "file://$T/local" 'ORDER=time' 'TARGET=load'
migrate local
grep -qx 'CALL svnadmin' "$T/calls-local.log" || fail "the load ran no svnadmin"

# A dry run asks SourceSafe only, with the login in the environment.
config dry "$server/file" 'DRYRUN=1'
CALLS=$T/calls-dry.log run_tessark "$T/dry.ini"
expect_eq "exit status of the dry run" 0 "$STATUS"
expect_output "##### Dry run report"
check_calls "$T/calls-dry.log" "$T/out.txt"
if grep -qx 'CALL svn' "$T/calls-dry.log"; then fail "the dry run ran svn"; fi

# Killed after its second commit, then resumed: the checks of the repository
# and the working copy get the password too.
svnadmin create "$T/svnroot/resume"
cp "$T/svnroot/time/hooks/pre-revprop-change" "$T/svnroot/resume/hooks/"
config resume "$server/resume" 'ORDER=time'
CALLS=$T/calls-killed.log run_killed "$T/resume.ini" "svn 2 after commit"
check_calls "$T/calls-killed.log" "$T/out.txt"
config resume "$server/resume" 'ORDER=time' 'RESUME=1'
migrate resume
expect_output "Resumed at step "
grep -q '^ARG log' "$T/calls-resume.log" || fail "the resumed run read no log"
