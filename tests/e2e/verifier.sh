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

# A version with the same bytes as the one before makes no revision of its
# own: the verifier says so and counts it unchanged, not missing.
rm -rf "$T/db" "$T/repo" "$T/work"
new_db "$T/db"
ss_admin "$T/db" mkproj '$/P'
printf 'same\r\n' >"$T/content.tmp"
ss_admin "$T/db" add '$/P/a.txt' "$T/content.tmp" --comment one
ss_admin "$T/db" checkin '$/P/a.txt' "$T/content.tmp" --comment 'two, unchanged'
printf 'other\r\n' >"$T/content.tmp"
ss_admin "$T/db" checkin '$/P/a.txt' "$T/content.tmp" --comment three
svnadmin create "$T/repo"
small_ini
run_tessark "$T/config.ini"
expect_eq "exit status with an unchanged version" 0 "$STATUS"
run_verify "$T/config.ini"
expect_eq "verifier on an unchanged version" "0 \$/P/a.txt version 2: unchanged, the same bytes as the version before, so no revision of its own
3 versions checked, 0 differ, 0 missing, 1 unchanged" "$VERIFY_STATUS $(cat "$T/verify.txt")"

# Nothing to check is an error: a project without files, or a name that
# SourceSafe does not know. One line each.
ss_admin "$T/db" mkproj '$/Empty/Sub'
for row in '$/Empty|Nothing to check: SourceSafe lists no file below $/Empty' \
  '$/Nope|cannot read $/Nope from SourceSafe: $/Nope is not an existing filename or project'; do
  project=${row%%|*}
  write_ini "$T/nothing.ini" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" "VSSPROJ=$project" \
    'SVNWIN32=/usr/bin' "SVNURL=file://$T/repo" 'SVNPROJ=$/P' "WORKDIR=$T/work"
  run_verify "$T/nothing.ini"
  expect_eq "verifier on $project" "1 ${row#*|}" "$VERIFY_STATUS $(cat "$T/verify.txt")"
done
