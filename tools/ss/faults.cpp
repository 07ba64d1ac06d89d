/*
 * Turns the rule text into FaultRule values, counts calls per command in a small state file, finds
 * the rule for one call and cuts its output to suit. ParseFaultRules splits the text, and
 * ParseTarget and ParseAction fill one rule from the two sides of its "=". CountCall yields the
 * number that FindFault compares with a counted rule, so the count has to be made before the
 * lookup. FindFault returns a pointer into the caller's vector, which must stay unchanged while
 * ShapeOutput uses the rule.
 */
#include "faults.h"

#include "platform.h"
#include "text.h"

namespace {

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsCommand(const std::string& name) {
  return name == "DIR" || name == "HISTORY" || name == "GET";
}

bool ParseTarget(const std::string& target, FaultRule* rule) {
  // The first mark decides the kind of target, so a path after ":" may itself hold "#" or ":".
  size_t mark = target.find_first_of("#:");
  if (mark == std::string::npos) return false;
  rule->command = UpperCase(target.substr(0, mark));
  if (!IsCommand(rule->command)) return false;
  std::string rest = target.substr(mark + 1);
  // "*" leaves call at 0, which FindFault takes as every call; a typed 0 is refused because it
  // would mean the same.
  if (target[mark] == '#') return rest == "*" || (ParseCount(rest, &rule->call) && rule->call > 0);
  // Names may hold "@": only a number after the last one is a version.
  size_t at = rest.rfind('@');
  int version = 0;
  // "$/a@b@3" gives path "$/a@b" and version 3, while "$/a@b" stays whole because "b" is no
  // number.
  if (at == std::string::npos || !ParseCount(rest.substr(at + 1), &version)) at = rest.size();
  rule->path = rest.substr(0, at);
  // This refuses an empty path too, which matters because FindFault reads an empty path as a rule
  // by call number.
  if (rule->path.compare(0, 1, "$") != 0) return false;
  if (at == rest.size()) return true;
  rule->version = version;
  return rule->command == "GET" && version > 0;
}

bool ParseAction(const std::string& action, FaultRule* rule) {
  std::string word = FoldCase(action);
  if (word == "fail") {
    rule->action = FaultAction::kFail;
  } else if (word == "empty") {
    rule->action = FaultAction::kEmpty;
  } else if (word == "truncate") {
    rule->action = FaultAction::kTruncate;
  } else if (word.compare(0, 4, "cut:") == 0 && action.size() > 4) {
    rule->action = FaultAction::kCut;
    // Taken from action and not from the folded word, so that the letter case stays as typed.
    rule->text = action.substr(4);
  } else if (word.compare(0, 5, "omit:") == 0 && action.size() > 5) {
    rule->action = FaultAction::kOmit;
    rule->text = action.substr(5);
  } else if (word.compare(0, 5, "hang:") == 0) {
    rule->action = FaultAction::kHang;
    return ParseCount(word.substr(5), &rule->seconds) && rule->seconds <= 86400;
  } else {
    return false;
  }
  return true;
}

std::string StatePath(const std::string& dbRoot) {
  return dbRoot + "/faults.state";
}

std::string LockPath(const std::string& dbRoot) {
  return dbRoot + "/faults.lock";
}

}  // namespace

bool ParseFaultRules(const std::string& text, std::vector<FaultRule>* rules, std::string* err) {
  rules->clear();
  size_t start = 0;
  // With "<=" a text ending in ";" gets one more, empty piece, which is skipped; start then
  // becomes size + 1 and ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    // Pieces are split at ";" before anything else, so the TEXT of cut or omit can hold no ";" and
    // loses blanks at its end.
    std::string ruleText = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (ruleText.empty()) continue;
    // Only the first "=" separates, so TEXT may hold more of them.
    size_t equals = ruleText.find('=');
    FaultRule rule;
    if (equals == std::string::npos || !ParseTarget(Trimmed(ruleText.substr(0, equals)), &rule) ||
        !ParseAction(Trimmed(ruleText.substr(equals + 1)), &rule)) {
      *err = "Invalid SS_FAULTS rule: " + Printable(ruleText);
      // Rules parsed before the bad one are still in the vector here.
      return false;
    }
    rules->push_back(rule);
  }
  return true;
}

bool CountCall(const std::string& dbRoot, const std::string& command, int* call, std::string* err) {
  // Several callers at once take turns, so that no count is lost.
  FileLock lock;
  // Taken before the read and needed until after the write: otherwise two callers could both read
  // 4 and both store 5.
  if (!lock.Lock(LockPath(dbRoot))) {
    *err = "Cannot lock " + LockPath(dbRoot);
    return false;
  }
  std::string text;
  ReadWholeFile(StatePath(dbRoot), &text);  // a missing file: no call counted yet
  std::string updated;
  *call = 0;
  for (const std::string& line : SplitTypedLines(text)) {
    size_t blank = line.find(' ');
    int count = 0;
    // A line without a readable count is dropped from the rewritten file.
    if (blank == std::string::npos || !ParseCount(line.substr(blank + 1), &count)) continue;
    if (line.compare(0, blank, command) == 0 && blank == command.size()) {
      *call = count + 1;
      updated += command + " " + std::to_string(*call) + "\r\n";
    } else {
      updated += line + "\r\n";
    }
  }
  // Still 0 means that no line carried this command, so its first call adds one.
  if (*call == 0) {
    *call = 1;
    updated += command + " 1\r\n";
  }
  if (WriteWholeFile(StatePath(dbRoot), updated)) return true;
  *err = "Cannot write " + StatePath(dbRoot);
  return false;
}

void ShapeOutput(const FaultRule* fault, std::string* output) {
  if (!fault) return;
  if (fault->action == FaultAction::kTruncate) output->resize(output->size() / 2);
  if (fault->action != FaultAction::kCut && fault->action != FaultAction::kOmit) return;
  const size_t at = output->find(fault->text);
  if (at == std::string::npos) return;
  if (fault->action == FaultAction::kCut) {
    output->resize(at + fault->text.size());
    return;
  }
  const std::string blank = "\r\n\r\n";
  const size_t before = output->rfind(blank, at);
  // In "A\r\n\r\nBx\r\n\r\nC" with TEXT "x", start is 5 and after is 7, so 6 bytes go and
  // "A\r\n\r\nC" remains. The blank line after the block goes with it; the last block is erased to
  // the end.
  const size_t start = before == std::string::npos ? 0 : before + blank.size();
  const size_t after = output->find(blank, at);
  output->erase(start,
                after == std::string::npos ? std::string::npos : after + blank.size() - start);
}

const FaultRule* FindFault(const std::vector<FaultRule>& rules, const std::string& command,
                           int call, const std::string& item, int version) {
  // Order counts: "GET#3=fail;GET#*=empty" fails the third GET, but with the two swapped the "*"
  // rule would hide the other.
  for (const FaultRule& rule : rules) {
    if (rule.command != command) continue;
    bool matches = rule.path.empty() ? rule.call == 0 || rule.call == call
                                     : EqualsIgnoringCase(rule.path, item) &&
                                           (rule.version == 0 || rule.version == version);
    if (matches) return &rule;
  }
  return nullptr;
}
