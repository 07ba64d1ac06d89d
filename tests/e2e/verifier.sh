# The verifier finds a revision whose content was changed by hand and a
# version whose revision no longer carries its "(vss N)".
source "$(dirname "$0")/lib.sh" "$@"

small_project
small_ini
run_tessark "$T/config.ini"
expect_eq "exit status" 0 "$STATUS"
run_verify "$T/config.ini"
expect_eq "verifier on the migration" "0 6 versions checked, 0 differ, 0 missing" \
  "$VERIFY_STATUS $(cat "$T/verify.txt")"

url="file://$T/repo/P"
# A later commit claims to be version 1 of b.txt, with other content.
svn checkout -q "$url" "$T/wc"
printf 'changed by hand\n' >"$T/wc/b.txt"
svn commit -q -m "b one (vss 1)" "$T/wc/b.txt"
changed=$(svnlook youngest "$T/repo")
# The message of a.txt's version 2 is edited so that it names no version.
printf '#!/bin/sh\nexit 0\n' >"$T/repo/hooks/pre-revprop-change"
chmod +x "$T/repo/hooks/pre-revprop-change"
rev=$(svn log -q "$url/a.txt" | sed -n 's/^r\([0-9]*\) .*/\1/p' | sort -n | sed -n 2p)
svn propset -q --revprop -r "$rev" svn:log "edited by hand" "$url"

run_verify "$T/config.ini"
expect_eq "verifier status" 1 "$VERIFY_STATUS"
expect_eq "verifier report" "\$/P/a.txt version 2: missing, no revision of $url/a.txt ends in \"(vss 2)\"
\$/P/b.txt version 1: differs from revision $changed (24 bytes in SourceSafe, 16 in Subversion)
6 versions checked, 1 differ, 1 missing" "$(cat "$T/verify.txt")"
