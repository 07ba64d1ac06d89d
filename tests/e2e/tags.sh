# TAGS: a generated interleaved project with project labels, file labels of
# every placement, a promotion, labelled check-ins and names that need
# mapping, migrated into both targets with TREE=current and TREE=history.
# Both targets make the same revisions; every tag holds what the client
# gives for its label (with TREE=history the project as `ss GET -VL"label"
# -R` rebuilds it, a file label's file where it stood at the label; with
# TREE=current every file of the tag as `ss GET -VL"label"` gives the file
# at that path today), and the migration verifies clean, tags included.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

new_db "$T/db"
ss_admin "$T/db" generate '$/G' --files 10 --versions 1-4 --depth 1 --seed 3 --order time \
  --operations --project-labels --labels mixed >/dev/null

# tags_ini NAME TARGET TREE [KEY=VALUE...]: $T/config.ini into $T/NAME.
tags_ini() {
  local name=$1 target=$2 tree=$3
  shift 3
  mkdir -p "$T/work-$name"
  write_ini "$T/config.ini" "$@" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/G' \
    'SVNWIN32=/usr/bin' "SVNURL=file://$T/$name" 'SVNPROJ=$/G/trunk' 'TAGS=$/G/tags' \
    "WORKDIR=$T/work-$name" 'ORDER=time' "TARGET=$target" "TREE=$tree"
}

migrate() {
  local name=$1 target=$2 tree=$3
  svnadmin create "$T/$name"
  tags_ini "$name" "$target" "$tree"
  run_tessark "$T/config.ini"
  expect_eq "$name: exit status" 0 "$STATUS"
  expect_output 'Label "Build/7" is tagged as "Build_7"'
  expect_output 'Label "Build_7" is tagged as "Build_7 (2)": "Build_7" is the tag of an earlier label'
  expect_verified 0
  [[ $(tail -n 1 "$T/verify.txt") == *', 0 differ' ]] || fail "$name: $(cat "$T/verify.txt")"
}

