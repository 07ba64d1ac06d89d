# The command lines a small migration issues, with user and password options
# on both sides: as Tessark prints them (DEBUG=1, passwords masked) and as
# the clients receive them (recorded by wrappers in VSSWIN32 and SVNWIN32),
# with the current directory of each; no printed line holds a password.
source "$(dirname "$0")/lib.sh" "$@"

new_db "$T/db"
ss_admin "$T/db" adduser jo vss-pw1
add_versions "$T/db" '$/Small/a.txt' 'first' 'say "hi" \"there\"'
add_versions "$T/db" '$/Small/sub dir/b c.txt' ''
svnadmin create "$T/repo"
mkdir "$T/work"
tool_wrappers "$T/bin" "$T/calls.log"
write_ini "$T/config.ini" "VSSWIN32=$T/bin" "VSSDIR=$T/db" 'VSSPROJ=$/Small' 'VSSUSER=jo' \
  'VSSPASSWORD=vss-pw1' "SVNWIN32=$T/bin" 'SVNUSER=jo' 'SVNPASSWORD=svn-pw2' \
  "SVNURL=file://$T/repo" 'SVNPROJ=$/Small' "WORKDIR=$T/work" 'DEBUG=1'

run_tessark "$T/config.ini"
expect_eq "exit status" 0 "$STATUS"

# @T@ stands for the test folder.
cat >"$T/expected-printed.txt" <<'TEXT'
Running [@T@/bin/ss DIR "$/Small" -I- -R -O@@T@/work/FileList.txt -Yjo,********]
Running [@T@/bin/svn --message "Initial import" import --non-interactive --no-auto-props --no-ignore --config-option config:miscellany:mime-types-file= "file://@T@/repo/Small" --username "jo" --password ********]
Running [@T@/bin/svn --non-interactive checkout "file://@T@/repo/Small" "@T@/work/_migrate/Small" --username "jo" --password ********]
Running [@T@/bin/ss HISTORY -I- -O@@T@/work/FileHist.txt "$/Small/a.txt" -Yjo,********]
Running [@T@/bin/ss GET -GTM -W -I-Y -GL"@T@/work/_migrate/Small" -V1 -Yjo,******** "$/Small/a.txt"]
Running [@T@/bin/svn add --non-interactive --no-auto-props --no-ignore --config-option config:miscellany:mime-types-file= "a.txt"]
Running [@T@/bin/svn commit --quiet --non-interactive --non-recursive --username "jo" --password ******** --message " first (vss 1)" "a.txt"]
Running [@T@/bin/ss GET -GTM -W -I-Y -GL"@T@/work/_migrate/Small" -V2 -Yjo,******** "$/Small/a.txt"]
Running [@T@/bin/svn commit --quiet --non-interactive --non-recursive --username "jo" --password ******** --message " say \"hi\" \\\"there\\\" (vss 2)" "a.txt"]
Running [@T@/bin/ss HISTORY -I- -O@@T@/work/FileHist.txt "$/Small/sub dir/b c.txt" -Yjo,********]
Running [@T@/bin/ss GET -GTM -W -I-Y -GL"@T@/work/_migrate/Small/sub dir" -V1 -Yjo,******** "$/Small/sub dir/b c.txt"]
Running [@T@/bin/svn add --non-interactive --no-auto-props --no-ignore --config-option config:miscellany:mime-types-file= "b c.txt"]
Running [@T@/bin/svn commit --quiet --non-interactive --non-recursive --username "jo" --password ******** --message " (vss 1)" "b c.txt"]
TEXT
cat >"$T/expected-calls.log" <<'TEXT'
CALL @T@
ARG DIR
ARG $/Small
ARG -I-
ARG -R
ARG -O@@T@/work/FileList.txt
ARG -Yjo,vss-pw1
CALL @T@/work/_migrate/Small
ARG --message
ARG Initial import
ARG import
ARG --non-interactive
ARG --no-auto-props
ARG --no-ignore
ARG --config-option
ARG config:miscellany:mime-types-file=
ARG file://@T@/repo/Small
ARG --username
ARG jo
ARG --password
ARG svn-pw2
CALL @T@/work
ARG --non-interactive
ARG checkout
ARG file://@T@/repo/Small
ARG @T@/work/_migrate/Small
ARG --username
ARG jo
ARG --password
ARG svn-pw2
CALL @T@/work
ARG HISTORY
ARG -I-
ARG -O@@T@/work/FileHist.txt
ARG $/Small/a.txt
ARG -Yjo,vss-pw1
CALL @T@/work
ARG GET
ARG -GTM
ARG -W
ARG -I-Y
ARG -GL@T@/work/_migrate/Small
ARG -V1
ARG -Yjo,vss-pw1
ARG $/Small/a.txt
CALL @T@/work/_migrate/Small
ARG add
ARG --non-interactive
ARG --no-auto-props
ARG --no-ignore
ARG --config-option
ARG config:miscellany:mime-types-file=
ARG a.txt
CALL @T@/work/_migrate/Small
ARG commit
ARG --quiet
ARG --non-interactive
ARG --non-recursive
ARG --username
ARG jo
ARG --password
ARG svn-pw2
ARG --message
ARG  first (vss 1)
ARG a.txt
CALL @T@/work
ARG GET
ARG -GTM
ARG -W
ARG -I-Y
ARG -GL@T@/work/_migrate/Small
ARG -V2
ARG -Yjo,vss-pw1
ARG $/Small/a.txt
CALL @T@/work/_migrate/Small
ARG commit
ARG --quiet
ARG --non-interactive
ARG --non-recursive
ARG --username
ARG jo
ARG --password
ARG svn-pw2
ARG --message
ARG  say "hi" \"there\" (vss 2)
ARG a.txt
CALL @T@/work
ARG HISTORY
ARG -I-
ARG -O@@T@/work/FileHist.txt
ARG $/Small/sub dir/b c.txt
ARG -Yjo,vss-pw1
CALL @T@/work
ARG GET
ARG -GTM
ARG -W
ARG -I-Y
ARG -GL@T@/work/_migrate/Small/sub dir
ARG -V1
ARG -Yjo,vss-pw1
ARG $/Small/sub dir/b c.txt
CALL @T@/work/_migrate/Small/sub dir
ARG add
ARG --non-interactive
ARG --no-auto-props
ARG --no-ignore
ARG --config-option
ARG config:miscellany:mime-types-file=
ARG b c.txt
CALL @T@/work/_migrate/Small/sub dir
ARG commit
ARG --quiet
ARG --non-interactive
ARG --non-recursive
ARG --username
ARG jo
ARG --password
ARG svn-pw2
ARG --message
ARG  (vss 1)
ARG b c.txt
TEXT
sed -i "s|@T@|$T|g" "$T/expected-printed.txt" "$T/expected-calls.log"
grep '^Running \[' "$T/out.txt" >"$T/printed.txt" || true
diff -u "$T/expected-printed.txt" "$T/printed.txt" || fail "the printed command lines differ"
diff -u "$T/expected-calls.log" "$T/calls.log" || fail "the clients received other arguments"
expect_no_output "vss-pw1"
expect_no_output "svn-pw2"
expect_eq "youngest revision" 4 "$(svnlook youngest "$T/repo")"
