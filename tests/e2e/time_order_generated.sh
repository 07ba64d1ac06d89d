# ORDER=time on a generated project whose check-ins interleave across files
# and users, with multi-file check-ins, a client clock that went back and,
# in Europe/Berlin, check-ins in the hours that the changes to and from
# summer time skip and repeat. Into a file:// repository without a hook and
# into svnserve with a permissive hook, the verifier finds the migration
# clean: authors mapped through AUTHORS, dates, messages, bytes, order. Then
# it finds each change made by hand to the repository, one line each.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=Europe/Berlin

new_db "$T/db"
summary=$(ss_admin "$T/db" generate '$/G' --files 16 --versions 1-5 --order time --seed 7)
versions=$(sed -n 's/.* \([0-9]*\) versions.*/\1/p' <<<"$summary")
printf '# SourceSafe = Subversion\njane = jane.doe\nIntegration Build = ci\n' >"$T/authors.txt"
svnadmin create "$T/repo"
url="file://$T/repo"

# generated_ini [KEY=VALUE...]: $T/config.ini migrating $/G in time order.
generated_ini() {
  rm -f "$T/config.ini"
  small_ini 'ORDER=time' "AUTHORS=$T/authors.txt" 'SVNUSER=jo' 'VSSPROJ=$/G' 'SVNPROJ=$/G' "$@"
}

# expect_clean: the verifier on $T/config.ini finds nothing to say.
expect_clean() {
  run_verify "$T/config.ini"
  expect_eq "verifier on the migration ($1)" "0 $versions versions checked, 0 differ, 0 missing" \
    "$VERIFY_STATUS $(cat "$T/verify.txt")"
}

generated_ini
run_tessark "$T/config.ini"
expect_eq "exit status" 0 "$STATUS"
expect_clean "file://"

# What svn log shows: the mapped authors and no SourceSafe name they map,
# dates in increasing order, and changesets of several files, each file
# named on a line of its own.
log=$(svn log --xml "$url")
authors=$(sed -n 's:^<author>\(.*\)</author>$:\1:p' <<<"$log" | sort -u | paste -sd,)
expect_eq "authors" "Admin,Build Server,ci,jane.doe,jo" "$authors"
dates=$(sed -n 's:^<date>\(.*\)</date>$:\1:p' <<<"$log" | tac)
expect_eq "dates in increasing order" "$(sort -u <<<"$dates")" "$dates"
youngest=$(svnlook youngest "$T/repo")
changesets=0
for r in $(seq 2 "$youngest"); do
  changed=$(svnlook changed -r "$r" "$T/repo" | cut -c5- | grep -v '/$' || true)
  [[ $(wc -l <<<"$changed") -ge 2 ]] || continue
  changesets=$((changesets + 1))
  message=$(svnlook log -r "$r" "$T/repo")
  while IFS= read -r path; do
    grep -qxE "${path#G/} \(vss [0-9]+\)" <<<"$message" ||
      fail "the message of revision $r names no version of $path: $message"
  done <<<"$changed"
done
[[ $changesets -ge 2 ]] || fail "only $changesets revisions of several files"

# The same project into svnserve, whose hook lets the properties change.
mkdir "$T/svnroot"
svnadmin create "$T/svnroot/open"
printf '#!/bin/sh\ncase "$4" in svn:author|svn:date) exit 0 ;; esac\nexit 1\n' \
  >"$T/svnroot/open/hooks/pre-revprop-change"
chmod +x "$T/svnroot/open/hooks/pre-revprop-change"
start_svnserve "$T/svnroot" 'jo = pw'
rm -rf "$T/work"
generated_ini "SVNURL=svn://127.0.0.1:$SVN_PORT/open" 'SVNPASSWORD=pw'
run_tessark "$T/config.ini"
expect_eq "exit status into svnserve" 0 "$STATUS"
expect_clean "svnserve"
expect_eq "the same dates in both repositories" "$dates" \
  "$(svn log --xml "file://$T/svnroot/open" | sed -n 's:^<date>\(.*\)</date>$:\1:p' | tac)"

