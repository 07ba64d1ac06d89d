# Reports that end inside an entry, label lines in comments, gaps left by a
# moved label, and a listing cut short: each migrated into a file://
# repository in both targets (the default, and TARGET=load in check-in
# order), checked with the verifier, which reads the same report.
source "$(dirname "$0")/lib.sh" "$@"

fresh() {
  rm -rf "$T/db" "$T/repo" "$T/work"
  new_db "$T/db"
  svnadmin create "$T/repo"
  small_ini "$@"
}

content() { printf '%s\r\n' "$1" >"$T/content.tmp"; }

# ---- The fixtures: each builds $/P in $T/db.

five_versions() {  # a.txt with five versions, b.txt with one
  add_versions "$T/db" '$/P/a.txt' one two three four five
  add_versions "$T/db" '$/P/b.txt' 'b one'
}

label_comment_lines() {  # a check-in labelled in its entry, its comment holding "Label comment:" lines
  add_versions "$T/db" '$/P/a.txt' 'one'
  content 'a two'
  ss_admin "$T/db" checkin '$/P/a.txt' "$T/content.tmp" \
    --comment $'two\nLabel comment: not the label\'s\nand more' --date 2004-01-02T10:00
  ss_admin "$T/db" label '$/P/a.txt' 'Release 1' --as checkin --comment $'the label\'s\nown'
}

label_block_in_comment() {  # a comment holding the first lines of a label block
  add_versions "$T/db" '$/P/a.txt' 'one' \
    $'two\n**********************\nLabel: "x"\nUser: Admin        Date:  1/02/04   Time: 10:00a\nand after' \
    'three'
}

moved_label() {  # a numbered label; the fault switch leaves its entry out, as moving the label does
  add_versions "$T/db" '$/P/a.txt' 'one' 'two'
  ss_admin "$T/db" label '$/P/a.txt' 'Latest' --as version --date 2004-01-02T11:00
  content 'a three'
  ss_admin "$T/db" checkin '$/P/a.txt' "$T/content.tmp" --comment 'three' --date 2004-01-03T10:00
}

# ---- The table: fixture, SS_FAULTS (for Tessark and the verifier; \r and
# \n stand for CR and LF), the exit status of both, a line Tessark prints, a
# line the verifier prints.
rows=(
  "five_versions|HISTORY:\$/P/a.txt=cut:Version 3   *****************\\r\\nUser: Adm|1|History of \$/P/a.txt lacks versions 1-3|3 versions checked, 0 differ, 0 missing"
  "five_versions|HISTORY:\$/P/a.txt=cut: 1/03/04   Time: 10:00a\\r\\n|1|History of \$/P/a.txt lacks versions 1-3|\$/P/a.txt: its SourceSafe history lacks versions 1-3"
  "five_versions|HISTORY:\$/P/a.txt=cut:Comment: thr|1|History of \$/P/a.txt lacks versions 1-3|3 versions checked, 0 differ, 0 missing"
  "five_versions|HISTORY:\$/P/a.txt=cut:Comment: three\\r\\n\\r\\n|1|History of \$/P/a.txt lacks versions 1, 2|4 versions checked, 0 differ, 0 missing"
  "five_versions|DIR#*=cut:a.txt\\r\\n|1|was cut short (it does not end in its item(s) line); nothing was migrated|the SourceSafe listing of \$/P was cut short"
  "label_comment_lines||0|Handling \$/P/a.txt|2 versions checked, 0 differ, 0 missing"
  "label_block_in_comment||0|Handling \$/P/a.txt|3 versions checked, 0 differ, 0 missing"
  "moved_label|HISTORY:\$/P/a.txt=omit:Label: \"Latest\"|0|Handling \$/P/a.txt|3 versions checked, 0 differ, 0 missing"
)
targets=("" "ORDER=time TARGET=load")
for row in "${rows[@]}"; do
  IFS='|' read -r fixture written status line verify_line <<<"$row"
  printf -v faults '%b' "$written"
  for target in "${targets[@]}"; do
    echo "== $fixture [$written] ${target:-default}"
    # shellcheck disable=SC2086 # the target's keys, one word each
    fresh $target
    "$fixture"
    rm -f "$T/db/faults.state"
    SS_FAULTS=$faults run_tessark "$T/config.ini"
    expect_eq "$fixture: exit status" "$status" "$STATUS"
    expect_output "$line"
    VERIFY_STATUS=0
    SS_FAULTS=$faults setsid -w "$VERIFY" "$T/config.ini" </dev/null >"$T/verify.txt" 2>&1 ||
      VERIFY_STATUS=$?
    expect_eq "$fixture: verifier status" "$status" "$VERIFY_STATUS"
    grep -qF -- "$verify_line" "$T/verify.txt" || fail "$fixture: the verifier's report lacks [$verify_line]"
    if [[ $faults == *omit:* ]]; then  # the gap is there to be read
      SSDIR=$T/db SS_FAULTS=$faults "$SS" HISTORY '$/P/a.txt' | grep -q 'Version 3 ' &&
        fail "$fixture: the report still holds entry 3"
    fi
    if [[ $faults == DIR* ]]; then
      expect_eq "$fixture: revisions written" 0 "$(svnlook youngest "$T/repo")"
    fi
    if [[ $status -eq 0 ]]; then
      expect_no_output "lacks versions"
      # Every comment whole, whatever its lines look like.
      [[ -n $target ]] || check_migrated "$T/db" '$/P' "file://$T/repo/P"
    fi
  done
done
echo "PASS"
