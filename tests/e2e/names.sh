# Names in every form the SourceSafe client gives them, end to end: files
# and projects with every character its naming rules allow (an "@" that svn
# would read as a peg revision, a "%" that a URL would decode, "#", ";",
# blanks inside, letters beyond ASCII), labels with "@" as tags, files the
# listing shows pinned ("name;N"), and a project without items. Each row
# migrates into both targets where the order has them, and judges the
# result against the stand-in's own state (ss admin tree-at, ss admin cat,
# GET -VL) as well as with tessark-verify.
#
#   bash names.sh TESSARK SS VERIFY [ROW...]
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

READY_ROWS=(file_order time_order tree_history tags pins resume empty_project)

# VSSPROJ and SVNPROJ hold an "@", a "%" before two hex digits and a "#".
PROJECT='$/N@me %41 #1'
SVNPROJ='$/R@oot %25/trunk'
TAGS='$/R@oot %25/t@gs #1'

# Files below PROJECT: every printable ASCII character but ? " / \ < > * | :
# (the client's forbidden ones), in many places of a name, and Latin-1
# letters (here in UTF-8).
FILES=('a@b.txt' 'tail@' '@lead' 'x@1' '100%.txt' '%41.txt' '%25' '#hash #.txt' 'semi;colon.txt'
  'end;' 'all !#$%&'"'"'()+,-.;=@[]^_`{}~ end' '-dash@.txt' 'Copy of plan (2).doc' 'two  blanks'
  'latin ¡£§©®°±µ¶·¿ÀÆÇÐ×ØÞßæ÷øÿ€.txt'
  'sub@2/f@3.txt' 'sub@2/deep@4/z@' 'p%41 #x/g%.txt' 'a=b(c)[d]{e}^f!g,h$i'"'"'j/h@'
  '@top/-x@y' 'ü é/k;l.txt')
# Projects that hold no file.
EMPTY=('empty@dir' 'sub@2/%40 empty')

# url_part TEXT: TEXT as part of a URL: "%" escaped, svn escapes the rest.
url_part() {
  printf '%s' "${1//%/%25}"
}

