# FETCHJOBS: the gets of a time-order run go several at once, ahead of the
# writer. The same interleaved project migrated with one job and with eight
# gives the same repository, revision for revision, and a get that keeps
# failing skips the same version either way.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=Europe/Berlin

new_db "$T/db"
ss_admin "$T/db" generate '$/P' --files 16 --versions 1-6 --seed 5 --order time >/dev/null

# migrate NAME KEY=VALUE...: $/P into the new repository $T/NAME through
# $T/work-NAME; the output goes to $T/NAME.out, the log to $T/NAME.log.
migrate() {
  local name=$1
  shift
  svnadmin create "$T/$name"
  mkdir -p "$T/work-$name"
  rm -f "$T/config.ini"
  small_ini 'ORDER=time' 'DEBUG=1' 'SVNUSER=jo' "SVNURL=file://$T/$name" "WORKDIR=$T/work-$name" "$@"
  run_tessark "$T/config.ini"
  cp "$T/out.txt" "$T/$name.out"
  TZ=UTC svn log -v "file://$T/$name" >"$T/$name.log"
}

# same_repository A B: every revision from 1 on, in $T/A and $T/B, holds the
# same changes, bytes, properties, authors and dates.
same_repository() {
  cmp -s <(svnadmin dump --quiet -r 1:HEAD "$T/$1" | grep -av '^UUID: ') \
    <(svnadmin dump --quiet -r 1:HEAD "$T/$2" | grep -av '^UUID: ') ||
    fail "the repositories $T/$1 and $T/$2 differ"
  cmp -s "$T/$1.log" "$T/$2.log" || fail "the logs differ: diff $T/$1.log $T/$2.log"
}

# fetch_folders NAME: the N of every echoed get into WORKDIR/_fetch/N, in
# the order printed.
fetch_folders() {
  grep '^Running \[.* GET ' "$T/$1.out" | sed -n 's|.*/_fetch/\([0-9]*\)".*|\1|p' | paste -sd' '
}

# Both targets, each with one job and with eight.
for target in workingcopy load; do
  migrate "$target-1" 'FETCHJOBS=1' "TARGET=$target"
  expect_eq "exit status of $target with one job" 0 "$STATUS"
  expect_output "-GL\"$T/work-$target-1/_migrate/P"
  expect_no_output "_fetch"

  migrate "$target-8" 'FETCHJOBS=8' "TARGET=$target"
  expect_eq "exit status of $target with eight jobs" 0 "$STATUS"
  same_repository "$target-1" "$target-8"
  expect_eq "external commands" "$(sed -n 's/^External commands run: //p' "$T/$target-1.out")" \
    "$(summary_value 'External commands run')"
  # Each get is printed whole, in plan order, and no folder of them is left.
  versions=$(summary_value 'File Revisions Migrated')
  expect_eq "gets in plan order" "$(seq -s' ' 0 $((versions - 1)))" "$(fetch_folders "$target-8")"
  expect_no_output "Press Y"
  [[ ! -e $T/work-$target-8/_fetch ]] || fail "the fetch folder is left: $(ls -R "$T/work-$target-8/_fetch")"
  run_verify "$T/config.ini"
  expect_eq "verifier of $target" "0 $versions versions checked, 0 differ, 0 missing" \
    "$VERIFY_STATUS $(tail -1 "$T/verify.txt")"
done
cmp -s "$T/workingcopy-8.log" "$T/load-8.log" || fail "the targets' logs differ"

# One version whose get fails in the middle of the run: skipped with one
# job, and with eight after one retry; nothing else is lost.
export SS_FAULTS='GET:$/P/file0000.txt@3=fail'
failed() { sed -n 's/^Failed to run .* \(-V[0-9]* .*\)/\1/p' "$T/$1.out"; }
migrate faulty-1 'FETCHJOBS=1'
expect_eq "exit status of a failed get with one job" 1 "$STATUS"
expect_eq "skipped version" '-V3  "$/P/file0000.txt"' "$(failed faulty-1)"
for target in workingcopy load; do
  migrate "faulty-$target-8" 'FETCHJOBS=8' "TARGET=$target"
  expect_eq "exit status of a failed get with eight jobs, $target" 1 "$STATUS"
  expect_output "Will auto-retry in 10 seconds..."
  expect_no_output "Press Y"
  expect_eq "attempts of the failed get" 2 \
    "$(grep -c '^Command failed: .* GET .*-V3 .*file0000.txt' "$T/out.txt")"
  expect_eq "versions skipped, $target" "$(failed faulty-1)" "$(failed "faulty-$target-8")"
  cmp -s "$T/faulty-1.log" "$T/faulty-$target-8.log" ||
    fail "the logs differ: diff $T/faulty-1.log $T/faulty-$target-8.log"
done
same_repository faulty-1 faulty-workingcopy-8
unset SS_FAULTS
run_verify "$T/config.ini"
expect_eq "verifier after a failed get" "1 $versions versions checked, 0 differ, 1 missing" \
  "$VERIFY_STATUS $(tail -1 "$T/verify.txt")"
