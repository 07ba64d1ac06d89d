#!/usr/bin/env bash
# Runs the built ss as a caller does: builds databases with "ss admin", then
# checks the reports byte for byte against expected/, GET's bytes and times,
# every error path, the generator and the fault switch.
# usage: cli_test.sh PATH/TO/ss EXPECTED_DIR
set -u
SS=$1
EXPECTED=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ss-cli.XXXXXX")
failures=0
export TZ=UTC LC_ALL=C
unset SS_FAULTS SSDIR

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run ARGS...: runs ss, leaving its standard output in $WORK/stdout and its status in $rc.
run() {
  "$SS" "$@" >"$WORK/stdout" 2>"$WORK/stderr"
  rc=$?
}

# check_report NAME STATUS ARGS...: the report written with -O@ equals expected/NAME.
check_report() {
  local name=$1 status=$2
  shift 2
  local out="$WORK/actual/$name"
  mkdir -p "$WORK/actual"
  rm -f "$out"
  run "$@" "-O@$out"
  [ "$rc" = "$status" ] || fail "$name: exit $rc, expected $status"
  [ -s "$WORK/stdout" ] && fail "$name: wrote to standard output with -O@"
  cmp -s "$out" "$EXPECTED/$name" || fail "$name: report differs from expected/$name (actual: $out)"
}

# check_error STATUS LINE ARGS...: one line of text, on standard output.
check_error() {
  local status=$1 line=$2
  shift 2
  run "$@"
  [ "$rc" = "$status" ] || fail "ss $*: exit $rc, expected $status"
  printf '%s\r\n' "$line" | cmp -s - "$WORK/stdout" ||
    fail "ss $*: printed '$(tr -d '\r' <"$WORK/stdout")', expected '$line'"
}

# check_admin_error ARGS...: exit 100 with one line on standard error.
check_admin_error() {
  run admin "$@"
  [ "$rc" = 100 ] || fail "ss admin $*: exit $rc, expected 100"
  [ "$(wc -l <"$WORK/stderr")" = 1 ] && grep -q '^ss admin: ' "$WORK/stderr" ||
    fail "ss admin $*: stderr is not one line: $(cat "$WORK/stderr")"
}

digest() {
  (cd "$1" && find . -type f ! -name 'faults.*' -print0 | sort -z | xargs -0 sha256sum) | sha256sum
}

# --- The fixture: $/Product as the client's documentation shows it, $/Tricky with
# the names, comments and bytes that break careless callers.
export SSDIR="$WORK/db"
L="$WORK/local"
mkdir -p "$L"
printf 'a\r\n' >"$L/a"
printf 'int main() {}\r\n' >"$L/main1"
printf 'int main() { return 0; }\r\n' >"$L/main2"
printf 'int main(int argc) { return argc; }\n' >"$L/main3"
printf 'x\0y\r\nz\r\r\n\n\0' >"$L/blob1"
printf '\0\0\r\n\377' >"$L/blob2"
: >"$L/empty"

fixture() {
  "$SS" admin create-db &&
    "$SS" admin adduser Jane &&
    "$SS" admin adduser "Integration Build" &&
    "$SS" admin mkproj '$/Product/src' &&
    "$SS" admin mkproj '$/Product/Empty' &&
    "$SS" admin add '$/Product/a.txt' "$L/a" --date 2004-12-30T10:00 --comment 'First file' &&
    "$SS" admin add '$/Product/B.txt' "$L/a" --date 2004-12-30T10:01 &&
    "$SS" admin add '$/Product/src/main.c' "$L/main1" --date 2004-12-31T11:40 --comment 'Initial version' &&
    "$SS" admin checkin '$/Product/src/main.c' "$L/main2" --date 2005-01-01T13:55 --user jane &&
    "$SS" admin label '$/Product/src/main.c' 'Release 1' --date 2005-01-01T14:00 --comment 'first cut' &&
    "$SS" admin checkin '$/Product/src/main.c' "$L/main3" --date 2005-01-02T15:04 \
      --comment $'Fixed the parser\nand kept the old entry point' &&
    "$SS" admin mkproj '$/Tricky' &&
    "$SS" admin add '$/Tricky/quotes.txt' "$L/a" --date 2006-03-04T00:05 --user 'Integration Build' \
      --comment 'He said "hi"' &&
    "$SS" admin checkin '$/Tricky/quotes.txt' "$L/main1" --date 2006-03-04T12:00 \
      --comment $'Path "C:\\dir\\" and C:\\dir\\ \\\\server\\share\\\ntab\there' &&
    "$SS" admin label '$/Tricky/quotes.txt' 'Beta 2' --date 2006-03-04T12:30 \
      --comment $'Label line one\r\nLabel line two' &&
    "$SS" admin checkin '$/Tricky/quotes.txt' "$L/main2" --date 2006-03-05T23:59 \
      --comment $'Summary\n\nDetails after a blank line\n\n' &&
    "$SS" admin label '$/Tricky/quotes.txt' 'Final' --date 2006-03-06T08:00 &&
    "$SS" admin add '$/Tricky/read me.txt' "$L/empty" --date 2006-03-04T01:00 --comment ' leading blank' &&
    "$SS" admin add $'$/Tricky/Gr\xc3\xb6\xc3\x9fe.txt' "$L/a" --date 2006-03-04T02:00 \
      --comment $'\xc3\x9cberarbeitet' &&
    "$SS" admin add '$/Tricky/blob.bin' "$L/blob1" --date 2006-03-04T03:00 &&
    "$SS" admin checkin '$/Tricky/blob.bin' "$L/blob2" --date 2006-03-04T04:00 --comment 'binary' &&
    "$SS" admin add '$/Tricky/twelve.txt' "$L/a" --date 2007-01-01T09:00 --comment 'Change 1' &&
    for n in 2 3 4 5 6 7 8 9 10 11 12; do
      printf 'version %s\r\n' "$n" >"$L/twelve"
      "$SS" admin checkin '$/Tricky/twelve.txt' "$L/twelve" --date "2007-01-$(printf %02d "$n")T09:00" \
        --comment "Change $n" || return 1
    done &&
    "$SS" admin add '$/top.txt' "$L/a" --date 1999-12-31T23:59 &&
    "$SS" admin checkin '$/top.txt' "$L/a" --date 2000-01-01T00:00 --comment 'New year'
}
fixture >"$WORK/fixture.log" 2>&1 || fail "building the fixture: $(cat "$WORK/fixture.log")"

# --- Reports, byte for byte.
check_report dir_product.txt 0 DIR '$/Product' -I- -R
check_report dir_root.txt 0 DIR '$/' -I- -R
check_report dir_product_flat.txt 0 DIR '$/Product' -I-
check_report dir_empty.txt 1 DIR '$/Product/Empty' -I- -R
check_report history_main.txt 0 HISTORY -I- '$/Product/src/main.c'
check_report history_quotes.txt 0 HISTORY -I- '$/Tricky/quotes.txt'
check_report history_twelve.txt 0 HISTORY -I- '$/Tricky/twelve.txt'
check_report history_top.txt 0 HISTORY -I- '$/top.txt'
# SS_DATEFORMAT stands for the client machine's locale: day or year first, 24-hour times.
SS_DATEFORMAT=dmy check_report history_quotes_dmy.txt 0 HISTORY -I- '$/Tricky/quotes.txt'
SS_DATEFORMAT=ymd check_report history_quotes_ymd.txt 0 HISTORY -I- '$/Tricky/quotes.txt'
SS_DATEFORMAT=mdy check_report history_quotes.txt 0 HISTORY -I- '$/Tricky/quotes.txt'
SS_DATEFORMAT=DMY check_error 100 'Invalid SS_DATEFORMAT: DMY (mdy, dmy or ymd)' HISTORY '$/top.txt'
# Letter case of switches, commands and names does not matter; stored case is shown.
check_report dir_product.txt 0 dir -r '$/PRODUCT' -i- -YADMIN
check_report history_main.txt 0 history '$/product/SRC/Main.C' -I-Y -Yjane

# -O@ appends; without it the report goes to standard output.
rm -f "$WORK/twice"
run DIR '$/Product' -I- -R "-O@$WORK/twice"
run DIR '$/Product' -I- -R "-O@$WORK/twice"
cat "$EXPECTED/dir_product.txt" "$EXPECTED/dir_product.txt" | cmp -s - "$WORK/twice" ||
  fail "-O@ does not append"
run HISTORY -I- '$/Product/src/main.c'
cmp -s "$WORK/stdout" "$EXPECTED/history_main.txt" || fail "HISTORY without -O@ differs on standard output"

