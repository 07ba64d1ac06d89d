# The project's letter case, comments and names in a single-byte code page,
# and the counts of a load that fails halfway: one row per case, end to end
# against real Subversion, each checked with tessark-verify and the exit
# status, in every target the case concerns.
#
#   bash mends_case_text.sh TESSARK SS VERIFY [ROW...]
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

READY_ROWS=(project_case texts load_fails)

TARGETS=("" "ORDER=time" "ORDER=time TARGET=load")

# What a migration made, without the dates of the default order's commits
# (the time of the run).
migration() {
  svn log -v "file://$T/repo" | sed -E 's/^(r[0-9]+ \| [^|]*\| )[^|]*\|/\1|/'
  svn ls -R "file://$T/repo"
}

# $/Proj asked for as $/proj: the same migration as with its own spelling,
# in every target, resumed too, and the dry run lists it. The Subversion
# name stays as written.
row_project_case() {
  new_db "$T/db"
  add_versions "$T/db" '$/Proj/Sub/A.txt' 'a one' 'a two' 'a three'
  add_versions "$T/db" '$/Proj/b.txt' 'b one' 'b two'
  kill_wrappers "$T/bin"
  local target spelling reference kill
  for target in "${TARGETS[@]}"; do
    reference=
    for spelling in '$/Proj' '$/proj' '$/PROJ/'; do
      echo "-- ${target:-default} $spelling"
      rm -rf "$T/repo" "$T/work"
      svnadmin create "$T/repo"
      # shellcheck disable=SC2086 # the target's keys, one word each
      small_ini "VSSPROJ=$spelling" 'SVNPROJ=$/proj' $target
      run_tessark "$T/config.ini"
      expect_eq "exit status" 0 "$STATUS"
      expect_eq "versions migrated" 5 "$(summary_value 'File Revisions Migrated')"
      expect_verified
      expect_eq "the journal's VSSPROJ" "setting	VSSPROJ	$spelling" \
        "$(grep -F 'VSSPROJ' "$T/work/Journal.txt")"
      if [[ -z $reference ]]; then
        reference=$(migration)
        svn ls "file://$T/repo/proj/Sub" >/dev/null
      else
        expect_eq "the migration of $spelling" "$reference" "$(migration)"
      fi
    done
    # Resumed: the listing's spelling comes from the journal.
    kill="svn 2 after commit"
    [[ $target == *load* ]] && kill="ss 3 after GET"
    rm -rf "$T/repo" "$T/work"
    svnadmin create "$T/repo"
    # shellcheck disable=SC2086
    small_ini 'VSSPROJ=$/proj' 'SVNPROJ=$/proj' "VSSWIN32=$T/bin" "SVNWIN32=$T/bin" $target
    run_killed "$T/config.ini" "$kill"
    # shellcheck disable=SC2086
    small_ini 'RESUME=1' 'VSSPROJ=$/proj' 'SVNPROJ=$/proj' "VSSWIN32=$T/bin" "SVNWIN32=$T/bin" $target
    run_tessark "$T/config.ini"
    expect_eq "exit status of the resumed run" 0 "$STATUS"
    expect_output "Resumed at "
    expect_verified
    expect_eq "the resumed migration" "$reference" "$(migration)"
  done
  rm -rf "$T/work"
  small_ini 'VSSPROJ=$/proj' 'DRYRUN=1' 'ORDER=time'
  run_tessark "$T/config.ini"
  expect_eq "exit status of the dry run" 0 "$STATUS"
  grep -qE '^ *Versions: +5$' "$T/out.txt" || fail "the dry run does not count 5 versions"
}

# use_cp1252: the clients run under a CP1252 locale from here on, made
# once with localedef.
use_cp1252() {
  if [[ ! -d $TOP/locale/en_US.CP1252 ]]; then
    mkdir -p "$TOP/locale"
    localedef -i en_US -f CP1252 "$TOP/locale/en_US.CP1252" ||
      fail "localedef could not make a CP1252 locale (Debian's locales package)"
  fi
  export LOCPATH=$TOP/locale
  export LC_ALL=en_US.CP1252 2>/dev/null # bash itself does not read LOCPATH
}

# Every revision as svnlook shows it in UTF-8: author, date, message, paths.
revisions_utf8() {
  local r
  for ((r = 1; r <= $(svnlook youngest "$T/repo"); r++)); do
    LC_ALL=C.UTF-8 svnlook info -r "$r" "$T/repo"
    LC_ALL=C.UTF-8 svnlook changed -r "$r" "$T/repo"
  done
}