# Each tag against the client's rebuild of its label.
check_tags() {
  local name=$1 exact=$2 label tag
  while IFS=$'\t' read -r label tag; do
    rm -rf "$T/get" "$T/export"
    mkdir -p "$T/get"
    SSDIR=$T/db "$SS" GET -VL"$label" -R -I-Y -GL"$T/get" '$/G' >/dev/null ||
      fail "$name: ss GET -VL\"$label\" -R failed"
    svn export -q "file://$T/$name/G/tags/$tag" "$T/export" || fail "$name: no tag $tag"
    if [[ $exact == 1 ]]; then
      # The client rebuilds no item deleted since; the tag keeps the tree as
      # it was. It rebuilds a file label's file at today's paths: renamed
      # since, or shared since to another path, the tag holds the same bytes
      # where the file stood then.
      local only_get=() only_export=() matched=() line item g e file
      while IFS= read -r line; do
        [[ $line =~ ^Only\ in\ $T/(get|export)/?(.*):\ (.*)$ ]] || fail "$name: $tag: $line"
        item=${BASH_REMATCH[2]:+${BASH_REMATCH[2]}/}${BASH_REMATCH[3]}
        if [[ ${BASH_REMATCH[1]} == get ]]; then only_get+=("$item"); else only_export+=("$item"); fi
      done < <(diff -r "$T/get" "$T/export" || true)
      for g in "${only_get[@]}"; do
        while IFS= read -r file; do
          while IFS= read -r e; do
            if cmp -s "$file" "$e"; then
              matched+=("${e#"$T/export/"}")
              continue 2
            fi
          done < <(find "$T/export" -type f)
          fail "$name: $tag lacks ${file#"$T/get/"}, which label $label holds"
        done < <(find "$T/get/$g" -type f)
      done
      for e in "${only_export[@]}"; do
        [[ -d $T/export/$e && -z $(find "$T/export/$e" -type f) ]] && continue
        ((${#matched[@]} > 0)) && printf '%s\n' "${matched[@]}" | grep -qxF -- "$e" && continue
        ! grep -qxF -- "$e" "$T/today.txt" || fail "$name: $tag holds $e, which label $label lacks"
      done
    else
      # Today's paths: each file of the tag as the client gives it for the label.
      while IFS= read -r f; do
        rm -rf "$T/one" && mkdir "$T/one"
        SSDIR=$T/db "$SS" GET -VL"$label" -I-Y -GL"$T/one" "\$/G/$f" >/dev/null ||
          fail "$name: $tag/$f is not in label $label"
        cmp -s "$T/one/${f##*/}" "$T/export/$f" || fail "$name: $tag/$f differs from label $label"
      done < <(cd "$T/export" && find . -type f | sed 's|^\./||')
    fi
  done <"$T/tags.txt"
}

# Every label with its tag: the names Tessark says it mapped, the others
# as they stand (the project's labels and the files' own).
tags_of() {
  local tag label
  svn ls "file://$T/$1/G/tags" | sed 's|/$||' | while IFS= read -r tag; do
    label=$(sed -n "s/^Label \"\(.*\)\" is tagged as \"$tag\".*/\1/p" "$T/out.txt" | head -1)
    printf '%s\t%s\n' "${label:-$tag}" "$tag"
  done >"$T/tags.txt"
  grep -qx $'Build/7\tBuild_7' "$T/tags.txt" || fail "$1: no tag of Build/7: $(cat "$T/tags.txt")"
  (($(wc -l <"$T/tags.txt") > 10)) || fail "$1: the files' labels made no tags: $(cat "$T/tags.txt")"
}

ss_admin "$T/db" tree '$/G' | tr -d '\r' | cut -f1 | sed 's|/$||' >"$T/today.txt"
for tree in current history; do
  migrate "wc-$tree" workingcopy "$tree"
  tags_of "wc-$tree"
  check_tags "wc-$tree" "$([[ $tree == history ]] && echo 1 || echo 0)"
  migrate "load-$tree" load "$tree"
  tags_of "load-$tree"
  check_tags "load-$tree" "$([[ $tree == history ]] && echo 1 || echo 0)"
  expect_eq "$tree: the same revisions from both targets" \
    "$(svn log -v "file://$T/wc-$tree" | sed "s|file://$T/wc-$tree||")" \
    "$(svn log -v "file://$T/load-$tree" | sed "s|file://$T/load-$tree||")"
done

# TAGS whose parents are outside the import: made with the first tag, alike in both targets.
for target in workingcopy load; do
  svnadmin create "$T/other-$target"
  tags_ini "other-$target" "$target" current 'TAGS=$/Other/tags'
  run_tessark "$T/config.ini"
  expect_eq "other-$target: exit status" 0 "$STATUS"
  expect_verified 0
done
expect_eq "TAGS outside: the same revisions from both targets" \
  "$(svn log -v "file://$T/other-workingcopy" | sed "s|file://$T/other-workingcopy||")" \
  "$(svn log -v "file://$T/other-load" | sed "s|file://$T/other-load||")"
svn log -v -r 2 "file://$T/other-load" | grep -qx '   A /Other' || fail "no /Other with the first tag"

# A run killed in a tag step and resumed makes the revisions of an
# uninterrupted one: the working copy killed before the first tag copy and
# after the second, the load target with a batch loaded up to the third
# tag's revision or the one before it.
kill_wrappers "$T/bin"
partly_loading "$T/bin"
reference=$(svn log -v "file://$T/wc-current" | sed "s|file://$T/wc-current||")
third=$(svn log -r 1:HEAD "file://$T/wc-current" | grep -B2 '(label "' | sed -n 's/^r\([0-9]*\) .*/\1/p' |
  sed -n 3p)
for killed in "workingcopy svn 1 before copy" "workingcopy svn 2 after copy" \
  "load partly $third" "load partly $((third - 1))"; do
  read -r target how <<<"$killed"
  rm -rf "$T/resumed" "$T/work-resumed"
  svnadmin create "$T/resumed"
  tags_ini resumed "$target" current "VSSWIN32=$T/bin" "SVNWIN32=$T/bin"
  if [[ $how == partly* ]]; then
    TESSARK_PARTLY=${how#partly } run_tessark "$T/config.ini"
    expect_eq "status of the run killed [$killed]" 137 "$STATUS"
  else
    run_killed "$T/config.ini" "$how"
  fi
  tags_ini resumed "$target" current "VSSWIN32=$T/bin" "SVNWIN32=$T/bin" 'RESUME=1'
  run_tessark "$T/config.ini"
  expect_eq "exit status of the run resumed after [$killed]" 0 "$STATUS"
  expect_output "Resumed at step "
  expect_eq "svn log after [$killed]" "$reference" \
    "$(svn log -v "file://$T/resumed" | sed "s|file://$T/resumed||")"
done

# A label between two check-ins that the window would group parts them:
# its tag holds the first and not the second.
new_db "$T/split"
ss_admin "$T/split" adduser Ann
printf 'one\r\n' >"$T/one.txt"
ss_admin "$T/split" mkproj '$/S' --date 2004-01-01T09:00 --user Ann
ss_admin "$T/split" add '$/S/a.txt' "$T/one.txt" --date 2004-01-01T10:00 --user Ann --comment c
ss_admin "$T/split" label '$/S' 'Split' --date 2004-01-01T10:01 --user Ann
ss_admin "$T/split" add '$/S/b.txt' "$T/one.txt" --date 2004-01-01T10:02 --user Ann --comment c
svnadmin create "$T/split-repo"
mkdir -p "$T/split-work"
write_ini "$T/config.ini" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/split" 'VSSPROJ=$/S' \
  'SVNWIN32=/usr/bin' "SVNURL=file://$T/split-repo" 'SVNPROJ=$/S/trunk' "WORKDIR=$T/split-work" \
  'ORDER=time' 'TARGET=load' 'TAGS=$/S/tags'
run_tessark "$T/config.ini"
expect_eq "exit status with a label inside a changeset's window" 0 "$STATUS"
expect_eq "the tag of a label inside a changeset's window" "a.txt" \
  "$(svn ls "file://$T/split-repo/S/tags/Split")"
exit 0