# --- GET: the bytes of each version, the version's time, a writable file replacing any copy.
G="$WORK/get"
mkdir -p "$G"
get_check() {  # FILE VERSION LOCAL DATE
  local name=${1##*/}
  run GET -GTM -W -I-Y "-GL$G" "-V$2" "$1"
  [ "$rc" = 0 ] || fail "GET $1 -V$2: exit $rc: $(cat "$WORK/stdout")"
  cmp -s "$G/$name" "$3" || fail "GET $1 -V$2: bytes differ"
  [ "$(stat -c %Y "$G/$name")" = "$(date -u -d "$4" +%s)" ] || fail "GET $1 -V$2: time is not $4"
  [ -w "$G/$name" ] && [ "$(stat -c %A "$G/$name" | cut -c3)" = w ] || fail "GET $1 -V$2: not writable"
}
get_check '$/Product/src/main.c' 3 "$L/main3" '2005-01-02 15:04'
chmod 444 "$G/main.c"
get_check '$/Product/src/main.c' 1 "$L/main1" '2004-12-31 11:40'
get_check '$/Product/src/main.c' 2 "$L/main2" '2005-01-01 13:55'
get_check '$/Tricky/blob.bin' 1 "$L/blob1" '2006-03-04 03:00'
get_check '$/Tricky/blob.bin' 2 "$L/blob2" '2006-03-04 04:00'
get_check '$/Tricky/read me.txt' 1 "$L/empty" '2006-03-04 01:00'
get_check $'$/Tricky/Gr\xc3\xb6\xc3\x9fe.txt' 1 "$L/a" '2006-03-04 02:00'
# The file takes its stored name, whatever case the caller typed; -GL with a trailing separator works.
rm -f "$G/main.c"
run GET -gtm -w -i-y "-gl$G/" -v2 '$/PRODUCT/SRC/MAIN.C'
cmp -s "$G/main.c" "$L/main2" || fail "GET with lower-case switches and an upper-case path"
# Without -V the latest version; without -W a read-only copy.
run GET -I-Y "-GL$G" '$/Product/src/main.c'
cmp -s "$G/main.c" "$L/main3" || fail "GET without -V is not the latest version"
[ "$(stat -c %A "$G/main.c" | cut -c3)" = - ] || fail "GET without -W left the file writable"
(cd "$G" && "$SS" GET -W '$/Product/a.txt') && cmp -s "$G/a.txt" "$L/a" || fail "GET without -GL"

# --- Errors: exit 100, one line, on standard output or in the -O@ file.
F='$/Product/src/main.c'
check_error 100 '$/Nope is not an existing filename or project' DIR '$/Nope' -I- -R
check_error 100 '$/Product/nope.c is not an existing filename or project' HISTORY -I- '$/Product/nope.c'
check_error 100 '$/Product/nope.c is not an existing filename or project' GET "-GL$G" -V1 '$/Product/nope.c'
check_error 100 '$/Product/a.txt is a file, not a project' DIR '$/Product/a.txt' -R
check_error 100 '$/Product/src is a project, not a file' GET '$/Product/src'
check_error 100 '$/ is a project, not a file' GET '$/'
check_error 100 'Version 4 of $/Product/src/main.c does not exist' GET "-GL$G" -V4 "$F"
check_error 100 'Version 0 of $/Product/src/main.c does not exist' GET "-GL$G" -V0 "$F"
check_error 100 'Invalid version: -Vlast' GET "-GL$G" -Vlast "$F"
check_error 100 "Folder $WORK/none does not exist" GET "-GL$WORK/none" -V1 "$F"
check_error 100 'Invalid option: -Q' DIR '$/Product' -Q
check_error 100 'Invalid option: -R' HISTORY -R "$F"
check_error 100 'Invalid option: -GTM' DIR -GTM '$/Product'
check_error 100 'Invalid option: -O@' HISTORY -O@ "$F"
check_error 100 'Invalid option: -Y' DIR -Y '$/Product'
check_error 100 'Only one item can be named: $/Tricky' DIR '$/Product' '$/Tricky'
check_error 100 'No project or file is named' DIR -R
check_error 100 'Unknown command: CHECKOUT' CHECKOUT "$F"
check_error 100 'Invalid project path Product: a project path begins with "$/"' DIR Product
check_error 100 "Invalid project path \$/a:b: name \"a:b\" holds ':'" DIR '$/a:b'
check_error 100 "Invalid project path \$/a?b: name \"a?b\" holds '?'" DIR '$/a?b'
check_error 100 "Invalid project path \$/a;b/c: name \"a;b\" holds ';'" HISTORY '$/a;b/c'
check_error 100 'Invalid project path $/$x: name "$x" begins with '"'\$'" HISTORY '$/$x'
check_error 100 '$/../x is not an existing filename or project' HISTORY '$/../x'
check_error 100 'Invalid user name or password for Nobody' DIR '$/Product' -YNobody
check_error 100 'Invalid user name or password for Jane' DIR '$/Product' -YJane,secret
check_error 100 "Cannot write $WORK/none/out.txt" DIR '$/Product' "-O@$WORK/none/out.txt"
SSDIR= check_error 100 'SSDIR is not set: it names the folder of the SourceSafe database' DIR '$/'
mkdir -p "$WORK/nodb/data"
SSDIR="$WORK/nodb" check_error 100 "No SourceSafe database in $WORK/nodb: srcsafe.ini is missing" DIR '$/'
rm -r "$WORK/nodb/data" && : >"$WORK/nodb/srcsafe.ini"
SSDIR="$WORK/nodb" check_error 100 "No SourceSafe database in $WORK/nodb: the data folder is missing" DIR '$/'
SS_FAULTS='GET#first=fail' check_error 100 'Invalid SS_FAULTS rule: GET#first=fail' GET "$F"
# With -O@ the line goes to the file (appended) and nothing to standard output; the first bad switch counts.
printf 'before\r\n' >"$WORK/err.txt"
run DIR '$/Product' -Q "-O@$WORK/err.txt" -Z
[ "$rc" = 100 ] && [ ! -s "$WORK/stdout" ] && printf 'before\r\nInvalid option: -Q\r\n' | cmp -s - "$WORK/err.txt" ||
  fail "an error with -O@ does not land in the file"

# A database with passwords refuses a missing or wrong login.
export SSDIR="$WORK/pwdb"
{ "$SS" admin create-db && "$SS" admin adduser Jane 's3cret,x' && "$SS" admin mkproj '$/P' &&
  "$SS" admin add '$/P/f.txt' "$L/a" --user jane --date 2010-10-10T10:10; } >/dev/null 2>&1 ||
  fail "building the password database"
check_error 100 'This database needs a user name and password: -Yuser,password' DIR '$/P' -R
check_error 100 'Invalid user name or password for Jane' DIR '$/P' -R -YJane
check_error 100 'Invalid user name or password for Jane' DIR '$/P' -R -YJane,S3CRET
check_error 100 'Invalid user name or password for Admin' DIR '$/P' -R -YAdmin,s3cret,x
run DIR '$/P' -R -Yjane,s3cret,x
[ "$rc" = 0 ] && grep -q '^f.txt' "$WORK/stdout" || fail "the right password is refused"
run GET -YAdmin "-GL$G" -V1 '$/P/f.txt'
[ "$rc" = 0 ] || fail "a user without password is refused: $(cat "$WORK/stdout")"
# Without -Y the login comes from SSUSER and SSPWD, with the same checks; -Y wins over them.
login_case() {  # STATUS USER PASSWORD [SWITCH]
  SSUSER=$2 SSPWD=$3 run DIR '$/P' -R ${4:-}
  [ "$rc" = "$1" ] || fail "SSUSER='$2' SSPWD='$3' ${4:-}: exit $rc, expected $1: $(cat "$WORK/stdout")"
}
login_case 0 jane 's3cret,x'
login_case 100 Jane S3CRET
login_case 100 Jane ''
login_case 100 Nobody x
login_case 0 Admin ''
login_case 0 Nobody x '-YJane,s3cret,x'
login_case 100 Jane 's3cret,x' -YJane
SSUSER=Jane SSPWD=wrong check_error 100 'Invalid user name or password for Jane' DIR '$/P'
SSUSER= SSPWD=s3cret check_error 100 'This database needs a user name and password: -Yuser,password' DIR '$/P'


# --- Admin commands refuse what the database cannot hold.
export SSDIR="$WORK/db"
check_admin_error create-db
check_admin_error add '$/Product/a.txt' "$L/a"
check_admin_error add '$/Product/A.TXT' "$L/a"
check_admin_error add '$/Product/src' "$L/a"
check_admin_error add '$/Nope/x.txt' "$L/a"
check_admin_error add '$/Product/x.txt' "$L/missing"
check_admin_error add '$/Product/x?y.txt' "$L/a"
check_admin_error add '$/Product/$x.txt' "$L/a"
check_admin_error add "\$/Product/$(printf 'x%.0s' {1..256})" "$L/a"
check_admin_error mkproj '$/Product/x;y'
check_admin_error add '$/Product/x.txt' "$L/a" --date 2005-02-30T10:00
check_admin_error add '$/Product/x.txt' "$L/a" --user Nobody
check_admin_error add '$/Product/x.txt' "$L/a" --comment "$(head -c 4097 /dev/zero | tr '\0' c)"
check_admin_error add '$/Product/x.txt' "$L/a" --colour red
check_admin_error add '$/Product/x.txt'
check_admin_error checkin '$/Product/x.txt' "$L/a"
check_admin_error label '$/Product/a.txt' ' lead'
check_admin_error label '$/Product/a.txt' $'trail\t'
check_admin_error label '$/Product/a.txt' "$(printf 'L%.0s' {1..32})"
check_admin_error mkproj '$/Product/src'
check_admin_error mkproj '$/Product/a.txt/sub'
check_admin_error mkproj "\$/$(printf 'p%.0s' {1..258})"
check_admin_error adduser jane
check_admin_error adduser 'bad@name'
check_admin_error adduser "O'Brien"
check_admin_error cat "$F" 4
check_admin_error versions '$/Product/src'
check_admin_error generate '$/Product' --files 3
check_admin_error generate '$/Gen' --files 3 --versions 5-2
check_admin_error generate '$/Gen' --depth 2
check_admin_error frobnicate
run admin versions '$/Tricky/quotes.txt'
printf '%s\r\n' $'1\tIntegration Build\t2006-03-04T00:05\tHe said "hi"' \
  $'2\tAdmin\t2006-03-04T12:00\tPath "C:\\\\dir\\\\" and C:\\\\dir\\\\ \\\\\\\\server\\\\share\\\\\\ntab\\there' \
  $'3\tAdmin\t2006-03-05T23:59\tSummary\\n\\nDetails after a blank line' | cmp -s - "$WORK/stdout" ||
  fail "admin versions: $(cat -A "$WORK/stdout")"
run admin cat '$/Tricky/blob.bin' 1
cmp -s "$WORK/stdout" "$L/blob1" || fail "admin cat does not give the stored bytes"

# --- Labels with a version number of their own, and check-ins labelled in their own entry
# (a database of their own, so the reports above stay as they are).
export SSDIR="$WORK/labeldb"
labels_fixture() {
  local f='$/Labels/f.txt'
  "$SS" admin create-db && "$SS" admin adduser 'Mary Ann Smithson' && "$SS" admin mkproj '$/Labels' &&
    "$SS" admin add "$f" "$L/a" --date 2008-05-01T09:00 --comment First &&
    "$SS" admin label "$f" Block --date 2008-05-01T09:30 &&
    "$SS" admin checkin "$f" "$L/main1" --date 2008-05-02T10:00 --comment Second --user 'mary ann smithson' &&
    "$SS" admin label "$f" 1.2.3 --as version --date 2008-05-02T11:00 --comment 'first cut' &&
    "$SS" admin label "$f" 'Empty note' --as version --date 2008-05-02T11:05 &&
    "$SS" admin checkin "$f" "$L/main2" --date 2008-05-03T12:00 &&
    "$SS" admin label "$f" 'On checkin' --as checkin --comment $'note one\nnote two' &&
    "$SS" admin checkin "$f" "$L/main3" --date 2008-05-04T13:00 --comment Fourth &&
    "$SS" admin label "$f" Bare --as checkin &&
    "$SS" admin label "$f" Final --as version --date 2008-05-05T08:00 --user 'Mary Ann Smithson' \
      --comment shipped
}
labels_fixture >"$WORK/labels.log" 2>&1 || fail "building the label fixture: $(cat "$WORK/labels.log")"
check_report history_labels.txt 0 HISTORY -I- '$/Labels/f.txt'
# A numbered label gives the bytes and the time of the version it labels; the latest number is a label.
get_check '$/Labels/f.txt' 3 "$L/main1" '2008-05-02 10:00'
get_check '$/Labels/f.txt' 4 "$L/main1" '2008-05-02 10:00'
get_check '$/Labels/f.txt' 5 "$L/main2" '2008-05-03 12:00'
get_check '$/Labels/f.txt' 7 "$L/main3" '2008-05-04 13:00'
run GET -I-Y -W "-GL$G" '$/Labels/f.txt'
cmp -s "$G/f.txt" "$L/main3" || fail "GET without -V of a file whose newest entry is a numbered label"
check_error 100 'Version 8 of $/Labels/f.txt does not exist' GET "-GL$G" -V8 '$/Labels/f.txt'
run admin cat '$/Labels/f.txt' 4
cmp -s "$WORK/stdout" "$L/main1" || fail "admin cat of a numbered label"
# Only check-ins are versions to the admin listing; their numbers keep their gaps.
run admin versions '$/Labels/f.txt'
[ "$(cut -f1 "$WORK/stdout" | tr -d '\r' | tr '\n' ' ')" = '1 2 5 6 ' ] ||
  fail "admin versions with numbered labels: $(cat -A "$WORK/stdout")"
check_admin_error label '$/Labels/f.txt' X --as checkin
check_admin_error label '$/Labels/f.txt' X --as checkin --user Admin
check_admin_error label '$/Labels/f.txt' X --as checkin --date 2008-05-06T08:00
check_admin_error label '$/Labels/f.txt' X --as entry
run admin checkin '$/Labels/f.txt' "$L/a" --date 2008-05-06T08:00
run admin label '$/Labels/f.txt' Y --as checkin
run admin label '$/Labels/f.txt' Z --as checkin
[ "$rc" = 100 ] || fail "a check-in took a second label in its entry"

# --- Project operations (a database of their own): every operation, then the listing as it stands.
export SSDIR="$WORK/opsdb"
ops_fixture() {
  local a="$SS admin"
  $a create-db && $a adduser Jane &&
    $a mkproj '$/Ops' --date 2009-01-01T08:00 --comment 'The project' &&
    $a mkproj '$/Ops/lib' --date 2009-01-01T08:05 --user Jane &&
    $a mkproj '$/Ops/old' --date 2009-01-01T08:06 &&
    $a mkproj '$/Other' --date 2009-01-01T08:07 &&
    $a add '$/Ops/a.c' "$L/a" --date 2009-01-02T09:00 --comment 'First' &&
    $a add '$/Ops/lib/util.c' "$L/main1" --date 2009-01-02T09:10 --user Jane &&
    $a add '$/Ops/gone.txt' "$L/a" --date 2009-01-02T09:20 &&
    $a add '$/Ops/kept.txt' "$L/a" --date 2009-01-02T09:21 &&
    $a add '$/Ops/doomed.txt' "$L/a" --date 2009-01-02T09:22 &&
    $a add '$/Other/moving.c' "$L/a" --date 2009-01-02T09:30 &&
    $a checkin '$/Ops/a.c' "$L/main2" --date 2009-01-03T10:00 &&
    $a rename '$/Ops/a.c' b.c --date 2009-01-03T10:05 --comment 'Clearer name' &&
    $a checkin '$/Ops/b.c' "$L/main3" --date 2009-01-03T10:10 &&
    $a rename '$/Ops/old' new --date 2009-01-03T10:15 &&
    $a delete '$/Ops/gone.txt' --date 2009-01-04T11:00 &&
    $a delete '$/Ops/kept.txt' --date 2009-01-04T11:01 &&
    $a recover '$/Ops/kept.txt' --date 2009-01-04T11:02 &&
    $a destroy '$/Ops/doomed.txt' --date 2009-01-04T11:03 &&
    $a share '$/Other/moving.c' '$/Ops/lib' --date 2009-01-05T12:00 &&
    $a delete '$/Other/moving.c' --date 2009-01-05T12:00 &&
    $a share '$/Ops/lib/util.c' '$/Ops' --date 2009-01-05T12:10 &&
    $a checkin '$/Ops/util.c' "$L/main2" --date 2009-01-05T12:20 --comment 'Through the share' &&
    $a share '$/Ops/b.c' '$/Ops/new' --version 2 --date 2009-01-05T12:30 &&
    $a checkin '$/Ops/b.c' "$L/main1" --date 2009-01-05T12:40 &&
    $a unpin '$/Ops/new/b.c' --date 2009-01-05T12:50 &&
    $a pin '$/Ops/new/b.c' 3 --date 2009-01-05T12:55 &&
    $a branch '$/Ops/util.c' --date 2009-01-06T13:00 --comment 'Own copy' &&
    $a checkin '$/Ops/util.c' "$L/main3" --date 2009-01-06T13:10 &&
    $a move '$/Ops/new' '$/Ops/lib' --date 2009-01-07T14:00 &&
    $a mkproj '$/Ops/tmp' --date 2009-01-07T14:10 &&
    $a delete '$/Ops/tmp' --date 2009-01-07T14:11 &&
    $a purge '$/Ops/tmp' --date 2009-01-07T14:12
}
ops_fixture >"$WORK/ops.log" 2>&1 || fail "building the operations fixture: $(cat "$WORK/ops.log")"
check_report dir_operations.txt 0 DIR '$/' -I- -R
# A share is the same file at two places: a check-in through either shows in both.
for path in '$/Ops/lib/util.c' '$/Ops/util.c'; do
  run admin versions "$path"
  [ "$(cut -f1,4 "$WORK/stdout" | tr -d '\r' | sed -n 2p)" = $'2\tThrough the share' ] ||
    fail "share: $path lacks the check-in made through the other path"
done
# After the branch each path has its own history.
run admin versions '$/Ops/lib/util.c'
[ "$(wc -l <"$WORK/stdout")" = 2 ] || fail "branch: the check-in after it reached the other path"
run admin cat '$/Ops/util.c' 4
cmp -s "$WORK/stdout" "$L/main3" || fail "branch: the branched path lost its own check-in"
# A check-in through a pinned path is refused; the pin holds while the file moves on.
check_admin_error checkin '$/Ops/lib/new/b.c' "$L/a"
# The refusals: no such item, deleted items, names taken, a subproject moved into itself.
check_admin_error delete '$/Ops/nope.c'
check_admin_error delete '$/Other/moving.c'
check_admin_error recover '$/Ops/b.c'
check_admin_error purge '$/Ops/b.c'
check_admin_error destroy '$/Other/moving.c'
check_admin_error rename '$/Ops/b.c' kept.txt
check_admin_error rename '$/Ops/b.c' 'a:b'
check_admin_error rename '$/Other/moving.c' x.c
check_admin_error share '$/Ops/b.c' '$/Ops'
check_admin_error share '$/Ops/b.c' '$/Nope'
check_admin_error share '$/Ops/kept.txt' '$/Other' --version 2
check_admin_error branch '$/Ops/kept.txt'
check_admin_error pin '$/Ops/kept.txt' 2
check_admin_error unpin '$/Ops/kept.txt'
check_admin_error move '$/Ops/lib' '$/Ops/lib/new'
check_admin_error move '$/Ops/b.c' '$/Other'
check_admin_error add '$/Other/moving.c' "$L/a"
check_admin_error checkin '$/Other/moving.c' "$L/a"
check_admin_error rollback '$/Ops/b.c' 4

# What the client shows of them: the project reports, their own entries and their files'
# interleaved by time, newest first.
check_report history_project_ops.txt 0 HISTORY -I- '$/Ops'
check_report history_project_lib.txt 0 HISTORY -I- '$/Ops/lib'
check_report history_project_other.txt 0 HISTORY -I- '$/Other'
check_report history_branched.txt 0 HISTORY -I- '$/Ops/util.c'
# Deleted items cannot be reached by name, nor what lies in a deleted project.
check_error 100 '$/Other/moving.c has been deleted.' GET "-GL$G" '$/Other/moving.c'
check_error 100 '$/other/MOVING.C has been deleted.' HISTORY '$/other/MOVING.C'
check_error 100 '$/Ops/gone.txt has been deleted.' DIR '$/Ops/gone.txt'
check_error 100 '$/Ops/doomed.txt is not an existing filename or project' HISTORY '$/Ops/doomed.txt'
check_error 100 '$/Ops/a.c is not an existing filename or project' HISTORY '$/Ops/a.c'
"$SS" admin delete '$/Ops/lib/new' --date 2009-01-08T08:00 >/dev/null 2>&1
check_error 100 '$/Ops/lib/new/b.c has been deleted.' GET "-GL$G" '$/Ops/lib/new/b.c'
"$SS" admin recover '$/Ops/lib/new' --date 2009-01-08T08:01 >/dev/null 2>&1
# A pinned path gives its version without -V; -V still reaches every version.
run GET -I-Y -W "-GL$G" '$/Ops/lib/new/b.c'
cmp -s "$G/b.c" "$L/main3" || fail "GET of a path pinned to version 3 is not version 3"
run GET -I-Y -W "-GL$G" -V4 '$/Ops/lib/new/b.c'
cmp -s "$G/b.c" "$L/main1" || fail "GET -V4 of a pinned path"
run GET -I-Y -W "-GL$G" '$/Ops/b.c'
cmp -s "$G/b.c" "$L/main1" || fail "GET of the unpinned path is not its newest version"
# The tree at a moment: names as they were, the version each file held, deleted items absent.
tree_of() {  # PROJECT DATE EXPECTED-LINES...
  local project=$1 at=$2
  shift 2
  run admin tree "$project" --at "$at"
  { [ $# = 0 ] || printf '%s\r\n' "$@"; } | cmp -s - "$WORK/stdout" ||
    fail "tree of $project at $at: $(tr -d '\r' <"$WORK/stdout" | tr '\n' ' ')"
}
tree_at() { tree_of '$/Ops' "$@"; }
tree_at 2009-01-01T08:05 'lib/'
tree_at 2009-01-02T09:21 $'a.c\t1' $'gone.txt\t1' $'kept.txt\t1' 'lib/' $'lib/util.c\t1' 'old/'
# A destroyed item cannot be rebuilt: it is absent before its destroy too.
tree_at 2009-01-04T11:01 $'b.c\t3' 'lib/' $'lib/util.c\t1' 'new/'
tree_at 2009-01-05T12:30 $'b.c\t3' $'kept.txt\t1' 'lib/' $'lib/moving.c\t1' $'lib/util.c\t2' 'new/' \
  $'new/b.c\t2' $'util.c\t2'
tree_at 2009-01-06T13:10 $'b.c\t4' $'kept.txt\t1' 'lib/' $'lib/moving.c\t1' $'lib/util.c\t2' 'new/' \
  $'new/b.c\t3' $'util.c\t4'
tree_at 2009-01-08T08:00 $'b.c\t4' $'kept.txt\t1' 'lib/' $'lib/moving.c\t1' $'lib/util.c\t2' \
  $'util.c\t4'
run admin tree '$/Ops' --at 2008-12-31T00:00
[ "$rc" = 0 ] && [ ! -s "$WORK/stdout" ] || fail "tree before the project was made is not empty"
check_admin_error tree '$/Ops' --at 2009-13-01T00:00
check_admin_error tree '$/Ops/b.c'
# tree-at writes that tree into a folder: the same paths, empty folders too, each file's bytes.
tree_into() {  # DATE FILE VERSION...: FILE (today's name too) holds VERSION
  local at=$1
  shift
  rm -rf "$G/at"
  run admin tree '$/Ops' --at "$at"
  tr -d '\r' <"$WORK/stdout" | sed 's/\t.*//' >"$G/want"
  run admin tree-at '$/Ops' "$at" "$G/at"
  [ "$rc" = 0 ] || fail "tree-at $at: exit $rc: $(cat "$WORK/stderr")"
  (cd "$G/at" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | LC_ALL=C sort) |
    cmp -s - "$G/want" || fail "tree-at $at: the folder holds other paths than tree gives"
  while [ $# -gt 0 ]; do
    "$SS" admin cat "\$/Ops/$1" "$2" | cmp -s - "$G/at/$1" || fail "tree-at $at: $1 is not version $2"
    shift 2
  done
}
tree_into 2009-01-04T11:01 b.c 3
[ -d "$G/at/new" ] || fail "tree-at leaves out the empty folder new"
tree_into 2009-01-06T13:10 b.c 4 util.c 4 lib/util.c 2
check_admin_error tree-at '$/Ops' 2009-01-06T13:10 "$G/at"
check_admin_error tree-at '$/Ops' 2009-01-06 "$G/at2"
check_admin_error tree-at '$/Ops/b.c' 2009-01-06T13:10 "$G/at3"

# --- Pins: a path pinned in its project lists as "name;N"; a pin may be written in the older
# wording of a pinned share.
export SSDIR="$WORK/pinsdb"
{ "$SS" admin create-db && "$SS" admin mkproj '$/Pins' --date 2011-02-01T08:00 &&
  "$SS" admin mkproj '$/Src' --date 2011-02-01T08:00 &&
  "$SS" admin add '$/Pins/a.txt' "$L/main1" --date 2011-02-01T09:00 &&
  "$SS" admin checkin '$/Pins/a.txt' "$L/main2" --date 2011-02-01T09:10 &&
  "$SS" admin checkin '$/Pins/a.txt' "$L/main3" --date 2011-02-01T09:20 &&
  "$SS" admin add '$/Pins/b.txt' "$L/main1" --date 2011-02-01T09:30 &&
  "$SS" admin checkin '$/Pins/b.txt' "$L/main2" --date 2011-02-01T09:40 &&
  "$SS" admin add '$/Src/c.txt' "$L/main1" --date 2011-02-01T09:50 &&
  "$SS" admin checkin '$/Src/c.txt' "$L/main2" --date 2011-02-01T09:55 &&
  "$SS" admin pin '$/Pins/a.txt' 2 --as shared --date 2011-02-02T10:00 &&
  "$SS" admin pin '$/Pins/b.txt' 1 --date 2011-02-02T10:10 &&
  "$SS" admin share '$/Src/c.txt' '$/Pins' --version 1 --date 2011-02-02T10:20; } \
  >"$WORK/pins.log" 2>&1 || fail "building the pin fixture: $(cat "$WORK/pins.log")"
run DIR '$/Pins' -I-
printf '%s\r\n' '$/Pins:' 'a.txt;2' 'b.txt;1' 'c.txt;1' '' '4 item(s)' | cmp -s - "$WORK/stdout" ||
  fail "DIR of pinned paths: $(tr -d '\r' <"$WORK/stdout" | tr '\n' ' ')"
run DIR '$/Src' -I-
grep -qx $'c.txt\r' "$WORK/stdout" || fail "DIR: the share's source is not pinned, its listing says otherwise"
run HISTORY '$/Pins'
for line in '$/Pins/a.txt;2 shared' '$/Pins/b.txt pinned to version 1' '$/Src/c.txt;1 shared'; do
  grep -qxF "$line"$'\r' "$WORK/stdout" || fail "HISTORY \$/Pins: no line $line"
done
# Written as a share, it is a pin all the same: GET, the tree, a check-in refused, an unpin.
run GET -I-Y -W "-GL$G" '$/Pins/a.txt'
cmp -s "$G/a.txt" "$L/main2" || fail "GET of a path pinned in the older wording is not the pinned version"
tree_of '$/Pins' 2011-02-02T10:20 $'a.txt\t2' $'b.txt\t1' $'c.txt\t1'
check_admin_error checkin '$/Pins/a.txt' "$L/a"
check_admin_error pin '$/Pins/a.txt' 1 --as pinned
"$SS" admin unpin '$/Pins/a.txt' --date 2011-02-03T08:00 >/dev/null 2>&1 || fail "unpin of a.txt"
run DIR '$/Pins' -I-
grep -qx $'a.txt\r' "$WORK/stdout" || fail "DIR: an unpinned path still shows a version"
tree_of '$/Pins' 2011-02-02T10:00 $'a.txt\t2' $'b.txt\t2'
tree_of '$/Pins' 2011-02-03T08:00 $'a.txt\t3' $'b.txt\t1' $'c.txt\t1'

# --- Entries of one minute keep the order they were made in: in the reports, the trees and GET -VL.
export SSDIR="$WORK/tiesdb"
printf 'old\r\n' >"$L/old"
printf 'new\r\n' >"$L/new"
ties_fixture() {
  local a="$SS admin"
  $a create-db && $a mkproj '$/A' --date 2012-01-01T08:00 && $a mkproj '$/P' --date 2012-01-01T08:00 &&
    $a mkproj '$/A/Sub' --date 2012-01-01T08:30 &&
    $a add '$/P/a.txt' "$L/old" --date 2012-01-02T09:00 &&
    $a add '$/P/b.txt' "$L/old" --date 2012-01-02T09:00 &&
    $a add '$/A/s.c' "$L/main1" --date 2012-01-02T09:00 &&
    $a add '$/A/t.c' "$L/main1" --date 2012-01-02T09:00 &&
    $a add '$/A/Sub/x.c' "$L/old" --date 2012-01-02T09:00 &&
    $a delete '$/P/a.txt' --date 2012-01-03T10:00 && $a purge '$/P/a.txt' --date 2012-01-03T10:00 &&
    $a add '$/P/a.txt' "$L/new" --date 2012-01-03T10:00 &&
    $a rename '$/P/b.txt' c.txt --date 2012-01-03T11:00 &&
    $a add '$/P/b.txt' "$L/new" --date 2012-01-03T11:00 &&
    $a share '$/A/s.c' '$/P' --date 2012-01-03T12:00 &&
    $a checkin '$/P/s.c' "$L/main2" --date 2012-01-03T12:00 &&
    $a checkin '$/A/t.c' "$L/main2" --date 2012-01-03T12:30 &&
    $a share '$/A/t.c' '$/P' --date 2012-01-03T12:30 &&
    $a checkin '$/P/c.txt' "$L/main1" --date 2012-01-03T13:00 &&
    $a label '$/P' Mid --date 2012-01-03T13:00 &&
    $a checkin '$/P/c.txt' "$L/main2" --date 2012-01-03T13:00 &&
    $a branch '$/P/s.c' --date 2012-01-03T14:00 &&
    $a checkin '$/A/s.c' "$L/main3" --date 2012-01-03T14:00 &&
    $a move '$/A/Sub' '$/P' --date 2012-01-03T15:00 && $a mkproj '$/A/Sub' --date 2012-01-03T15:00
}
ties_fixture >"$WORK/ties.log" 2>&1 || fail "building the fixture of one minute: $(cat "$WORK/ties.log")"
check_report history_project_ties.txt 0 HISTORY -I- '$/P'
run HISTORY '$/P/c.txt'
[ "$(tr -d '\r' <"$WORK/stdout" | awk '/^\*+  Version/ { printf "v%s ", $3 } /^Label: / { print $2 }' |
  tr '\n' ' ')" = 'v3 "Mid" v2 v1 ' ] ||
  fail "one minute: the label from above does not stand between the check-ins around it"
label_get_one() {  # LABEL ITEM EXPECTED-LOCAL
  rm -rf "$G/one" && mkdir -p "$G/one"
  run GET -I-Y -W "-GL$G/one" "-VL$1" "$2"
  [ "$rc" = 0 ] && cmp -s "$G/one/${2##*/}" "$3" || fail "one minute: GET -VL$1 $2 is not $3"
}
label_get_one Mid '$/P/c.txt' "$L/main1"
rm -rf "$G/one" && mkdir -p "$G/one"
run GET -I-Y -W "-GL$G/one" -VLMid -R '$/P'
cmp -s "$G/one/c.txt" "$L/main1" && cmp -s "$G/one/a.txt" "$L/new" && cmp -s "$G/one/s.c" "$L/main2" ||
  fail "one minute: GET -VLMid -R \$/P is not the project at the label"
# A purged file cannot be rebuilt: the old a.txt is never there.
tree_of '$/P' 2012-01-03T09:59 $'b.txt\t1'
tree_of '$/P' 2012-01-03T10:59 $'a.txt\t1' $'b.txt\t1'
tree_of '$/P' 2012-01-03T11:00 $'a.txt\t1' $'b.txt\t1' $'c.txt\t1'
tree_of '$/' 2012-01-03T14:59 'A/' 'A/Sub/' $'A/Sub/x.c\t1' $'A/s.c\t3' $'A/t.c\t2' 'P/' $'P/a.txt\t1' \
  $'P/b.txt\t1' $'P/c.txt\t3' $'P/s.c\t3' $'P/t.c\t2'
tree_of '$/' 2012-01-03T15:00 'A/' 'A/Sub/' $'A/s.c\t3' $'A/t.c\t2' 'P/' 'P/Sub/' $'P/Sub/x.c\t1' \
  $'P/a.txt\t1' $'P/b.txt\t1' $'P/c.txt\t3' $'P/s.c\t3' $'P/t.c\t2'
# The files as they were: the new a.txt, b.txt's bytes under its old name and the new file
# under it, the branched copy and the check-in through the other path.
for case in "2012-01-03T10:00 P/a.txt new" "2012-01-03T10:59 P/b.txt old" \
  "2012-01-03T11:00 P/b.txt new" "2012-01-03T11:00 P/c.txt old" "2012-01-03T14:00 P/s.c main2" \
  "2012-01-03T14:00 A/s.c main3"; do
  read -r at file bytes <<<"$case"
  rm -rf "$G/at"
  run admin tree-at '$/' "$at" "$G/at"
  cmp -s "$G/at/$file" "$L/$bytes" || fail "one minute: tree-at $at: $file does not hold $bytes"
done
# Records written before the database numbered its entries keep one order of their own
# inside a minute: a project's own entries count as older than its files'.
find "$SSDIR/data" -name history.txt -exec sed -i '/^sequence /d' {} +
rm "$SSDIR/data/sequence.txt"
check_report history_project_ties_unnumbered.txt 0 HISTORY -I- '$/P'

# --- Labels on projects, from above, promoted, put on an older version, moved; GET by label.
export SSDIR="$WORK/reldb"
rel_fixture() {
  local a="$SS admin"
  $a create-db && $a adduser Jane &&
    $a mkproj '$/Rel/lib' --date 2010-02-01T09:00 &&
    $a add '$/Rel/a.c' "$L/main1" --date 2010-02-01T09:10 --comment 'First' &&
    $a add '$/Rel/lib/b.c' "$L/main1" --date 2010-02-01T09:11 &&
    $a add '$/Rel/gone.c' "$L/a" --date 2010-02-01T09:12 &&
    $a label '$/Rel' 1.0 --date 2010-02-02T10:00 --comment 'First release' &&
    $a add '$/Rel/late.c' "$L/a" --date 2010-02-02T10:30 &&
    $a checkin '$/Rel/a.c' "$L/main2" --date 2010-02-03T11:00 &&
    $a label '$/Rel/a.c' 1.0 --as version --date 2010-02-03T11:05 --user Jane --comment 'Fixed for 1.0' &&
    $a checkin '$/Rel/lib/b.c' "$L/main2" --date 2010-02-03T11:10 &&
    $a label '$/Rel/lib' lib-1 --date 2010-02-03T11:20 &&
    $a checkin '$/Rel/lib/b.c' "$L/main3" --date 2010-02-03T11:30 &&
    $a label '$/Rel/a.c' old --version 1 --comment 'Found later' &&
    $a label '$/Rel/a.c' latest --as version --date 2010-02-04T08:00 &&
    $a checkin '$/Rel/a.c' "$L/main3" --date 2010-02-04T09:00 &&
    $a label '$/Rel/a.c' latest --as version --date 2010-02-04T09:05 &&
    $a label '$/' Top --date 2010-02-05T12:00 --comment 'Everything' &&
    $a label '$/Rel' Again --date 2010-02-05T12:30 &&
    $a label '$/Rel' again --date 2010-02-05T12:40 --comment 'Moved' &&
    $a delete '$/Rel/gone.c' --date 2010-02-06T08:00
}
rel_fixture >"$WORK/rel.log" 2>&1 || fail "building the label fixture: $(cat "$WORK/rel.log")"
check_report history_project_rel.txt 0 HISTORY -I- '$/Rel'
check_report history_label_moves.txt 0 HISTORY -I- '$/Rel/a.c'
check_report history_labels_above.txt 0 HISTORY -I- '$/Rel/lib/b.c'
check_report history_project_lib_labels.txt 0 HISTORY -I- '$/Rel/lib'
# GET by label: a file's own label wins (promotion), else its version at the project label.
label_get() {  # LABEL ITEM EXPECTED-LOCAL [DATE]
  rm -rf "$G/label" && mkdir -p "$G/label"
  run GET -I-Y -W -GTM "-GL$G/label" "-VL$1" "$2"
  [ "$rc" = 0 ] && cmp -s "$G/label/${2##*/}" "$3" || fail "GET -VL$1 $2: exit $rc $(cat "$WORK/stdout")"
  [ -z "${4:-}" ] || [ "$(stat -c %Y "$G/label/${2##*/}")" = "$(date -u -d "$4" +%s)" ] ||
    fail "GET -VL$1 $2: time is not $4"
}
label_get 1.0 '$/Rel/a.c' "$L/main2" '2010-02-03 11:00'
label_get 1.0 '$/Rel/lib/b.c' "$L/main1" '2010-02-01 09:11'
label_get lib-1 '$/Rel/lib/b.c' "$L/main2"
label_get old '$/Rel/a.c' "$L/main1"
label_get LATEST '$/Rel/a.c' "$L/main3"
label_get Top '$/Rel/lib/b.c' "$L/main3"
check_error 100 'Version "1.0" of $/Rel/late.c does not exist' GET "-GL$G" '-VL1.0' '$/Rel/late.c'
check_error 100 'Version "nope" of $/Rel/a.c does not exist' GET "-GL$G" '-VLnope' '$/Rel/a.c'
check_error 100 'Version "nope" of $/Rel does not exist' GET "-GL$G" '-VLnope' -R '$/Rel'
check_error 100 'Version "say"hi" of $/Rel/a.c does not exist' GET "-GL$G" '-VLsay"hi' '$/Rel/a.c'
check_error 100 'Invalid label: -VL x' GET "-GL$G" '-VL x' '$/Rel/a.c'
# A project by label: its tree as the label has it, a subproject's label only its part,
# nothing deleted since.
label_tree() {  # LABEL SWITCHES EXPECTED...
  local label=$1 switches=$2
  shift 2
  rm -rf "$G/tree" && mkdir -p "$G/tree"
  run GET -I-Y -W "-GL$G/tree" "-VL$label" $switches '$/Rel'
  [ "$rc" = 0 ] || fail "GET -VL$label $switches \$/Rel: exit $rc $(cat "$WORK/stdout")"
  local got
  got=$(cd "$G/tree" && find . -mindepth 1 | sort | while read -r f; do
    if [ -d "$f" ]; then echo "${f#./}/"; else echo "${f#./} $(sha256sum <"$f" | cut -c1-8)"; fi
  done | tr '\n' ' ')
  [ "$got" = "$* " ] || fail "GET -VL$label $switches \$/Rel: $got"
}
h() { sha256sum <"$L/$1" | cut -c1-8; }
label_tree 1.0 -R "a.c $(h main2)" "lib/" "lib/b.c $(h main1)"
label_tree 1.0 '' "a.c $(h main2)"
label_tree lib-1 -R "lib/" "lib/b.c $(h main2)"
label_tree Top -R "a.c $(h main3)" "late.c $(h a)" "lib/" "lib/b.c $(h main3)"
rm -rf "$G/tree" && mkdir -p "$G/tree"
run GET -I-Y -W "-GL$G/tree" -R '$/Rel/lib'
[ "$rc" = 0 ] && cmp -s "$G/tree/b.c" "$L/main3" || fail "GET -R of a project without a label"

# --- A subproject moved into a project from outside it, out again and back, twice in one minute.
export SSDIR="$WORK/movesdb"
moves_fixture() {
  local a="$SS admin"
  $a create-db && $a mkproj '$/P' --date 2014-01-01T08:00 && $a mkproj '$/Outside/Sub' --date 2014-01-01T08:00 &&
    $a add '$/P/p.txt' "$L/a" --date 2014-01-01T09:00 &&
    $a add '$/Outside/Sub/s.txt' "$L/main1" --date 2014-01-01T09:00 &&
    $a move '$/Outside/Sub' '$/P' --date 2014-01-02T10:00 &&
    $a move '$/P/Sub' '$/Outside' --date 2014-01-03T10:00 &&
    $a move '$/Outside/Sub' '$/P' --date 2014-01-04T10:00 &&
    $a move '$/P/Sub' '$/Outside' --date 2014-01-05T10:00 && $a label '$/P' Away --date 2014-01-05T10:00 &&
    $a move '$/Outside/Sub' '$/P' --date 2014-01-05T10:00
}
moves_fixture >"$WORK/moves.log" 2>&1 || fail "building the moves fixture: $(cat "$WORK/moves.log")"
moves() {  # PROJECT: its "moved from" and "moved to" lines, counted
  run HISTORY "$1"
  echo "$(grep -c ' moved from \$/P/Sub.$' "$WORK/stdout") $(grep -c ' moved to \$/P/Sub.$' "$WORK/stdout")"
}
[ "$(moves '$/P')" = '3 2' ] && [ "$(moves '$/Outside')" = '2 3' ] ||
  fail "moves: the reports do not show each move on both sides: $(moves '$/P'), $(moves '$/Outside')"
tree_of '$/P' 2014-01-01T09:00 $'p.txt\t1'
tree_of '$/P' 2014-01-02T10:00 'Sub/' $'Sub/s.txt\t1' $'p.txt\t1'
tree_of '$/P' 2014-01-03T10:00 $'p.txt\t1'
tree_of '$/Outside' 2014-01-03T10:00 'Sub/' $'Sub/s.txt\t1'
tree_of '$/Outside' 2014-01-04T10:00
tree_of '$/P' 2014-01-05T10:00 'Sub/' $'Sub/s.txt\t1' $'p.txt\t1'
rm -rf "$G/at"
run admin tree-at '$/P' 2014-01-03T10:00 "$G/at"
[ "$rc" = 0 ] && [ ! -e "$G/at/Sub" ] && [ -f "$G/at/p.txt" ] || fail "moves: tree-at \$/P holds Sub while it is outside"
rm -rf "$G/at"
run admin tree-at '$/P' 2014-01-04T10:00 "$G/at"
cmp -s "$G/at/Sub/s.txt" "$L/main1" || fail "moves: tree-at \$/P lacks Sub while it is inside"
# The label stands between the move out and the move back of one minute: Sub is outside then.
rm -rf "$G/tree" && mkdir -p "$G/tree"
run GET -I-Y -W "-GL$G/tree" -VLAway -R '$/P'
[ "$rc" = 0 ] && [ ! -e "$G/tree/Sub" ] && [ -f "$G/tree/p.txt" ] || fail "moves: GET -VLAway -R \$/P holds Sub"

# --- Names as the client takes them: the characters it allows, action words, a dot at the end.
export SSDIR="$WORK/namesdb"
SPECIAL='[x] {y} ^z! ,w $v=1.txt'
PROJ='Build (old) [2] {x} ^!,=@%$'
names_fixture() {
  local a="$SS admin"
  $a create-db && $a adduser 'Smith, J.' && $a mkproj '$/N' --date 2013-01-01T08:00 &&
    $a mkproj "\$/N/$PROJ" --date 2013-01-01T08:01 &&
    $a mkproj '$/N/p renamed to q' --date 2013-01-01T08:02 &&
    $a add '$/N/Copy of plan (2).doc' "$L/main1" --date 2013-01-02T09:00 &&
    $a add '$/N/a@b;1=x%.txt' "$L/main2" --date 2013-01-02T09:01 --user 'smith, j.' &&
    $a add "\$/N/$SPECIAL" "$L/main3" --date 2013-01-02T09:02 &&
    $a add '$/N/old renamed to new.txt' "$L/a" --date 2013-01-02T09:03 &&
    $a add '$/N/x added' "$L/a" --date 2013-01-02T09:04 &&
    $a add '$/N/dot.' "$L/main1" --date 2013-01-02T09:05 && $a add '$/N/dot' "$L/main2" --date 2013-01-02T09:06 &&
    $a add '$/N/CON' "$L/a" --date 2013-01-02T09:07 && $a add '$/N/mail@home.txt' "$L/a" --date 2013-01-02T09:08 &&
    $a add "\$/N/$PROJ/in;side.c" "$L/a" --date 2013-01-02T09:09 &&
    $a rename '$/N/old renamed to new.txt' 'new renamed to old.txt' --date 2013-01-03T10:00 &&
    $a rename '$/N/p renamed to q' 'q added' --date 2013-01-03T10:01 &&
    $a label '$/N/a@b;1=x%.txt' 'say "hi"' --date 2013-01-03T10:02 &&
    $a share '$/N/a@b;1=x%.txt' "\$/N/$PROJ" --version 1 --date 2013-01-03T10:03 &&
    $a delete '$/N/x added' --date 2013-01-03T10:04
}
names_fixture >"$WORK/names.log" 2>&1 || fail "building the names fixture: $(cat "$WORK/names.log")"
check_report dir_names.txt 0 DIR '$/N' -I- -R
check_report history_project_names.txt 0 HISTORY -I- '$/N'
check_report history_names.txt 0 HISTORY -I- '$/N/a@b;1=x%.txt'
run HISTORY "\$/N/$PROJ"
grep -qxF $'$/N/a@b;1=x%.txt;1 shared\r' "$WORK/stdout" || fail "names: no pinned share of a@b;1=x%.txt"
# Each file comes back under its own name, "dot." and "dot" apart.
for case in "Copy of plan (2).doc main1" "a@b;1=x%.txt main2" "$SPECIAL main3" "dot. main1" "dot main2" \
  "new renamed to old.txt a" "CON a"; do
  bytes=${case##* }
  name=${case% *}
  rm -rf "$G/names" && mkdir -p "$G/names"
  run GET -I-Y -W "-GL$G/names" "\$/N/$name"
  [ "$rc" = 0 ] && cmp -s "$G/names/$name" "$L/$bytes" || fail "names: GET of \$/N/$name: $(cat "$WORK/stdout")"
done
label_get 'say "hi"' '$/N/a@b;1=x%.txt' "$L/main2"
rm -rf "$G/at"
run admin tree-at '$/N' 2013-01-03T10:04 "$G/at"
(cd "$G/at" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' '|') >"$G/found"
[ "$(cat "$G/found")" = "./$PROJ|./$PROJ/a@b;1=x%.txt|./$PROJ/in;side.c|./CON|./Copy of plan (2).doc|./$SPECIAL|./a@b;1=x%.txt|./dot|./dot.|./mail@home.txt|./new renamed to old.txt|./q added|" ] ||
  fail "names: tree-at holds $(cat "$G/found")"
tree_of '$/N' 2013-01-03T09:59 "$PROJ/" "$PROJ/in;side.c"$'\t1' $'CON\t1' $'Copy of plan (2).doc\t1' \
  "$SPECIAL"$'\t1' $'a@b;1=x%.txt\t1' $'dot\t1' $'dot.\t1' $'mail@home.txt\t1' $'old renamed to new.txt\t1' \
  'p renamed to q/' $'x added\t1'
# A user whose name holds a comma logs in through SSUSER (-Y splits at the first comma).
SSUSER='Smith, J.' run DIR '$/N'
[ "$rc" = 0 ] || fail "names: the login of 'Smith, J.' from SSUSER: $(cat "$WORK/stdout")"
# A fault rule names a path with "@": a version number after the last "@" only.
rm -f "$SSDIR/faults.state"
SS_FAULTS='GET:$/N/mail@home.txt@1=fail' run GET -I-Y -W "-GL$G" -V1 '$/N/mail@home.txt'
[ "$rc" = 100 ] || fail "names: the fault rule of GET:\$/N/mail@home.txt@1 did not hit"
SS_FAULTS='HISTORY:$/N/mail@home.txt=fail' run HISTORY '$/N/mail@home.txt'
[ "$rc" = 100 ] || fail "names: the fault rule of HISTORY:\$/N/mail@home.txt did not hit"

# --- Rollback: the versions above N go (at every path that shares the file), the next entry says so.
export SSDIR="$WORK/rollbackdb"
{ "$SS" admin create-db && "$SS" admin mkproj '$/R/s' --date 2011-01-01T08:00 &&
  "$SS" admin add '$/R/f.c' "$L/main1" --date 2011-01-01T09:00 &&
  "$SS" admin checkin '$/R/f.c' "$L/main2" --date 2011-01-01T10:00 &&
  "$SS" admin label '$/R/f.c' Gone --as version --date 2011-01-01T10:30 &&
  "$SS" admin checkin '$/R/f.c' "$L/main3" --date 2011-01-01T11:00 &&
  "$SS" admin share '$/R/f.c' '$/R/s' --date 2011-01-01T11:30 &&
  "$SS" admin rollback '$/R/s/f.c' 1 --date 2011-01-02T09:00 --comment 'Back to the first'; } \
  >"$WORK/rollback.log" 2>&1 || fail "building the rollback fixture: $(cat "$WORK/rollback.log")"
check_report history_rollback.txt 0 HISTORY -I- '$/R/f.c'
for path in '$/R/f.c' '$/R/s/f.c'; do
  run admin versions "$path"
  [ "$(cut -f1 "$WORK/stdout" | tr -d '\r' | tr '\n' ' ')" = '1 2 ' ] || fail "rollback of $path: $(cat "$WORK/stdout")"
  run GET -I-Y -W "-GL$G" "$path"
  cmp -s "$G/f.c" "$L/main1" || fail "rollback: GET of $path is not version 1's bytes"
done
check_error 100 'Version 3 of $/R/f.c does not exist' GET "-GL$G" -V3 '$/R/f.c'
check_admin_error rollback '$/R/f.c' 2
check_admin_error rollback '$/R/f.c' 0

# --- The generator: the same seed gives the same database, and the listing holds what was generated.
gen() {  # DB ARGS...
  local db=$1
  shift
  SSDIR="$db" "$SS" admin create-db && SSDIR="$db" "$SS" admin generate "$@"
}
gen "$WORK/g1" '$/Gen' --files 40 --versions 1-12 --depth 2 --seed 7 >"$WORK/g1.out" 2>&1 || fail "generate g1"
gen "$WORK/g2" '$/Gen' --files 40 --versions 1-12 --depth 2 --seed 7 >/dev/null 2>&1 || fail "generate g2"
gen "$WORK/g3" '$/Gen' --files 40 --versions 1-12 --depth 2 --seed 8 >/dev/null 2>&1 || fail "generate g3"
[ "$(digest "$WORK/g1")" = "$(digest "$WORK/g2")" ] || fail "the same seed gave different databases"
[ "$(digest "$WORK/g1")" != "$(digest "$WORK/g3")" ] || fail "another seed gave the same database"
export SSDIR="$WORK/g1"
run DIR '$/Gen' -I- -R
listing=$(tr -d '\r' <"$WORK/stdout")
# 1 + 2 + 4 subprojects in two levels and Empty: 8 projects, 40 files.
[ "$(grep -c '^\$/Gen.*:$' <<<"$listing")" = 8 ] || fail "generated listing: not 8 project blocks"
[ "$(grep -c '^\$[^/]' <<<"$listing")" = 7 ] || fail "generated listing: not 7 subproject lines"
[ "$(grep -vc -e '^\$' -e '^$' -e 'item(s)$' -e '^No items found' <<<"$listing")" = 40 ] ||
  fail "generated listing: not 40 file lines"
[ "$(tail -n 1 <<<"$listing")" = '48 item(s)' ] || fail "generated listing: count line is not 48 item(s)"
grep -qx 'No items found under $/Gen/Empty' <<<"$listing" || fail "generated listing: no empty subproject"
# Every file's history and versions; the first file has the 12 of the range's top.
versions=0
current=
while IFS= read -r line; do
  case $line in
    '$'*:) current=${line%:}/ ;;
    '$'* | '' | *'item(s)' | 'No items found'*) ;;
    *)
      run admin versions "$current$line"
      versions=$((versions + $(wc -l <"$WORK/stdout")))
      ;;
  esac
done <<<"$listing"
read -r total < <(sed -n 's/.* files, \([0-9]*\) versions.*/\1/p' "$WORK/g1.out")
[ "$versions" = "$total" ] && [ "$versions" -gt 80 ] || fail "generator: $versions versions listed, summary says $total"
run admin versions '$/Gen/file0000.txt'
[ "$(wc -l <"$WORK/stdout")" = 12 ] || fail "generator: the first file has not 12 versions"
run HISTORY -I- '$/Gen/file0000.txt'
grep -q '^\*\*\*\*\*\*\*\*\*\*\*\*\*\*\*\*\*  Version 10  \*\*\*\*\*\*\*\*\*\*\*\*\*\*\*\*\*' "$WORK/stdout" ||
  fail "generator: no version 10 header"
cat "$WORK"/g1/data/projects/p-gen/{,*/,*/*/}f-*/history.txt | tr -d '\r' >"$WORK/histories"
for shape in '^comment Path "C:\\Program Files\\Tool\\" and \\"quoted\\"' '^comment Ends with a backslash \\$' \
  '^comment $' '^comment A long comment.\{950\}' '^comment - kept the old entry point' '^label ' \
  $'^comment \xc3\x9cberarbeitet' '^path .*/read me ' $'^path .*Gr\xc3\xb6\xc3\x9fe'; do
  grep -q -- "$shape" "$WORK/histories" || fail "generator: nothing matches $shape"
done
blob=$(sed -n 's/^path \(.*blob 0002.bin\)$/\1/p' "$WORK/histories")
run GET -I-Y -W "-GL$G" -V1 "$blob"
grep -qaP '\x00' "$G/blob 0002.bin" && grep -qaP '\r$' "$G/blob 0002.bin" || fail "generator: blob has no NUL or CR LF"
# --labels: the same project with the labels placed otherwise; "block" is the default.
gen "$WORK/g5" '$/Gen' --files 40 --versions 1-12 --depth 2 --seed 7 --labels block >/dev/null 2>&1 ||
  fail "generate g5"
[ "$(digest "$WORK/g1")" = "$(digest "$WORK/g5")" ] || fail "--labels block differs from the default"
gen "$WORK/g6" '$/Gen' --files 40 --versions 1-12 --depth 2 --seed 7 --labels mixed >"$WORK/g6.out" 2>&1 ||
  fail "generate g6"
cmp -s "$WORK/g1.out" "$WORK/g6.out" || fail "--labels mixed changed the summary: $(cat "$WORK/g6.out")"
cat "$WORK"/g6/data/projects/p-gen/{,*/,*/*/}f-*/history.txt | tr -d '\r' >"$WORK/histories6"
for shape in '^number ' '^labelled ' '^label '; do
  grep -q -- "$shape" "$WORK/histories6" || fail "--labels mixed: nothing matches $shape"
done
SSDIR="$WORK/g6" run HISTORY -I- '$/Gen/file0000.txt'
tr -d '\r' <"$WORK/stdout" | grep -B1 -A3 '^Label: ' | grep -q '^\*\{17\}  Version' ||
  fail "--labels mixed: no entry in file0000.txt with both a number and a label"
SSDIR="$WORK/g6" run admin versions '$/Gen/file0000.txt'
[ "$(wc -l <"$WORK/stdout")" = 12 ] || fail "--labels mixed: file0000.txt has not 12 check-ins"
check_admin_error generate '$/Gen2' --files 3 --labels some
# --order time: check-ins interleaved across files, in changesets, across both changes of
# summer time in 2004, one clock going back. One line per check-in of the records:
# date, path, version, user, first comment line.
checkins() {  # DB
  find "$1/data/projects" -name history.txt -print0 | xargs -0 cat | awk '
    function flush() { if (isv) print d "\t" path "\t" v "\t" u "\t" c; isv = 0 }
    { sub(/\r$/, "") }
    /^path / { flush(); path = substr($0, 6) }
    /^version / { flush(); v = $2; isv = 1; c = "" }
    /^label / { flush() }
    /^user / { u = substr($0, 6) }
    /^date / { d = $2 }
    /^comment / { if (c == "") c = substr($0, 9) }
    END { flush() }' | sort
}
gen "$WORK/t1" '$/T' --files 30 --versions 2-6 --order time --seed 3 >"$WORK/t1.out" 2>&1 || fail "generate t1"
gen "$WORK/t2" '$/T' --files 30 --versions 2-6 --order time --seed 3 >/dev/null 2>&1 || fail "generate t2"
[ "$(digest "$WORK/t1")" = "$(digest "$WORK/t2")" ] || fail "--order time: the same seed gave different databases"
checkins "$WORK/t1" >"$WORK/t1.checkins"
read -r total < <(sed -n 's/.* files, \([0-9]*\) versions.*/\1/p' "$WORK/t1.out")
[ "$(wc -l <"$WORK/t1.checkins")" = "$total" ] || fail "--order time: $(wc -l <"$WORK/t1.checkins") check-ins, summary says $total"
# Interleaved: between two versions of some file another file was checked in.
awk -F'\t' '{ if (($2 in last) && last[$2] < NR - 1) found = 1; last[$2] = NR } END { exit !found }' \
  "$WORK/t1.checkins" || fail "--order time: no file's versions have another check-in between them"
# Changesets: two files or more, one user and one comment, within a minute (the first line of
# "Changeset N:" comments names it); another user's check-in within one of them.
awk -F'\t' '$5 ~ /^Changeset [0-9]+:/ { n = $5; sub(/:.*/, "", n)
    if (!(n in first)) first[n] = $1; else if ($1 > first[n]) late[n] = $1
    files[n]++; users[n, $4] = 1 }
  END { for (n in files) { if (files[n] < 2) exit 1; if (n in late) {
      split(first[n], a, /[-T:]/); split(late[n], b, /[-T:]/)
      if (b[4] * 60 + b[5] - a[4] * 60 - a[5] != 1) exit 1 } ++sets }
    exit sets < 3 }' "$WORK/t1.checkins" || fail "--order time: changesets are not 2+ files within a minute"
awk -F'\t' '{ line[NR] = $0 } $5 ~ /^Changeset [0-9]+:/ { n = $5; sub(/:.*/, "", n)
    if (!(n in first)) { first[n] = $1; user[n] = $4 } }
  END { for (i in line) { split(line[i], f, "\t"); for (n in first)
      if (f[1] == first[n] && f[4] != user[n] && index(f[5], n ":") != 1) found = 1 }
    exit !found }' "$WORK/t1.checkins" || fail "--order time: no other user's check-in inside a changeset"
grep -qP '^2004-03-28T02:\d\d\t' "$WORK/t1.checkins" || fail "--order time: nothing in the hour skipped in spring"
grep -qP '^2004-10-31T02:\d\d\t' "$WORK/t1.checkins" || fail "--order time: nothing in the hour repeated in autumn"
grep -P '\t\$/T/file0000.txt\t' "$WORK/t1.checkins" | sort -t$'\t' -k3,3n | awk -F'\t' '
  NR > 1 && $1 < previous { back++ } { previous = $1 } END { exit back != 1 }' ||
  fail "--order time: file0000.txt has not exactly one version dated before its predecessor"
for user in 'Integration Build' 'Build Server' Jane Admin; do
  grep -qP "\t$user\t" "$WORK/t1.checkins" || fail "--order time: no check-in of $user"
done
SSDIR="$WORK/t1" run HISTORY "$(awk -F'\t' '$4 == "Build Server" { print $2; exit }' "$WORK/t1.checkins")"
grep -q '^User: Build Server Date: ' "$WORK/stdout" || fail "--order time: no user line of a 12-character name"
# --operations and --project-labels: project operations and labels among the interleaved check-ins,
# the same for the same seed, the check-ins themselves those of the project without them.
gen "$WORK/o1" '$/T' --files 30 --versions 2-6 --order time --seed 3 --labels mixed --operations \
  --project-labels >"$WORK/o1.out" 2>&1 || fail "generate o1: $(cat "$WORK/o1.out")"
gen "$WORK/o2" '$/T' --files 30 --versions 2-6 --order time --seed 3 --labels mixed --operations \
  --project-labels >/dev/null 2>&1 || fail "generate o2"
[ "$(digest "$WORK/o1")" = "$(digest "$WORK/o2")" ] || fail "--operations: the same seed gave different databases"
gen "$WORK/o3" '$/T' --files 30 --versions 2-6 --order time --seed 3 --labels mixed >/dev/null 2>&1 ||
  fail "generate o3"
export SSDIR="$WORK/o1"
reports=$(run DIR '$/T' -R && tr -d '\r' <"$WORK/stdout" | sed -n 's/^\(\$\/.*\):$/\1/p' | while IFS= read -r p; do
  "$SS" HISTORY -I- "$p"; done | tr -d '\r')
# Each file's check-ins, by its bare name (renamed files keep theirs after "renamed " or "old "); the
# numbers may move up, where a promoted label took one. The operations add files of one version
# each (their comments say so) and purge one file, whose check-ins go.
bare_checkins() { checkins "$1" | awk -F'\t' '{ n = $2; sub(/.*\//, "", n); sub(/^(renamed|old) /, "", n); print $1 "\t" n "\t" $4 "\t" $5 }' | sort -u; }
purged=$(sed -n 's/^\(.*\) purged$/\1/p' <<<"$reports")
[ -n "$purged" ] || fail "--operations: nothing purged"
bare_checkins "$WORK/o1" | grep -v -e 'Own copy from here on' -e 'Made again after the purge' \
  -e 'A new file under the old name' -e 'Its name holds the words of an action' \
  -e 'A name with characters the client allows' >"$WORK/o1.checkins"
bare_checkins "$WORK/o3" | awk -F'\t' -v gone="$purged" '$2 != gone' >"$WORK/o3.checkins"
cmp -s "$WORK/o1.checkins" "$WORK/o3.checkins" || fail "--operations changed the check-ins"
for shape in ' renamed to renamed ' '^\$.* renamed to \$.* 2$' ' deleted$' ' recovered$' \
  '^\$/T/.* shared$' '^\$/T/.*;[0-9]* shared$' ' unpinned$' ' branched$' '^Label: "Build/7"$' \
  '^Label: "Build_7"$' '^Label: "lib 1.0"$' '^Label: "Release 2.0"$' '^Label: "Build 1"$' \
  '^p renamed to q.txt renamed to r.txt$' '^Copy of plan (2).doc added$' '^a@b;1=x%.txt added$' \
  '^\[v2\] {draft} ^x! ,y \$z=1.txt added$'; do
  grep -q -- "$shape" <<<"$reports" || fail "--operations --project-labels: no report line matches $shape"
done
# In one minute: a delete, purge and add of one name; a rename away and an add of the old name.
awk -v n="$purged" '/^User: / { t = $0; sub(/.*Date: */, "", t) } $0 == n " deleted" { d[t] = 1 }
  $0 == n " purged" { p = t } $0 == n " added" { a[t] = 1 } END { exit !((p in d) && (p in a)) }' \
  <<<"$reports" || fail "--operations: no delete, purge and add of $purged in one minute"
awk '/^User: / { t = $0; sub(/.*Date: */, "", t) } / renamed to old / { n = $0; sub(/ renamed to old .*/, "", n); r[n, t] = 1 }
  / added$/ { a[substr($0, 1, length($0) - 6), t] = 1 } END { for (k in r) if (k in a) exit 0; exit 1 }' \
  <<<"$reports" || fail "--operations: no rename away and add of the old name in one minute"
# A share, then a check-in through the new path in its minute: the check-in stands above the
# share in the project's report. A pin in the older wording names a path of its own project.
share_then_checkin=0 pin_as_share=0
while IFS= read -r p; do
  run HISTORY -I- "$p"
  tr -d '\r' <"$WORK/stdout" | awk 'BEGIN { RS = ""; FS = "\n" }
    { t = ""; act = ""
      for (i = 1; i <= NF; i++) if ($i ~ /^User: /) { t = $i; sub(/.*Date: */, "", t); act = $(i + 1) }
      if ($1 ~ /^\*\*\*\*\*  .*  \*\*\*\*\*$/) { if (act ~ /^Checked in /) checkin[substr($1, 8, length($1) - 14), t] = 1 }
      else if (act ~ / shared$/ && act !~ /;[0-9]+ shared$/) {
        n = act; sub(/ shared$/, "", n); sub(/.*\//, "", n); if ((n, t) in checkin) found = 1 } }
    END { exit !found }' && share_then_checkin=1
  tr -d '\r' <"$WORK/stdout" | awk -v p="$p/" 'index($0, p) == 1 && substr($0, length(p) + 1) ~ /^[^\/]*;[0-9]+ shared$/ { found = 1 }
    END { exit !found }' && pin_as_share=1
done < <(run DIR '$/T' -R && tr -d '\r' <"$WORK/stdout" | sed -n 's/^\(\$\/.*\):$/\1/p')
[ "$share_then_checkin" = 1 ] || fail "--operations: no check-in through a new share in the share's minute"
[ "$pin_as_share" = 1 ] || fail "--operations: no pin written as a share of the project's own path"
# A move between projects: shared into one and deleted in the other, in the same minute.
awk '/^User: / { t = $0; sub(/.*Date: */, "", t) } / shared$/ { s[t] = 1 } / deleted$/ { d[t] = 1 }
  END { for (t in s) if (t in d) exit 0; exit 1 }' <<<"$reports" || fail "--operations: no share and delete in one minute"
# The promotion: a file's own numbered "Release 2.0"; "Build 1" came before some file existed.
grep -B1 -A2 '^Label: "Release 2.0"' <<<"$reports" | grep -q '^Version [0-9]' ||
  fail "--project-labels: no file carries the project's label name"
[ "$(run admin tree '$/T' --at 2004-03-28T01:40 && grep -c . "$WORK/stdout")" -lt \
  "$(run admin tree '$/T' && grep -c . "$WORK/stdout")" ] || fail "--project-labels: Build 1 is not before files existed"
check_admin_error generate '$/Gen4' --files 3 --operations
check_admin_error generate '$/Gen3' --files 3 --order random
# Fixed sizes and a flat project for benchmarks.
gen "$WORK/g4" '$/Bench' --files 30 --versions 3 --depth 0 --size 64 >/dev/null 2>&1 || fail "generate g4"
export SSDIR="$WORK/g4"
run DIR '$/Bench' -R
[ "$(grep -c '^\$' "$WORK/stdout")" = 1 ] || fail "depth 0 made subprojects"
sizes=$(find "$WORK/g4/data" -name 'v*' -type f -printf '%s\n' | sort -u)
[ "$sizes" = 64 ] && [ "$(find "$WORK/g4/data" -name 'v*' -type f | wc -l)" = 90 ] ||
  fail "--size 64 --versions 3: sizes $sizes"

# --- Faults: the n-th call misbehaves, the calls around it do not; counts survive across calls.
export SSDIR="$WORK/db"
rm -f "$SSDIR/faults.state"
export SS_FAULTS='GET#2=fail;HISTORY#*=truncate;DIR#1=empty;GET:$/Tricky/blob.bin@2=fail;DIR:$/Tricky=hang:30'
get1() { run GET -I-Y -W "-GL$G" "$@"; }
get1 -V1 "$F"
[ "$rc" = 0 ] || fail "fault: GET call 1 failed"
get1 -V1 "$F"
[ "$rc" = 100 ] && printf 'Injected fault: GET call 2 fails\r\n' | cmp -s - "$WORK/stdout" ||
  fail "fault: GET call 2 did not fail: $rc $(cat "$WORK/stdout")"
get1 -V1 "$F"
[ "$rc" = 0 ] || fail "fault: GET call 3 failed"
for round in 1 2; do
  get1 -V2 '$/Tricky/blob.bin'
  [ "$rc" = 100 ] || fail "fault: GET of blob.bin version 2 succeeded (round $round)"
done
get1 -V1 '$/Tricky/blob.bin'
[ "$rc" = 0 ] || fail "fault: GET of blob.bin version 1 failed"
rm -f "$WORK/f.txt"
run DIR '$/Product' -R "-O@$WORK/f.txt"
[ "$rc" = 0 ] && [ ! -e "$WORK/f.txt" ] && [ ! -s "$WORK/stdout" ] || fail "fault: DIR call 1 wrote something"
check_report dir_product.txt 0 DIR '$/Product' -I- -R
run HISTORY '$/Product/src/main.c'
head -c $(($(wc -c <"$EXPECTED/history_main.txt") / 2)) "$EXPECTED/history_main.txt" | cmp -s - "$WORK/stdout" ||
  fail "fault: HISTORY is not truncated to its first half"
timeout 1 "$SS" DIR '$/Tricky' >/dev/null
[ $? = 124 ] || fail "fault: DIR of \$/Tricky did not hang"
printf 'GET 6\r\nDIR 3\r\nHISTORY 1\r\n' | cmp -s - "$SSDIR/faults.state" ||
  fail "fault: call counts: $(cat -A "$SSDIR/faults.state")"
unset SS_FAULTS

# --- Several calls at once: none of their counts is lost, and a rule naming a file and
# version hits exactly its calls.
rm -f "$SSDIR/faults.state"
export SS_FAULTS='GET:$/Tricky/blob.bin@2=fail'
for i in $(seq 1 24); do
  mkdir -p "$G/job$i"
  ("$SS" GET -I-Y -W "-GL$G/job$i" "-V$((i % 2 + 1))" '$/Tricky/blob.bin' >"$G/job$i.out"
    echo $? >"$G/job$i.rc") &
done
wait
printf 'GET 24\r\n' | cmp -s - "$SSDIR/faults.state" ||
  fail "calls at once: counts $(cat -A "$SSDIR/faults.state")"
for i in $(seq 1 24); do
  if [ $((i % 2)) = 1 ]; then
    [ "$(cat "$G/job$i.rc")" = 100 ] && grep -q '^Injected fault' "$G/job$i.out" ||
      fail "calls at once: GET -V2 of job $i did not fail"
  else
    [ "$(cat "$G/job$i.rc")" = 0 ] && cmp -s "$G/job$i/blob.bin" "$L/blob1" ||
      fail "calls at once: GET -V1 of job $i: exit $(cat "$G/job$i.rc")"
  fi
done
unset SS_FAULTS

# --- SS_DELAY_MS: every GET waits, as on a slow share; the reports do not.
SS_DELAY_MS=30000 timeout 1 "$SS" GET -I-Y -W "-GL$G" -V1 "$F" >/dev/null
[ $? = 124 ] || fail "SS_DELAY_MS: GET did not wait"
for command in HISTORY DIR; do
  SS_DELAY_MS=30000 timeout 1 "$SS" $command '$/Product' >/dev/null
  [ $? = 124 ] || fail "SS_DELAY_MS: $command did not wait"
done
SS_DELAY_MS=0 run GET -I-Y -W "-GL$G" -V1 "$F"
[ "$rc" = 0 ] || fail "SS_DELAY_MS=0: exit $rc"
SS_DELAY_MS=600001 check_error 100 'Invalid SS_DELAY_MS: 600001 (0 to 600000)' GET "-GL$G" -V1 "$F"
SS_DELAY_MS=-5 check_error 100 'Invalid SS_DELAY_MS: -5 (0 to 600000)' GET "-GL$G" -V1 "$F"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s); work folder kept: $WORK"
  exit 1
fi
rm -rf "$WORK"
echo "all ss command tests passed"
