# TARGET=load into file:// repositories: a generated interleaved project
# (several users, multi-file changesets, binary files, a clock going back,
# the daylight-saving changes of 2004 in Berlin) makes exactly the
# revisions of the working-copy target (messages, authors, dates, changed
# paths, bytes and properties) and verifies clean. A larger project loads
# in several batches and verifies clean, and an SVNURL below the root of an
# empty repository gets its folders in revision 1.
source "$(dirname "$0")/lib.sh" "$@"
export TZ=Europe/Berlin

new_db "$T/db"
ss_admin "$T/db" generate '$/G' --files 25 --versions 1-8 --order time --seed 5 >/dev/null
# An unchanged version: the working copy makes no revision for it, nor may the load.
latest=$(ss_admin "$T/db" versions '$/G/file0000.txt' | tail -1 | cut -f1)
ss_admin "$T/db" cat '$/G/file0000.txt' "$latest" >"$T/same.txt"
ss_admin "$T/db" checkin '$/G/file0000.txt' "$T/same.txt" --user Jane --date 2005-06-01T12:00 \
  --comment 'nothing changed'

# revision: author | date | changed paths | message, and the properties of every path.
describe() {
  local repo=$1 r
  for r in $(seq 1 "$(svnlook youngest "$repo")"); do
    printf 'r%s %s | %s | %s | %s\n' "$r" "$(svnlook author -r "$r" "$repo")" \
      "$(svnlook propget --revprop -r "$r" "$repo" svn:date)" \
      "$(svnlook changed -r "$r" "$repo" | paste -sd' ')" "$(svnlook log -r "$r" "$repo" | paste -sd'/')"
  done
  svn proplist -R -v "file://$repo" | sed "s|file://$repo||"
}

migrate() {
  local name=$1
  shift
  svnadmin create "$T/$name"
  mkdir -p "$T/work-$name"
  write_ini "$T/$name.ini" 'ORDER=time' 'SVNUSER=jo' "$@" "VSSWIN32=$(dirname "$SS")" \
    "VSSDIR=$T/db" 'VSSPROJ=$/G' 'SVNWIN32=/usr/bin' "SVNURL=file://$T/$name" 'SVNPROJ=$/G' \
    "WORKDIR=$T/work-$name"
  run_tessark "$T/$name.ini"
  cp "$T/out.txt" "$T/out-$name.txt"
  expect_eq "exit status of $name" 0 "$STATUS"
}

migrate wc
migrate load 'TARGET=load'
expect_output "Version $((latest + 1)) of \$/G/file0000.txt is identical to the one before"
for line in "Changesets committed" "File Revisions Migrated" "Files Migrated"; do
  expect_eq "$line" "$(sed -n "s/^$line: //p" "$T/out-wc.txt")" "$(summary_value "$line")"
done
[[ $(summary_value "Changesets committed") -gt 50 ]] || fail "too few changesets: $(summary_value "Changesets committed")"
# The same paths changed in the same revisions; their bytes too.
describe "$T/wc" >"$T/wc.txt"
describe "$T/load" >"$T/load.txt"
diff "$T/wc.txt" "$T/load.txt" >&2 || fail "the load target's revisions differ from the working copy's"
for r in $(seq 1 "$(svnlook youngest "$T/load")"); do
  while read -r action path; do
    [[ $path == */ ]] && continue
    cmp -s <(svnlook cat -r "$r" "$T/wc" "$path") <(svnlook cat -r "$r" "$T/load" "$path") ||
      fail "$path differs at r$r"
  done < <(svnlook changed -r "$r" "$T/load")
done
grep -q 'svn:mime-type' "$T/load.txt" || fail "no binary file was marked"
run_verify "$T/load.ini"
expect_eq "verifier" 0 "$VERIFY_STATUS"
grep -q '^r1 .*A   G/Docs and Notes/Résumés/ ' "$T/load.txt" || fail "the skeleton lacks folders: $(head -1 "$T/load.txt")"
expect_eq "work area after the run" "FileHist.txt FileList.txt Journal.txt Tessark.lock Tessark.log" "$(ls "$T/work-load" | paste -sd' ')"

# More revisions than one batch holds; SVNURL below the root.
new_db "$T/db2"
ss_admin "$T/db2" generate '$/G' --files 60 --versions 5-10 --order time --seed 2 >/dev/null
svnadmin create "$T/big"
mkdir -p "$T/work-big"
write_ini "$T/big.ini" 'ORDER=time' 'TARGET=load' "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db2" \
  'VSSPROJ=$/G' 'SVNWIN32=/usr/bin' "SVNURL=file://$T/big/trunk/by%20time" 'SVNPROJ=$/Imported/G' \
  "WORKDIR=$T/work-big"
run_tessark "$T/big.ini"
expect_eq "exit status of the batches" 0 "$STATUS"
youngest=$(svnlook youngest "$T/big")
[[ $youngest -gt 300 ]] || fail "one batch only: $youngest revisions"
expect_eq "changesets" "$((youngest - 1))" "$(summary_value "Changesets committed")"
expect_eq "batches" 2 "$(grep -c '^Loading revisions ' "$T/out.txt")"
expect_output "Loading revisions 1 to 300"
expect_eq "revision 1" "A   trunk/|A   trunk/by time/|A   trunk/by time/Imported/|A   trunk/by time/Imported/G/" \
  "$(svnlook changed -r 1 "$T/big" | head -4 | paste -sd'|')"
dates=$(for r in $(seq 1 "$youngest"); do svnlook propget --revprop -r "$r" "$T/big" svn:date; done)
expect_eq "dates increase" "$(sort -u <<<"$dates")" "$dates"
run_verify "$T/big.ini"
expect_eq "verifier of the batches" 0 "$VERIFY_STATUS"
