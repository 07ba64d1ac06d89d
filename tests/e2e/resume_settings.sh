# What a resume refuses before it starts: a DATEFORMAT set after a run that
# guessed the order of the dates (the line names the guessed order), and
# RESUME=1 with DRYRUN=1. Nothing is written either time.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

small_project
kill_wrappers "$T/bin"
keys=('ORDER=time' "VSSWIN32=$T/bin" "SVNWIN32=$T/bin")
small_ini "${keys[@]}"
run_killed "$T/config.ini" "svn 2 after commit"
expect_output "Dates read as month/day/year"
youngest=$(svnlook youngest "$T/repo")
journal=$(cat "$T/work/Journal.txt")

small_ini 'RESUME=1' 'DATEFORMAT=dmy' "${keys[@]}"
run_tessark "$T/config.ini"
expect_eq "exit status with DATEFORMAT set" 2 "$STATUS"
expect_eq "the first lines with DATEFORMAT set" "DATEFORMAT must be as in the interrupted run to resume it (empty: the interrupted run read the dates as mdy)
Usage: Tessark <full path to config.ini>" "$(head -2 "$T/out.txt")"

small_ini 'RESUME=1' 'DRYRUN=1' "${keys[@]}"
run_tessark "$T/config.ini"
expect_eq "exit status of a dry run with RESUME=1" 2 "$STATUS"
expect_eq "the first lines of a dry run with RESUME=1" "RESUME=1 does not go with DRYRUN=1: a dry run neither continues a run nor keeps a journal
Usage: Tessark <full path to config.ini>" "$(head -2 "$T/out.txt")"
[[ ! -e $T/work/_dryrun ]] || fail "the dry run made its folder"

expect_eq "youngest revision after the refusals" "$youngest" "$(svnlook youngest "$T/repo")"
expect_eq "the journal after the refusals" "$journal" "$(cat "$T/work/Journal.txt")"

# Without DATEFORMAT the run resumes and finishes.
small_ini 'RESUME=1' "${keys[@]}"
run_tessark "$T/config.ini"
expect_eq "exit status of the resumed run" 0 "$STATUS"
run_verify "$T/config.ini"
expect_eq "verifier status" 0 "$VERIFY_STATUS"
