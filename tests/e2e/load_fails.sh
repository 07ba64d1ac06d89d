# A batch that loads only partly: without an operator the run ends with
# status 1 and counts the changesets that landed; with AUTORETRY=1 the retry
# loads only the revisions that did not land, and the migration is whole.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=UTC

small_project
# svnadmin that keeps a copy of every batch it is given and, on its first
# load, lands revisions 1 to 3 of the stream and fails.
mkdir "$T/bin"
ln -s "$(command -v svn)" "$T/bin/svn"
cat >"$T/bin/svnadmin" <<WRAPPER
#!/usr/bin/env bash
n=\$(ls "$T/batches" | wc -l)
cp "\$4" "$T/batches/\$n.dump"
if [[ \$1 == load && ! -e "$T/failed-once" ]]; then
  touch "$T/failed-once"
  /usr/bin/svnadmin load --quiet -r 1:3 --file "\$4" "\$5"
  exit 1
fi
exec /usr/bin/svnadmin "\$@"
WRAPPER
chmod +x "$T/bin/svnadmin"

# run_partly KEY...: a fresh repository and the load, its first attempt cut
# short; without the journal of the run before, which stopped unfinished.
run_partly() {
  rm -rf "$T/repo" "$T/batches" "$T/failed-once" "$T/config.ini" "$T/work" "$T/work/Journal.txt"
  svnadmin create "$T/repo"
  mkdir "$T/batches"
  small_ini 'ORDER=time' 'TARGET=load' "SVNWIN32=$T/bin" "$@"
  run_tessark "$T/config.ini"
}

run_partly
expect_eq "exit status of a partial load" 1 "$STATUS"
expect_output "Failed to load revisions 4 to 7"
expect_eq "youngest revision" 3 "$(svnlook youngest "$T/repo")"
expect_eq "changesets counted" 2 "$(summary_value "Changesets committed")"
expect_eq "the batch stays for a look" 1 "$(ls "$T/work"/LoadBatch.dump | wc -l)"

run_partly 'AUTORETRY=1'
expect_eq "exit status after the retry" 0 "$STATUS"
expect_output "Will auto-retry in 10 seconds..."
expect_eq "youngest revision after the retry" 7 "$(svnlook youngest "$T/repo")"
expect_eq "changesets counted after the retry" 6 "$(summary_value "Changesets committed")"
expect_eq "revisions of the retried batch" "4 5 6 7" \
  "$(sed -n 's/^Revision-number: //p' "$T/batches/1.dump" | paste -sd' ')"
expect_eq "messages" "Initial import| a one (vss 1)| b one (vss 1)| c one (vss 1)| a two (vss 2)| b two (vss 2)| a three (vss 3)" \
  "$(for r in $(seq 1 7); do svnlook log -r "$r" "$T/repo"; done | paste -sd'|')"
expect_eq "work area" "FileHist.txt FileList.txt Journal.txt Tessark.lock Tessark.log" "$(ls "$T/work" | paste -sd' ')"
check_migrated "$T/db" '$/P' "file://$T/repo/P"