# Changes by hand to the file:// repository.
generated_ini
date_of() { svn propget --revprop -r "$1" svn:date "$url"; }
seconds() { date -u -d "$(sed 's/T/ /; s/\..*//' <<<"$1")" +%s; }
svn_date() { date -u -d "@$1" +%Y-%m-%dT%H:%M:%S.000000Z; }
set_prop() {
  printf '%s' "$3" >"$T/prop.txt"
  svnadmin setrevprop "$T/repo" -r "$1" "$2" "$T/prop.txt"
}
# The file and version of revision R when it carries one version alone.
single() {
  local changed
  changed=$(svnlook changed -r "$1" "$T/repo" | cut -c5-)
  [[ $(wc -l <<<"$changed") -eq 1 && $changed != */ ]] || return 1
  FILE="\$/$changed"
  VERSION=$(svnlook log -r "$1" "$T/repo" | tail -1 | sed -n 's/.* (vss \([0-9]*\))$/\1/p')
  [[ -n $VERSION ]]
}
# A revision of one version, dated on the minute of its check-in (moved on
# by no second) and at least two minutes from the revisions around it; its
# author AUTHOR, if given.
quiet_revision() {
  local r
  for r in $(seq 3 $((youngest - 1))); do
    [[ -z ${1:-} || $(svnlook author -r "$r" "$T/repo") == "$1" ]] || continue
    [[ $(date_of "$r") == *:00.000000Z ]] || continue
    (($(seconds "$(date_of "$r")") - $(seconds "$(date_of $((r - 1)))") >= 120)) || continue
    (($(seconds "$(date_of $((r + 1)))") - $(seconds "$(date_of "$r")") >= 120)) || continue
    single "$r" && { QUIET=$r; return 0; }
  done
  fail "no revision of one version stands apart"
}

# expect_complaint WHAT LINE: the verifier's one line about the change and
# its status.
expect_complaint() {
  run_verify "$T/config.ini"
  expect_eq "verifier on $1" "1 $2
$versions versions checked, ${3:-1} differ, 0 missing" "$VERIFY_STATUS $(cat "$T/verify.txt")"
}

# A wrong author: a mapped user's revision signed with the SourceSafe name.
quiet_revision jane.doe
set_prop "$QUIET" svn:author Jane
expect_complaint "a wrong author" "$FILE version $VERSION: revision $QUIET is by \"Jane\", not \"jane.doe\""
set_prop "$QUIET" svn:author jane.doe

# A date moved before its check-in, and one past what its changeset allows.
quiet_revision
checkin=$(date_of "$QUIET")
early=$(svn_date $(($(seconds "$checkin") - 60)))
set_prop "$QUIET" svn:date "$early"
expect_complaint "a date before its check-in" \
  "$FILE version $VERSION: revision $QUIET is dated $early, before its check-in at $checkin"
late=$(svn_date $(($(seconds "$checkin") + 30)))
set_prop "$QUIET" svn:date "$late"
expect_complaint "a date past its changeset" \
  "revision $QUIET: dated $late, later than its changeset allows ($checkin)" 0
set_prop "$QUIET" svn:date "$checkin"
expect_clean "the dates put back"

# Two versions of a file swapped: a later commit carries the version before
# the file's last one, by its author and dated right after the youngest.
for r in $(seq "$youngest" -1 3); do
  single "$r" && ((VERSION >= 2)) &&
    [[ $(ss_admin "$T/db" versions "$FILE" | tail -1 | cut -f1) == "$VERSION" ]] && break
done
last=$VERSION
before=$(svn log -q "$url/${FILE#\$/}" | sed -n 's/^r\([0-9]*\) .*/\1/p' | sed -n 2p)
svn checkout -q "$url/G" "$T/wc"
svn cat "$url/${FILE#\$/}@$before" >"$T/wc/${FILE#\$/G/}"
svn commit -q -m "swapped by hand (vss $((last - 1)))" "$T/wc"
swapped=$(svnlook youngest "$T/repo")
set_prop "$swapped" svn:author "$(svnlook author -r "$before" "$T/repo")"
set_prop "$swapped" svn:date "$(svn_date $(($(seconds "$(date_of "$youngest")") + 1)))"
expect_complaint "two versions swapped" \
  "$FILE version $last: revision $r is not after revision $swapped of version $((last - 1))"
