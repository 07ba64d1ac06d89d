# RESUME=1 with TREE=history: a run killed in an event step (a rename, a
# delete, a recover) and resumed makes the very revisions of an
# uninterrupted run, in both targets: the working copy killed before and
# after the event's commit, the load target killed with a batch loaded up to
# the event's revision or the one before it.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

new_db "$T/db"
ss_admin "$T/db" generate '$/G' --files 12 --versions 1-5 --depth 1 --seed 3 --order time \
  --operations >/dev/null
kill_wrappers "$T/bin"
# svn also kills Tessark at the Nth commit whose message holds a text:
# $TESSARK_KILL_EVENT is "N WHEN TEXT".
mv "$T/bin/svn" "$T/bin/svn-killing"
cat >"$T/bin/svn" <<WRAPPER
#!/usr/bin/env bash
if [[ -n \${TESSARK_KILL_EVENT-} && \$1 == commit ]]; then
  read -r nth when text <<<"\$TESSARK_KILL_EVENT"
  message= previous=
  for arg in "\$@"; do
    [[ \$previous == --file ]] && message=\$(cat "\$arg")
    previous=\$arg
  done
  if [[ \$message == *"\$text"* ]]; then
    count=\$(( \$(cat "$T/kill.count" 2>/dev/null || echo 0) + 1 ))
    echo "\$count" >"$T/kill.count"
    if [[ \$count -eq \$nth ]]; then
      echo "\$\$" >"$T/kill.count.pid"
      [[ \$when == before ]] && { kill -KILL "\$PPID"; sleep 30; exit 1; }
      status=0
      "$T/bin/svn-killing" "\$@" || status=\$?
      kill -KILL "\$PPID"
      exit "\$status"
    fi
  fi
fi
exec "$T/bin/svn-killing" "\$@"
WRAPPER
partly_loading "$T/bin"
chmod +x "$T/bin/svn"

tree_ini() {
  mkdir -p "$T/work"
  write_ini "$T/config.ini" "VSSWIN32=$T/bin" "VSSDIR=$T/db" 'VSSPROJ=$/G' "SVNWIN32=$T/bin" \
    "SVNURL=file://$T/repo" 'SVNPROJ=$/G' "WORKDIR=$T/work" 'ORDER=time' 'TREE=history' \
    'SVNUSER=jo' "$@"
}
fresh() {
  rm -rf "$T/repo" "$T/work" "$T/kill.count" "$T/kill.count.pid"
  svnadmin create "$T/repo"
}
# The revision whose message first holds TEXT.
first_revision_with() {
  svn log --xml "file://$T/repo" | python3 -c '
import sys, xml.etree.ElementTree as tree
text = sys.argv[1]
found = [int(e.get("revision")) for e in tree.parse(sys.stdin).getroot()
         if text in (e.findtext("msg") or "")]
print(min(found) if found else 0)' "$1"
}
# resumed CASE: the run after the killed one, compared with the reference.
resumed() {
  tree_ini 'RESUME=1' "${keys[@]}"
  run_tessark "$T/config.ini"
  expect_eq "exit status of the run resumed after [$1]" 0 "$STATUS"
  expect_output "Resumed at step "
  expect_eq "versions migrated after [$1]" "$versions" "$(summary_value 'File Revisions Migrated')"
  expect_eq "changesets after [$1]" "$changesets" "$(summary_value 'Changesets committed')"
  expect_eq "svn log after [$1]" "$reference" "$(svn log -v "file://$T/repo")"
}

for target in workingcopy load; do
  keys=("TARGET=$target")
  fresh
  tree_ini "${keys[@]}"
  run_tessark "$T/config.ini"
  expect_eq "exit status of the uninterrupted run ($target)" 0 "$STATUS"
  reference=$(svn log -v "file://$T/repo")
  versions=$(summary_value 'File Revisions Migrated')
  changesets=$(summary_value 'Changesets committed')
  grep -q 'renamed to' <<<"$reference" || fail "no rename in the history ($target)"

  if [[ $target == workingcopy ]]; then
    # TEXT N WHEN: the Nth commit whose message holds TEXT.
    for event in "renamed to|1|before" "renamed to|1|after" "deleted|1|after" \
      "recovered|1|before"; do
      IFS='|' read -r text nth when <<<"$event"
      case="$when the commit of the $nth. '$text'"
      fresh
      tree_ini "${keys[@]}"
      TESSARK_KILL_EVENT="$nth $when $text" run_tessark "$T/config.ini"
      expect_eq "status of the run killed [$case]" 137 "$STATUS"
      resumed "$case"
      # The event's revision landed unjournaled and is taken over.
      [[ $when == after ]] && expect_output "which landed as the run stopped"
    done
  else
    # The batch loaded up to the first rename's revision, or the one before.
    rename=$(first_revision_with 'renamed to')
    for partly in "$rename" "$((rename - 1))"; do
      case="a load that landed revisions 1 to $partly"
      fresh
      tree_ini "${keys[@]}"
      TESSARK_PARTLY=$partly run_tessark "$T/config.ini"
      expect_eq "status of the run killed in [$case]" 137 "$STATUS"
      expect_eq "youngest revision after [$case]" "$partly" "$(svnlook youngest "$T/repo")"
      resumed "$case"
      expect_output "Revision $partly is changeset "
    done
  fi
done
exit 0
