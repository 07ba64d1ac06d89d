# ORDER=time into svnserve on 127.0.0.1: with a pre-revprop-change hook
# that allows the changes, every revision gets its author and date; without
# one, the run stops before anything is written, saying why.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

small_project
mkdir "$T/svnroot"
svnadmin create "$T/svnroot/open"
svnadmin create "$T/svnroot/closed"
printf '#!/bin/sh\ncase "$4" in svn:author|svn:date|svn:log) exit 0 ;; esac\nexit 1\n' \
  >"$T/svnroot/open/hooks/pre-revprop-change"
chmod +x "$T/svnroot/open/hooks/pre-revprop-change"
start_svnserve "$T/svnroot" 'jo = pw'

small_ini 'ORDER=time' "SVNURL=svn://127.0.0.1:$SVN_PORT/closed" 'SVNUSER=jo' 'SVNPASSWORD=pw'
run_tessark "$T/config.ini"
expect_eq "exit status without a hook" 1 "$STATUS"
expect_output "The repository svn://127.0.0.1:$SVN_PORT/closed refuses changes of revision properties"
expect_no_output "Initial import"
expect_eq "youngest revision without a hook" 0 "$(svnlook youngest "$T/svnroot/closed")"

rm -f "$T/config.ini"
small_ini 'ORDER=time' "SVNURL=svn://127.0.0.1:$SVN_PORT/open" 'SVNUSER=jo' 'SVNPASSWORD=pw'
run_tessark "$T/config.ini"
expect_eq "exit status" 0 "$STATUS"
expect_no_output "pw "
expect_output "Changesets committed: 6"
# The stand-in's check-ins are Admin's, one a day from 2004-01-01 10:00.
expect_eq "authors" "jo Admin Admin Admin Admin Admin Admin" \
  "$(for r in $(seq 1 7); do svnlook author -r "$r" "$T/svnroot/open"; done | paste -sd' ')"
dates=$(for r in $(seq 1 7); do svn propget --revprop -r "$r" svn:date "file://$T/svnroot/open"; done)
expect_eq "first dates" "2004-01-01T10:00:00.000000Z 2004-01-01T10:00:01.000000Z" \
  "$(head -2 <<<"$dates" | paste -sd' ')"
expect_eq "dates increase" "$dates" "$(sort <<<"$dates")"
run_verify "$T/config.ini"
expect_eq "verifier" "0 6 versions checked, 0 differ, 0 missing" "$VERIFY_STATUS $(tail -1 "$T/verify.txt")"
