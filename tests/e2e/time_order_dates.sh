# ORDER=time reads the dates in the order of the locale that wrote them:
# day-first reports are told apart from month-first ones without
# DATEFORMAT, and reports whose dates fit no one order stop the run before
# anything is written.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

# A day-first database: 31.05.04 can only be the 31st of May.
new_db "$T/db"
ss_admin "$T/db" mkproj '$/P'
printf 'one\r\n' >"$T/content.tmp"
ss_admin "$T/db" add '$/P/a.txt' "$T/content.tmp" --date 2004-05-31T14:50 --comment 'one'
printf 'two\r\n' >"$T/content.tmp"
ss_admin "$T/db" add '$/P/b.txt' "$T/content.tmp" --date 2004-06-13T09:05 --comment 'two'
svnadmin create "$T/repo"
small_ini 'ORDER=time'
SS_DATEFORMAT=dmy run_tessark "$T/config.ini"
expect_eq "exit status" 0 "$STATUS"
expect_output "Dates read as day.month.year: 31.05.04 is 2004-05-31"
expect_no_output "more than one order"
expect_eq "dates" "2004-05-31T14:50:00.000000Z 2004-05-31T14:50:01.000000Z 2004-06-13T09:05:00.000000Z" \
  "$(for r in 1 2 3; do svn propget --revprop -r "$r" svn:date "file://$T/repo"; done | paste -sd' ')"

# The same dates, one file's history written month first and the other's
# day first: no order fits both.
mkdir -p "$T/mixed"
cat >"$T/mixed/ss" <<WRAPPER
#!/usr/bin/env bash
case "\$*" in *b.txt*) export SS_DATEFORMAT=dmy ;; esac
exec '$SS' "\$@"
WRAPPER
chmod +x "$T/mixed/ss"
svnadmin create "$T/repo2"
rm -f "$T/config.ini"
small_ini 'ORDER=time' "VSSWIN32=$T/mixed" "SVNURL=file://$T/repo2"
run_tessark "$T/config.ini"
expect_eq "exit status for dates of two orders" 1 "$STATUS"
expect_output "No order of month, day and year fits every date (the first that does not fit: 13.06.04); set DATEFORMAT"
expect_no_output "Importing"
expect_eq "youngest revision" 0 "$(svnlook youngest "$T/repo2")"

# DATEFORMAT names the order: every date that does not fit it keeps the
# time of the version before it, and the run goes on.
rm -f "$T/config.ini"
svnadmin create "$T/repo3"
small_ini 'ORDER=time' 'DATEFORMAT=dmy' "SVNURL=file://$T/repo3"
SS_DATEFORMAT=dmy run_tessark "$T/config.ini"
expect_eq "exit status with DATEFORMAT" 0 "$STATUS"
expect_output "Dates read as day.month.year: 31.05.04 is 2004-05-31"