# Comments and names in CP1252, in time order: both targets check every
# text before anything is written and write the same UTF-8 svn:log; a
# comment that has no UTF-8 form stops either before anything is written.
row_texts() {
  new_db "$T/db"
  local folder=$'$/P/Caf\xe9' target reference
  local file=$folder/$'R\xe9sum\xe9.txt'
  ss_admin "$T/db" mkproj "$folder"
  printf 'one\r\n' >"$T/content.tmp"
  ss_admin "$T/db" add "$file" "$T/content.tmp" --comment $'premi\xe8re \xe9bauche' \
    --date 2004-01-01T10:00
  ss_admin "$T/db" add '$/P/b.txt' "$T/content.tmp" --comment 'b one' --date 2004-01-01T11:00
  use_cp1252
  printf 'two\r\n' >"$T/content.tmp"
  ss_admin "$T/db" checkin "$file" "$T/content.tmp" --comment $'d\xe9j\xe0' --date 2004-01-01T12:00
  printf 'three\r\n' >"$T/content.tmp"
  # One changeset of both files, each at a version of its own.
  ss_admin "$T/db" checkin "$file" "$T/content.tmp" --comment $'\xabensemble\xbb \x80' \
    --date 2004-01-02T10:00
  ss_admin "$T/db" checkin '$/P/b.txt' "$T/content.tmp" --comment $'\xabensemble\xbb \x80' \
    --date 2004-01-02T10:00
  for target in workingcopy load; do
    rm -rf "$T/repo" "$T/work"
    svnadmin create "$T/repo"
    small_ini ORDER=time "TARGET=$target" SVNUSER=jo
    run_tessark "$T/config.ini"
    expect_eq "$target: exit status" 0 "$STATUS"
    expect_eq "$target: changesets" 4 "$(summary_value 'Changesets committed')"
    expect_verified
    expect_eq "$target: message of the changeset" \
      $' \xc2\xabensemble\xc2\xbb \xe2\x82\xac\n\nCaf\xc3\xa9/R\xc3\xa9sum\xc3\xa9.txt (vss 3)\nb.txt (vss 2)' \
      "$(LC_ALL=C.UTF-8 svn propget --revprop -r 5 svn:log --no-newline "file://$T/repo")"
    if [[ -z ${reference-} ]]; then
      reference=$(revisions_utf8)
    else
      expect_eq "the same revisions in both targets" "$reference" "$(revisions_utf8)"
    fi
  done
  # 0x81 is no character of CP1252.
  printf 'four\r\n' >"$T/content.tmp"
  ss_admin "$T/db" checkin '$/P/b.txt' "$T/content.tmp" --comment $'bad \x81' \
    --date 2004-01-03T10:00
  for target in workingcopy load; do
    rm -rf "$T/repo" "$T/work"
    svnadmin create "$T/repo"
    small_ini ORDER=time "TARGET=$target" SVNUSER=jo
    run_tessark "$T/config.ini"
    expect_eq "$target: exit status with a comment that cannot be converted" 1 "$STATUS"
    expect_output $'The comment " bad \x81" of version 3 of $/P/b.txt cannot be converted to UTF-8; nothing was written'
    expect_eq "$target: revisions written" 0 "$(svnlook youngest "$T/repo")"
    run_verify "$T/config.ini"
    expect_eq "$target: verifier status" 1 "$VERIFY_STATUS"
  done
}

# A load that lands part of its batch and then fails: svnadmin loads the
# revisions up to $PARTLY and exits 1, as when the disk fills up; with
# FULL=1 the disk stays full for the journal too. The summary counts what
# landed, by the repository; a resumed run on a disk with room again
# completes the migration.
row_load_fails() {
  new_db "$T/db"
  local i
  for i in 1 2 3 4 5 6; do
    add_versions "$T/db" "\$/P/f$i.txt" "f$i one" "f$i two"
  done
  mkdir -p "$T/bin"
  cat >"$T/bin/svnadmin" <<WRAPPER
#!/usr/bin/env bash
if [[ \$1 == load && -n \${PARTLY-} ]]; then
  $(command -v svnadmin) load --quiet -r "1:\$PARTLY" --file "\$4" "\$5" || exit
  if [[ \${FULL-} == 1 ]]; then
    mv "$T/work/Journal.txt" "$T/journal.saved"
    ln -s /dev/full "$T/work/Journal.txt"
  fi
  echo "svnadmin: E000028: Can't write to file: No space left on device" >&2
  exit 1
fi
exec $(command -v svnadmin) "\$@"
WRAPPER
  chmod +x "$T/bin/svnadmin"
  ln -sf "$(command -v svn)" "$T/bin/svn"
  local row partly full youngest versions
  # The last revision that lands (1 is the skeleton, 13 the last of the
  # batch), and whether the disk stays full.
  for row in "5 0" "5 1" "1 1" "13 1"; do
    read -r partly full <<<"$row"
    echo "-- $partly lands, full=$full"
    rm -rf "$T/repo" "$T/work" "$T/journal.saved"
    svnadmin create "$T/repo"
    small_ini ORDER=time TARGET=load "SVNWIN32=$T/bin"
    PARTLY=$partly FULL=$full run_tessark "$T/config.ini"
    expect_eq "exit status" 1 "$STATUS"
    youngest=$(svnlook youngest "$T/repo")
    expect_eq "revisions landed" "$partly" "$youngest"
    versions=$(migrated_versions "file://$T/repo" /P | wc -l)
    expect_eq "summary after $partly revisions landed" \
      "File Revisions Migrated: $versions|Changesets committed: $((youngest - 1))" \
      "$(grep -E '^(File Revisions Migrated|Changesets committed):' "$T/out.txt" | paste -sd'|')"
    run_verify "$T/config.ini"
    expect_eq "verifier status" "$((versions < 12))" "$VERIFY_STATUS"
    expect_eq "versions the verifier finds missing" "$((12 - versions))" \
      "$(grep -c ': missing' "$T/verify.txt" || true)"
    if [[ $full == 1 ]]; then
      rm "$T/work/Journal.txt"
      mv "$T/journal.saved" "$T/work/Journal.txt"
    fi
    small_ini RESUME=1 ORDER=time TARGET=load "SVNWIN32=$T/bin"
    run_tessark "$T/config.ini"
    expect_eq "exit status of the resumed run" 0 "$STATUS"
    expect_eq "summary of the resumed run" "File Revisions Migrated: 12|Changesets committed: 12" \
      "$(grep -E '^(File Revisions Migrated|Changesets committed):' "$T/out.txt" | paste -sd'|')"
    expect_verified
    expect_each_version_once "$T/db" '$/P' "file://$T/repo" /P
  done
}

TOP=$T  # the rows share the locale made once below it
run_rows "${@:4}"
echo "PASS"
