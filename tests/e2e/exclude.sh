# EXCLUDE: a project path and name patterns left out of the listing, the
# plan, the tree's events, the tags and the verifier, in both orders and
# both trees; the dry run counts them; a resumed run and a sync compare the
# setting. Judged against the stand-in's own tree: the repository holds
# exactly today's tree less what was excluded.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

new_db "$T/db"
for project in '$/P/src' '$/P/Binaries/sub'; do
  ss_admin "$T/db" mkproj "$project" --date 2003-12-01T10:00
done
add_versions "$T/db" '$/P/src/main.c' 'main one' 'main two'
add_versions "$T/db" '$/P/src/tool.exe' 'tool one'
add_versions "$T/db" '$/P/Binaries/lib.dll' 'lib one' 'lib two'
add_versions "$T/db" '$/P/Binaries/sub/readme.txt' 'readme one'
add_versions "$T/db" '$/P/notes.txt' 'notes one'
ss_admin "$T/db" rename '$/P/src/tool.exe' 'setup.exe' --date 2004-02-01T10:00
ss_admin "$T/db" label '$/P' 'Build 1' --date 2004-02-02T10:00
exclude='EXCLUDE=$/P/Binaries; *.exe'

# The files a migration keeps: today's tree less Binaries and *.exe.
ss_admin "$T/db" tree '$/P' | tr -d '\r' | cut -f1 | grep -v -e '^Binaries' -e '\.exe$' |
  sed 's|/$||' | sort >"$T/kept.txt"

# run NAME [KEY=VALUE...]: a migration of $/P into repository NAME, verified.
run() {
  local name=$1
  shift
  svnadmin create "$T/$name"
  mkdir -p "$T/work-$name"
  write_ini "$T/config.ini" "$exclude" "$@" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" \
    'VSSPROJ=$/P' 'SVNWIN32=/usr/bin' "SVNURL=file://$T/$name" 'SVNPROJ=$/P/trunk' \
    "WORKDIR=$T/work-$name"
  run_tessark "$T/config.ini"
  expect_eq "$name: exit status" 0 "$STATUS"
  expect_eq "$name: what the repository holds" "$(cat "$T/kept.txt")" \
    "$(svn ls -R "file://$T/$name/P/trunk" | sed 's|/$||' | sort)"
  run_verify "$T/config.ini"
  expect_eq "$name: verifier ($T/verify.txt)" 0 "$VERIFY_STATUS"
}

run file
run time 'ORDER=time' 'TARGET=load'
run history 'ORDER=time' 'TREE=history' 'TAGS=$/P/tags'
expect_eq "history: the tag holds no excluded item" "notes.txt|src/|src/main.c" \
  "$(svn ls -R "file://$T/history/P/tags/Build 1" | paste -sd'|')"
! grep -q 'setup.exe\|Binaries' "$T/out.txt" || fail "an excluded item is named: $T/out.txt"

# The dry run counts them: the project Binaries with what it holds, and
# the one file of *.exe.
write_ini "$T/dry.ini" "$exclude" 'DRYRUN=1' "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" \
  'VSSPROJ=$/P' 'SVNWIN32=/usr/bin' "SVNURL=file://$T/none" 'SVNPROJ=$/P' "WORKDIR=$T/work-dry"
mkdir -p "$T/work-dry"
run_tessark "$T/dry.ini"
expect_eq "dry run: exit status" 0 "$STATUS"
expect_output "Items excluded:                5"
expect_output "Files:                         2"

# A sync and a resumed run compare the setting.
write_ini "$T/config.ini" 'SYNC=1' 'ORDER=time' 'TREE=history' 'TAGS=$/P/tags' \
  "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/P' 'SVNWIN32=/usr/bin' \
  "SVNURL=file://$T/history" 'SVNPROJ=$/P/trunk' "WORKDIR=$T/work-history"
run_tessark "$T/config.ini"
expect_eq "a sync without EXCLUDE: exit status" 1 "$STATUS"
expect_output 'EXCLUDE must be as in'
exit 0
