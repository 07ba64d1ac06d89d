# A get that fails once is retried automatically after 10 seconds and the
# migration completes with nothing lost.
source "$(dirname "$0")/lib.sh" "$@"

small_project
small_ini 'AUTORETRY=1'
SS_FAULTS='GET#2=fail' run_tessark "$T/config.ini"
expect_eq "exit status" 0 "$STATUS"
expect_output "Will auto-retry in 10 seconds..."
expect_eq "failed commands" 1 "$(grep -c '^Command failed: ' "$T/out.txt")"
expect_no_output "Press Y to try again"
expect_no_output "Failed to run"
# The retry is one more command.
expect_eq "commands run" $((3 + 2 * 3 + 2 * 6 + 1)) "$(summary_value 'External commands run')"
check_migrated "$T/db" '$/P' "file://$T/repo/P"
run_verify "$T/config.ini"
expect_eq "verifier" "0 6 versions checked, 0 differ, 0 missing" "$VERIFY_STATUS $(cat "$T/verify.txt")"
