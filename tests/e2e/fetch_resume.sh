# A time-order run with gets fetched ahead, killed (SIGKILL, by a wrapper
# around the client it was running) while gets run, and resumed with
# another FETCHJOBS, with either target: the resumed run ends with status 0
# and makes the very revisions of an uninterrupted run with one job, each
# version once. No get outlives the killed run, and nothing it fetched ahead
# is left.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

new_db "$T/db"
ss_admin "$T/db" generate '$/P' --files 8 --versions 2-5 --seed 4 --order time --depth 1 >/dev/null
kill_wrappers "$T/bin"
keys=('ORDER=time' 'SVNUSER=jo' "VSSWIN32=$T/bin" "SVNWIN32=$T/bin")
revisions() { svnadmin dump --quiet -r 1:HEAD "$T/repo" | sed '/^UUID: /d' | md5sum; }

# The uninterrupted run of each target, with one job.
declare -A reference reference_dump
for target in workingcopy load; do
  rm -rf "$T/repo" "$T/work"
  svnadmin create "$T/repo"
  small_ini "${keys[@]}" 'FETCHJOBS=1' "TARGET=$target"
  run_tessark "$T/config.ini"
  expect_eq "exit status of the uninterrupted run, $target" 0 "$STATUS"
  reference[$target]=$(svn log -v "file://$T/repo")
  reference_dump[$target]=$(revisions)
done

# TARGET KILLED_WITH RESUMED_WITH DELAY "TOOL N WHEN WORD": the target, the
# first run's and the resumed run's FETCHJOBS, how long each get of the
# first run takes (ms), and the call that kills it. A get's folder names one
# get alone, however many run at once; slow gets are still running when the
# run is killed.
cases=(
  "workingcopy 8 1 2000 ss 1 before -GL$T/work/_fetch/6"  # starting a get, others running
  "workingcopy 8 3 0 svn 3 after commit"                  # a changeset landed, unjournaled
  "workingcopy 1 8 0 svn 2 before add"
  "load 8 2 2000 ss 1 before -GL$T/work/_fetch/6"
  "load 4 1 0 svnadmin 1 after load"                      # the batch landed, unjournaled
)
for case in "${cases[@]}"; do
  read -r target killed resumed delay at <<<"$case"
  rm -rf "$T/repo" "$T/work"
  svnadmin create "$T/repo"
  small_ini "${keys[@]}" "FETCHJOBS=$killed" "TARGET=$target"
  SS_DELAY_MS=$delay run_killed "$T/config.ini" "$at"
  # The gets that ran beside the one that killed it are gone too.
  for _ in $(seq 50); do
    pgrep -f -- "-GL$T/work/_fetch/" >/dev/null || break
    sleep 0.1
  done
  if pgrep -f -- "-GL$T/work/_fetch/" >/dev/null; then fail "a get outlived the run killed at [$at]"; fi
  small_ini 'RESUME=1' "${keys[@]}" "FETCHJOBS=$resumed" "TARGET=$target"
  run_tessark "$T/config.ini"
  expect_eq "exit status of the run resumed after [$at], $target" 0 "$STATUS"
  expect_output "Resumed at step "
  expect_eq "svn log after [$at], $target" "${reference[$target]}" "$(svn log -v "file://$T/repo")"
  expect_eq "revisions after [$at], $target" "${reference_dump[$target]}" "$(revisions)"
  expect_each_version_once "$T/db" '$/P' "file://$T/repo" /P
  [[ ! -e $T/work/_fetch ]] || fail "the fetch folder is left after [$at]: $(ls "$T/work/_fetch")"
done
