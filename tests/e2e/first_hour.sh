# The mistakes of a migration's first hour, end to end: a misspelt
# project, a wrong SourceSafe login, SVNPROJ or TAGS without "$/", a
# DATEFORMAT that does not fit the reports. Each row is one mistake in an
# otherwise good configuration: the one line that names it, the exit
# status, and that nothing reached the file:// repository; a last row runs
# the same configuration without a mistake.
#
#   bash first_hour.sh TESSARK SS VERIFY [ROW...]
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

READY_ROWS=(misspelt_vssproj wrong_password unknown_user wrong_password_hidden
  svnproj_without_dollar tags_without_dollar dateformat_day_first dateformat_year_first_load
  dateformat_month_first no_mistake)

# $/Product/a.txt with three versions, one of them on the 13th (1/13/05 is
# month first only), in a database whose user Jane has a password.
project() {
  new_db "$T/db"
  ss_admin "$T/db" adduser Jane s3cret
  ss_admin "$T/db" mkproj '$/Product'
  local date command=add
  for date in 2005-01-03T10:00 2005-01-13T11:00 2005-02-20T12:00; do
    printf 'as of %s\r\n' "$date" >"$T/content.tmp"
    ss_admin "$T/db" "$command" '$/Product/a.txt' "$T/content.tmp" --date "$date" --user Jane \
      --comment "as of $date"
    command=checkin
  done
  svnadmin create "$T/repo"
  mkdir -p "$T/work"
}

# run_with KEY=VALUE...: Tessark on the project, the keys given first (so
# that they win over the good configuration).
run_with() {
  project
  write_ini "$T/config.ini" "$@" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/Product' \
    'VSSUSER=Jane' 'VSSPASSWORD=s3cret' 'SVNWIN32=/usr/bin' "SVNURL=file://$T/repo" \
    'SVNPROJ=$/Product' "WORKDIR=$T/work"
  run_tessark "$T/config.ini"
}

# expect_mistake STATUS LINE KEY=VALUE...: the run with these keys ends
# with STATUS, prints LINE, and writes nothing. A settings error is the
# first line, before the usage text; the client's reason comes right after
# the runner's lines, which stay as they were.
expect_mistake() {
  local status=$1 line=$2
  shift 2
  run_with "$@"
  expect_eq "exit status" "$status" "$STATUS"
  grep -qxF -- "$line" "$T/out.txt" || fail "the output lacks the line [$line]; see $T/out.txt"
  case $line in
  'The client said: '*)
    local expected
    printf -v expected '%s\n%s\n%s' \
      "Command failed: $SS DIR \"\$/${VSSPROJ_SHOWN:-Product}\" -I- -R -O@$T/work/FileList.txt ${LOGIN_SHOWN--YJane,********}" \
      'Press Y to try again, or N to fail' "$line"
    expect_eq "the lines after the listing's banner" "$expected" \
      "$(sed -n '/^##### Building file list$/,/^The client said: /{/^#####/d;p}' "$T/out.txt")"
    ;;
  *' must be '*)
    expect_eq "the first line" "$line" "$(head -n 1 "$T/out.txt")"
    expect_eq "the second line" "Usage: Tessark <full path to config.ini>" "$(sed -n 2p "$T/out.txt")"
    ;;
  esac
  expect_no_output 's3cret'
  expect_eq "revisions written" 0 "$(svnlook youngest "$T/repo")"
  expect_eq "the repository's tree" "/" "$(svnlook tree "$T/repo" | tr -d ' ')"
}

row_misspelt_vssproj() {
  VSSPROJ_SHOWN=Prodcut expect_mistake 1 \
    'The client said: $/Prodcut is not an existing filename or project' 'VSSPROJ=$/Prodcut'
}

row_wrong_password() {
  expect_mistake 1 'The client said: Invalid user name or password for Jane' 'VSSPASSWORD=secret'
  expect_no_output 'secret'
}

row_unknown_user() {
  LOGIN_SHOWN='-YJnae,********' expect_mistake 1 \
    'The client said: Invalid user name or password for Jnae' 'VSSUSER=Jnae'
}

# The login goes to the client in its environment: the command line holds none.
row_wrong_password_hidden() {
  LOGIN_SHOWN='' expect_mistake 1 'The client said: Invalid user name or password for Jane' \
    'VSSPASSWORD=secret' 'HIDEPASSWORDS=1'
  expect_no_output 'secret'
}

row_svnproj_without_dollar() {
  expect_mistake 2 'SVNPROJ must be a project path beginning with $/, such as $/Product' \
    'SVNPROJ=Product/trunk'
}

row_tags_without_dollar() {
  expect_mistake 2 'TAGS must be a project path beginning with $/, such as $/Product/tags' \
    'ORDER=time' 'SVNPROJ=$/Product/trunk' 'TAGS=Product/tags'
}

row_dateformat_day_first() {
  expect_mistake 1 "DATEFORMAT=dmy does not fit the reports' dates (the first that does not fit: 1/13/05); they fit mdy; nothing was written" \
    'ORDER=time' 'DATEFORMAT=dmy'
  expect_no_output 'Importing'
}

row_dateformat_year_first_load() {
  expect_mistake 1 "DATEFORMAT=ymd does not fit the reports' dates (the first that does not fit: 1/03/05); they fit mdy; nothing was written" \
    'ORDER=time' 'DATEFORMAT=ymd' 'TARGET=load'
}

# Reports written day first (13.01.05), read month first; year first reads
# them too (2013-01-05).
row_dateformat_month_first() {
  SS_DATEFORMAT=dmy expect_mistake 1 "DATEFORMAT=mdy does not fit the reports' dates (the first that does not fit: 13.01.05); they fit dmy or ymd; nothing was written" \
    'ORDER=time' 'DATEFORMAT=mdy'
}

# The same configuration without a mistake: migrated, with none of the lines above.
row_no_mistake() {
  run_with 'ORDER=time' 'DATEFORMAT=mdy'
  expect_eq "exit status" 0 "$STATUS"
  expect_output 'Dates read as month/day/year: 1/03/05 is 2005-01-03'
  expect_no_output 'The client said'
  expect_no_output 'does not fit'
  expect_no_output 's3cret'
  expect_eq "revisions written" 4 "$(svnlook youngest "$T/repo")"
  # The import takes the first check-in's minute, and that check-in the second after it.
  expect_eq "the dates" "2005-01-03T10:00:00.000000Z 2005-01-03T10:00:01.000000Z 2005-01-13T11:00:00.000000Z 2005-02-20T12:00:00.000000Z" \
    "$(for r in 1 2 3 4; do svn propget --revprop -r "$r" svn:date "file://$T/repo"; done | paste -sd' ')"
  expect_eq "the authors" "Jane Jane Jane" \
    "$(for r in 2 3 4; do svn propget --revprop -r "$r" svn:author "file://$T/repo"; done | paste -sd' ')"
}

run_rows "${@:4}"
