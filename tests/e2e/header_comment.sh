# A comment line shaped almost like a version header is comment text: the
# run goes on through every file, and the comment arrives whole.
source "$(dirname "$0")/lib.sh" "$@"

bad='***************** Bad version *****************'
new_db "$T/db"
add_versions "$T/db" '$/P/a.txt' 'a one'
add_versions "$T/db" '$/P/b.txt' $'b one\n'"$bad" 'b two'
add_versions "$T/db" '$/P/c.txt' 'c one'
svnadmin create "$T/repo"
small_ini

run_tessark "$T/config.ini"
expect_eq "exit status" 0 "$STATUS"
expect_no_output "Don't know how to parse"
expect_output "Handling \$/P/c.txt"
expect_output "File Revisions Migrated: 4"
check_migrated "$T/db" '$/P' "file://$T/repo/P"
expect_eq "message of b.txt version 1" " b one $bad (vss 1)" \
  "$(svn propget --revprop -r 3 svn:log --no-newline "file://$T/repo")"
run_verify "$T/config.ini"
expect_eq "verifier status" 0 "$VERIFY_STATUS"
