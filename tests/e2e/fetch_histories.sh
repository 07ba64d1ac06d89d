# FETCHJOBS: the planning pass reads the history reports several at once.
# A generated project planned with one job and with eight gives the same
# plan in the journal, the same lines about each history in listing order,
# and the same dry-run report; a report that keeps failing is retried once
# without a question and then read as it stands, as with one job.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

new_db "$T/db"
ss_admin "$T/db" generate '$/P' --files 30 --versions 1-5 --depth 2 --seed 11 --order time \
  >/dev/null
files=$(project_files "$T/db" '$/P' | wc -l)

# plan NAME KEY=VALUE...: a load-target run through $T/work-NAME into the
# new repository $T/NAME; the output goes to $T/NAME.out.
plan() {
  local name=$1
  shift
  svnadmin create "$T/$name"
  mkdir -p "$T/work-$name"
  write_ini "$T/config.ini" "$@" 'ORDER=time' 'TARGET=load' 'DEBUG=1' 'SVNUSER=jo' \
    "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/P' 'SVNWIN32=/usr/bin' \
    "SVNURL=file://$T/$name" 'SVNPROJ=$/P' "WORKDIR=$T/work-$name"
  run_tessark "$T/config.ini"
  cp "$T/out.txt" "$T/$name.out"
}

# planned NAME: the plan's records in the journal.
planned() {
  grep -aE $'^(dir|file|step|planned)\t' "$T/work-$1/Journal.txt"
}

# history_lines NAME: what the run printed from the first history read to
# the plan's summary, each report's work file and WORKDIR written alike.
history_lines() {
  sed -n '/^##### Reading histories$/,/versions in .* changesets$/p' "$T/$1.out" |
    sed -e "s|$T/work-$1|WORKDIR|g" -e 's|/_fetch/[0-9]*/FileHist\.txt|/FileHist.txt|g'
}

# report_folders NAME: the N of every echoed history into WORKDIR/_fetch/N,
# in the order printed (a retry echoed again right after the first attempt).
report_folders() {
  grep '^Running \[.* HISTORY ' "$T/$1.out" | sed -n 's|.*/_fetch/\([0-9]*\)/FileHist\.txt.*|\1|p' |
    uniq | paste -sd' '
}

for faults in '' 'HISTORY:$/P/file0000.txt=fail;HISTORY:$/P/main0021.c=truncate'; do
  export SS_FAULTS=$faults
  tag=${faults:+faulty-}
  # A failed report is tried twice either way (one job asks after that).
  plan "${tag}1" 'FETCHJOBS=1' "AUTORETRY=${faults:+1}"
  plan "${tag}8" 'FETCHJOBS=8' "AUTORETRY=${faults:+1}"
  status=$STATUS
  if [[ -z $faults ]]; then
    expect_eq "exit status with eight jobs" 0 "$status"
  else
    expect_eq "exit status with a history that cannot be read" 1 "$status"
    expect_eq "attempts of the failed report" 2 \
      "$(grep -c '^Command failed: .* HISTORY .*file0000.txt' "$T/${tag}8.out")"
    grep -qF 'Will auto-retry in 10 seconds...' "$T/${tag}8.out" || fail "no retry in $T/${tag}8.out"
    if grep -qF 'Press Y' "$T/${tag}8.out"; then fail "a question in $T/${tag}8.out"; fi
    grep -qF 'No version found in the history of $/P/file0000.txt' "$T/${tag}8.out" ||
      fail "the unread history is not named in $T/${tag}8.out"
  fi
  cmp -s <(planned "${tag}1") <(planned "${tag}8") ||
    fail "the plans differ: diff $T/work-${tag}1/Journal.txt $T/work-${tag}8/Journal.txt"
  # (grep -q would stop reading early, and the pipe fail the test at random)
  [[ $(planned "${tag}8" | grep -c $'^step\t') -gt 0 ]] ||
    fail "no step planned in $T/work-${tag}8/Journal.txt"
  expect_eq "reports in listing order" "$(seq -s' ' 0 $((files - 1)))" "$(report_folders "${tag}8")"
  if [[ -z $faults ]]; then
    cmp -s <(history_lines "${tag}1") <(history_lines "${tag}8") ||
      fail "the lines about the histories differ: diff $T/${tag}1.out $T/${tag}8.out"
  fi
  [[ ! -e $T/work-${tag}8/_fetch ]] || fail "the fetch folder is left in $T/work-${tag}8"
done
unset SS_FAULTS

# The dry run reads its histories the same way, into its own folder.
for jobs in 1 8; do
  mkdir -p "$T/dry"
  write_ini "$T/config.ini" 'ORDER=time' 'DRYRUN=1' "FETCHJOBS=$jobs" 'SVNUSER=jo' \
    "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/P' 'SVNWIN32=/usr/bin' \
    "SVNURL=file://$T/1" 'SVNPROJ=$/P' "WORKDIR=$T/dry"
  run_tessark "$T/config.ini"
  expect_eq "dry run with $jobs jobs: exit status" 0 "$STATUS"
  # The estimate of the client's time is the pace measured, not a fact of the plan.
  sed -n '/^##### Dry run report$/,${/^Estimated client time:/d;p}' "$T/out.txt" >"$T/dry-$jobs.txt"
done
cmp -s "$T/dry-1.txt" "$T/dry-8.txt" || fail "the dry-run reports differ: diff $T/dry-1.txt $T/dry-8.txt"
[[ ! -e $T/dry/_dryrun/_fetch ]] || fail "the dry run left its fetch folder"
echo PASS