# project_url REPOSITORY-URL: the URL of SVNPROJ in it.
project_url() {
  printf '%s/%s' "$1" "$(url_part "${SVNPROJ#\$/}")"
}

# next_date: DATE an hour after the one before.
STEP=0
next_date() {
  STEP=$((STEP + 1))
  DATE=$(printf '2004-01-%02dT%02d:00' $((1 + STEP / 24)) $((STEP % 24)))
}

# put DB FILE: FILE's next version (added when new, its project made when
# missing), bytes of its own.
put() {
  local db=$1 file=$2 command=checkin
  if ! ss_admin "$db" versions "$file" >/dev/null 2>&1; then
    command=add
    next_date
    ss_admin "$db" mkproj "${file%/*}" --date "$DATE" 2>/dev/null || true
  fi
  next_date
  printf 'version of %s at %s\r\n' "$file" "$DATE" >"$T/content.tmp"
  ss_admin "$db" "$command" "$file" "$T/content.tmp" --comment "$command ${file##*/}" --date "$DATE"
}

# names_db DB: PROJECT with the projects of EMPTY and FILES, then every
# file of FILES in two versions, added one after another and then checked
# in; MIDDLE is the moment between the adds and the check-ins.
names_db() {
  local db=$1 file
  new_db "$db"
  next_date
  ss_admin "$db" mkproj "$PROJECT" --date "$DATE"
  for file in "${EMPTY[@]/%//}" "${FILES[@]}"; do
    [[ $file == */* ]] || continue
    next_date
    ss_admin "$db" mkproj "$PROJECT/${file%/*}" --date "$DATE" 2>/dev/null || true
  done
  for file in "${FILES[@]}"; do put "$db" "$PROJECT/$file"; done
  MIDDLE=$DATE
  for file in "${FILES[@]}"; do put "$db" "$PROJECT/$file"; done
}

# names_ini NAME [KEY=VALUE...]: $T/NAME.ini and $T/config.ini migrating
# $T/db's PROJECT into the repository $T/NAME (made here unless the keys
# name an SVNURL) through $T/work-NAME.
names_ini() {
  local name=$1
  shift
  [[ " $* " == *" SVNURL="* ]] || svnadmin create "$T/$name"
  mkdir -p "$T/work-$name"
  write_ini "$T/$name.ini" "$@" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" "VSSPROJ=$PROJECT" \
    'SVNWIN32=/usr/bin' "SVNURL=file://$T/$name" "SVNPROJ=$SVNPROJ" "WORKDIR=$T/work-$name"
  cp "$T/$name.ini" "$T/config.ini"
}

# migrate NAME [KEY=VALUE...]: the migration of names_ini, its output in
# $T/out-NAME.txt. The exit status must be 0 and the verifier clean.
migrate() {
  local name=$1
  names_ini "$@"
  run_tessark "$T/config.ini"
  cp "$T/out.txt" "$T/out-$name.txt"
  expect_eq "$name: exit status (see $T/out-$name.txt)" 0 "$STATUS"
  expect_verified 0
  cp "$T/verify.txt" "$T/verify-$name.txt"
}

# expect_tree_at URL REVISION MOMENT WHAT: the project at URL in REVISION
# is the project as the stand-in rebuilds it at MOMENT, folders included.
expect_tree_at() {
  local url=$1 revision=$2 moment=$3 what=$4
  rm -rf "$T/then" "$T/export"
  ss_admin "$T/db" tree-at "$PROJECT" "$moment" "$T/then"
  svn export -q -r "$revision" "$url@" "$T/export"
  diff -r "$T/then" "$T/export" >"$T/tree-diff.txt" ||
    fail "$what: not the project as it stood at $moment: $T/tree-diff.txt"
}

# expect_today URL WHAT: the newest revision holds the project of today.
expect_today() {
  expect_tree_at "$1" HEAD 2099-12-31T23:59 "$2"
}

# expect_versions URL WHAT: every file of today's project has one revision
# per version at its path, in ascending order, with that version's bytes.
expect_versions() {
  local url=$1 what=$2 rel held revs versions i file
  while IFS=$'\t' read -r rel held; do
    [[ -n $held ]] || continue
    file=$PROJECT/$rel
    mapfile -t revs < <(svn log -q "$url/$(url_part "$rel")@" | sed -n 's/^r\([0-9]*\) .*/\1/p' | sort -n)
    mapfile -t versions < <(ss_admin "$T/db" versions "$file" | cut -f1)
    expect_eq "$what: revisions of $file" "${#versions[@]}" "${#revs[@]}"
    for i in "${!versions[@]}"; do
      ss_admin "$T/db" cat "$file" "${versions[$i]}" >"$T/expected.bin"
      svn cat -r "${revs[$i]}" "$url/$(url_part "$rel")@" >"$T/actual.bin"
      cmp -s "$T/expected.bin" "$T/actual.bin" ||
        fail "$what: $file version ${versions[$i]} differs at r${revs[$i]}"
    done
  done < <(ss_admin "$T/db" tree "$PROJECT" | tr -d '\r')
}

# expect_same_log NAME OTHER: both repositories hold the same revisions.
expect_same_log() {
  expect_eq "$1 and $2: the same revisions" \
    "$(svn log -v "file://$T/$1" | sed "s|file://$T/$1||")" \
    "$(svn log -v "file://$T/$2" | sed "s|file://$T/$2||")"
}

# The default order: every version of every file, one commit each.
row_file_order() {
  names_db "$T/db"
  migrate wc
  expect_today "$(project_url "file://$T/wc")" "default order"
  expect_versions "$(project_url "file://$T/wc")" "default order"
}

# In check-in order, into both targets and into svnserve.
row_time_order() {
  local name
  names_db "$T/db"
  migrate wc 'ORDER=time'
  migrate load 'ORDER=time' 'TARGET=load'
  for name in wc load; do
    expect_today "$(project_url "file://$T/$name")" "time order, $name"
    expect_versions "$(project_url "file://$T/$name")" "time order, $name"
  done
  expect_same_log wc load
  mkdir "$T/svnroot"
  svnadmin create "$T/svnroot/server"
  printf '#!/bin/sh\nexit 0\n' >"$T/svnroot/server/hooks/pre-revprop-change"
  chmod +x "$T/svnroot/server/hooks/pre-revprop-change"
  start_svnserve "$T/svnroot" 'jo = pw'
  migrate server 'ORDER=time' 'SVNUSER=jo' 'SVNPASSWORD=pw' \
    "SVNURL=svn://127.0.0.1:$SVN_PORT/server"
  expect_today "$(project_url "file://$T/svnroot/server")" "time order, svnserve"
}

# TREE=history: renames into names with "@" and "%", a delete and its
# recover, a share and a move between such projects, each version at the
# path it had then.
row_tree_history() {
  local name url revision
  names_db "$T/db"
  next_date
  ss_admin "$T/db" rename "$PROJECT/a@b.txt" 'a@b (2)@.txt' --date "$DATE"
  next_date
  ss_admin "$T/db" rename "$PROJECT/sub@2" 'sub@3 %25' --date "$DATE"
  next_date
  ss_admin "$T/db" delete "$PROJECT/tail@" --date "$DATE"
  next_date
  ss_admin "$T/db" recover "$PROJECT/tail@" --date "$DATE"
  next_date
  ss_admin "$T/db" share "$PROJECT/%41.txt" "$PROJECT/@top" --date "$DATE"
  next_date
  ss_admin "$T/db" move "$PROJECT/sub@3 %25/deep@4" "$PROJECT/@top" --date "$DATE"
  put "$T/db" "$PROJECT/a@b (2)@.txt"
  put "$T/db" "$PROJECT/@top/deep@4/z@"
  migrate wc 'ORDER=time' 'TREE=history'
  migrate load 'ORDER=time' 'TREE=history' 'TARGET=load'
  for name in wc load; do
    url=$(project_url "file://$T/$name")
    expect_today "$url" "TREE=history, $name"
    # Between the adds and the check-ins, before every event.
    revision=$(svn log -q -r "{${MIDDLE}:59Z}:1" -l 1 "$url@" | sed -n 's/^r\([0-9]*\) .*/\1/p')
    expect_tree_at "$url" "$revision" "$MIDDLE" "TREE=history, $name, r$revision"
  done
  expect_same_log wc load
}

# TAGS: labels with "@", "#", "%" and a blank, on the project, a subproject
# and a file, each tag against the client's rebuild of its label.
row_tags() {
  local tree target name label tag tagsUrl
  names_db "$T/db"
  next_date
  ss_admin "$T/db" label "$PROJECT" 'build@2' --date "$DATE"
  next_date
  ss_admin "$T/db" label "$PROJECT/sub@2" '50%@a b' --date "$DATE"
  next_date
  ss_admin "$T/db" label "$PROJECT/a@b.txt" '#x@y' --date "$DATE" --as version
  put "$T/db" "$PROJECT/a@b.txt"
  put "$T/db" "$PROJECT/sub@2/f@3.txt"
  for tree in current history; do
    for target in workingcopy load; do
      name=$target-$tree
      migrate "$name" 'ORDER=time' "TARGET=$target" "TREE=$tree" "TAGS=$TAGS"
      [[ $(tail -n 1 "$T/verify.txt") == *', 0 differ' ]] || fail "$name: $(cat "$T/verify.txt")"
      tagsUrl=file://$T/$name/$(url_part "${TAGS#\$/}")
      expect_eq "$name: the tags" $'#x@y/\n50%@a b/\nbuild@2/' "$(svn ls "$tagsUrl@" | LC_ALL=C sort)"
      for label in 'build@2' '50%@a b' '#x@y'; do
        rm -rf "$T/get" "$T/export"
        mkdir "$T/get"
        SSDIR=$T/db "$SS" GET -VL"$label" -R -I-Y -GL"$T/get" "$PROJECT" >/dev/null ||
          fail "$name: ss GET -VL\"$label\" -R failed"
        svn export -q "$tagsUrl/$(url_part "$label")@" "$T/export" || fail "$name: no tag $label"
        if [[ $tree == history ]]; then
          diff -r "$T/get" "$T/export" >"$T/tag-diff.txt" ||
            fail "$name: tag $label is not its label: $T/tag-diff.txt"
        else
          # Today's paths: each file of the tag as the client gives it for the label.
          while IFS= read -r tag; do
            cmp -s "$T/get/$tag" "$T/export/$tag" || fail "$name: $tag of tag $label differs"
          done < <(cd "$T/export" && find . -type f | sed 's|^\./||')
        fi
      done
    done
    expect_same_log "workingcopy-$tree" "load-$tree"
  done
}

# A file pinned in its project is listed "name;N": the file at "name",
# every version of it in the default order; in time order with today's
# tree the path holds N and takes no later version; with TREE=history the
# projects' reports give the pin. A file shared pinned is listed so at
# the path of the pinned share.
row_pins() {
  local name url
  PROJECT='$/Pin@s'
  new_db "$T/db"
  put "$T/db" "$PROJECT/p@1.txt"
  put "$T/db" "$PROJECT/plain.txt"
  put "$T/db" "$PROJECT/p@1.txt"
  put "$T/db" "$PROJECT/src/s@.txt"
  next_date
  ss_admin "$T/db" share "$PROJECT/src/s@.txt" "$PROJECT" --version 1 --date "$DATE"
  put "$T/db" "$PROJECT/p@1.txt"
  put "$T/db" "$PROJECT/src/s@.txt"
  put "$T/db" "$PROJECT/plain.txt"
  next_date
  ss_admin "$T/db" pin "$PROJECT/p@1.txt" 2 --date "$DATE"
  put "$T/db" "$PROJECT/src/s@.txt"
  expect_eq "the client's listing" \
    $'$/Pin@s:\r\n$src\r\np@1.txt;2\r\nplain.txt\r\ns@.txt;1\r\n\r\n$/Pin@s/src:\r\ns@.txt\r\n\r\n6 item(s)\r' \
    "$(SSDIR=$T/db "$SS" DIR "$PROJECT" -I- -R)"

  migrate file
  expect_output '$/Pin@s/p@1.txt;2 is listed as pinned at version 2; it is migrated as $/Pin@s/p@1.txt'
  expect_output '$/Pin@s/s@.txt;1 is listed as pinned at version 1; it is migrated as $/Pin@s/s@.txt'
  grep -qxF $'file\t$/Pin@s/p@1.txt' "$T/work-file/Journal.txt" || fail "the journal lacks the file p@1.txt"
  url=$(project_url "file://$T/file")
  expect_eq "default order: revisions of p@1.txt" 3 "$(svn log -q "$url/p@1.txt@" | grep -c '^r')"
  expect_eq "default order: revisions of s@.txt" 3 "$(svn log -q "$url/s@.txt@" | grep -c '^r')"

  migrate wc 'ORDER=time'
  migrate load 'ORDER=time' 'TARGET=load'
  migrate history 'ORDER=time' 'TREE=history'
  for name in wc load history; do
    url=$(project_url "file://$T/$name")
    expect_today "$url" "pins, $name"
  done
  for name in wc load; do
    url=$(project_url "file://$T/$name")
    expect_eq "$name: revisions of p@1.txt" 2 "$(svn log -q "$url/p@1.txt@" | grep -c '^r')"
    expect_eq "$name: revisions of s@.txt" 1 "$(svn log -q "$url/s@.txt@" | grep -c '^r')"
  done
  expect_same_log wc load
}

# A run killed after a commit and resumed brings back the working copy of
# such names and finds what landed: the revisions of an uninterrupted run.
row_resume() {
  local order
  names_db "$T/db"
  kill_wrappers "$T/bin"
  for order in file time; do
    migrate "whole-$order" "ORDER=$order"
    names_ini "resumed-$order" "ORDER=$order" "VSSWIN32=$T/bin" "SVNWIN32=$T/bin"
    run_killed "$T/config.ini" "svn 5 after commit"
    names_ini "resumed-$order" 'RESUME=1' "ORDER=$order" "VSSWIN32=$T/bin" "SVNWIN32=$T/bin" \
      "SVNURL=file://$T/resumed-$order"
    run_tessark "$T/config.ini"
    expect_eq "$order: exit status of the resumed run" 0 "$STATUS"
    expect_output "Resumed at "
    expect_verified 0
    if [[ $order == time ]]; then
      expect_same_log "whole-$order" "resumed-$order"
    else
      # The default order's revisions carry the time of the run.
      expect_eq "$order: the same revisions" \
        "$(svn log -v "file://$T/whole-$order" | grep -v '^r[0-9]')" \
        "$(svn log -v "file://$T/resumed-$order" | grep -v '^r[0-9]')"
    fi
  done
}

# A project without items: the client's DIR fails, and a line says why.
row_empty_project() {
  local expected
  new_db "$T/db"
  ss_admin "$T/db" mkproj '$/Empty'
  svnadmin create "$T/repo"
  mkdir -p "$T/work"
  write_ini "$T/config.ini" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/empty' \
    'SVNWIN32=/usr/bin' "SVNURL=file://$T/repo" 'SVNPROJ=$/P' "WORKDIR=$T/work"
  run_tessark "$T/config.ini"
  expect_eq "exit status of a project without items" 1 "$STATUS"
  # The runner's lines as they always were (its command ends in a blank: no login), then ours.
  printf -v expected '%s\n%s\n%s' "Command failed: $SS DIR \"\$/empty\" -I- -R -O@$T/work/FileList.txt " \
    'Press Y to try again, or N to fail' '$/Empty holds no items: there is nothing to migrate'
  expect_eq "the lines after the listing's banner" "$expected" \
    "$(sed -n '/^##### Building file list$/,/holds no items/{/^#####/d;p}' "$T/out.txt")"
  expect_eq "revisions written" 0 "$(svnlook youngest "$T/repo")"
}

run_rows "${@:4}"
