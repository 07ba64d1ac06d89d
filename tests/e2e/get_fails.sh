# A get that always fails for a file's first version: that version is
# reported, the file is added with its next version, the other files
# migrate completely, and the run ends with exit status 1.
source "$(dirname "$0")/lib.sh" "$@"

small_project
small_ini
SS_FAULTS='GET:$/P/a.txt@1=fail' run_tessark "$T/config.ini"
expect_eq "exit status" 1 "$STATUS"
expect_output "Failed to run $(dirname "$SS")/ss GET -GTM -W -I-Y -GL\"$T/work/_migrate/P\" -V1  \"\$/P/a.txt\""
expect_eq "failed versions" 1 "$(grep -c '^Failed to ' "$T/out.txt")"
expect_eq "revisions migrated" 6 "$(summary_value 'File Revisions Migrated')"
expect_eq "messages of a.txt" " a three (vss 3)| a two (vss 2)" \
  "$(svn log --xml "file://$T/repo/P/a.txt" | sed -n 's|^<msg>\(.*\)</msg>$|\1|p' | paste -sd'|')"

run_verify "$T/config.ini"
expect_eq "verifier status" 1 "$VERIFY_STATUS"
expect_eq "verifier report" "\$/P/a.txt version 1: missing, no revision of file://$T/repo/P/a.txt ends in \"(vss 1)\"
6 versions checked, 0 differ, 1 missing" "$(cat "$T/verify.txt")"
