#include "sourcesafe/history.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/multibyte.h"
#include "base/report_text.h"

namespace tessark {

namespace {

constexpr std::string_view kStars17 = "*****************";
constexpr std::string_view kVersionOpen = "*****************  Version ";
constexpr size_t kLabelStars = 22;
constexpr size_t kShortestHeader = kVersionOpen.size() + 1 + kStars17.size();

// True when `line` begins with `word` (lower-case ASCII), ignoring the
// letter case of the line. A line starts at a character, and an ASCII byte
// there is a character of its own, so the bytes compare one by one.
bool BeginsWith(std::string_view line, std::string_view word) {
  return LoweredAt(line, 0, word, NoLeadBytes);
}

// The client's version header, exactly: 17 asterisks, two blanks,
// "Version", a blank, the number, the blanks that pad it, 17 asterisks.
// Every byte of it is ASCII, so from the line's start on each is a character
// of its own. The number is a positive 32-bit one.
bool ReadVersionHeader(std::string_view line, int32_t* number) {
  if (line.size() < kShortestHeader || line.compare(0, kVersionOpen.size(), kVersionOpen) != 0 ||
      line.compare(line.size() - kStars17.size(), kStars17.size(), kStars17) != 0) {
    return false;
  }
  const size_t end = line.size() - kStars17.size();
  size_t i = kVersionOpen.size();
  int64_t value = 0;
  for (; i < end && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + (line[i] - '0');
    if (value > std::numeric_limits<int32_t>::max()) return false;
  }
  if (i == kVersionOpen.size() || value == 0) return false;
  while (i < end && line[i] == ' ') ++i;
  if (i != end) return false;
  *number = static_cast<int32_t>(value);
  return true;
}

bool IsLabelStars(std::string_view line) {
  return line.size() == kLabelStars && line.find_first_not_of('*') == std::string_view::npos;
}

// Blanks and tabs are never the trail of a double-byte character.
std::string_view TrimBlanks(std::string_view text) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  size_t first = 0, end = text.size();
  while (first < end && isBlank(text[first])) ++first;
  while (end > first && isBlank(text[end - 1])) --end;
  return text.substr(first, end - first);
}

// The report's lines, with the line after the current one in view, since a
// label block is told by two lines.
struct Lines {
  Lines(std::string_view text, LeadByteTest isLead) : splitter(text, isLead) {
    haveNext = splitter.Next(&next);
    Advance();
  }

  void Advance() {
    line = next;
    have = haveNext;
    haveNext = have && splitter.Next(&next);
  }

  /// The current line opens an entry: a version header (its number into
  /// `number`), or the 22 asterisks of a label block followed by a `Label:`
  /// line (`number` 0).
  bool AtEntry(int32_t* number) const {
    if (!have || line.empty() || line[0] != '*') return false;
    *number = 0;
    if (ReadVersionHeader(line, number)) return true;
    return IsLabelStars(line) && haveNext && BeginsWith(next, "label:");
  }

  /// Inside an entry: a line is there and opens no new entry.
  bool InEntry() const {
    int32_t ignored;
    return have && !AtEntry(&ignored);
  }

  LineSplitter splitter;
  std::string_view line, next;
  bool have = false, haveNext = false;
};

// What one entry of the report holds besides the fields of a version.
struct EntryLabel {
  bool hasLabel = false;
  std::string name;
  std::string comment;
};

// The fields of a user line, found by their labels: names may hold blanks
// and outgrow their column. Without both labels the line is not readable.
void ReadUserLine(std::string_view line, LeadByteTest isLead, HistoryVersion* v) {
  const size_t date = FindText(line, "Date:", isLead);
  if (date == std::string_view::npos) return;
  const std::string_view afterDate = line.substr(date + 5);
  const size_t time = FindText(afterDate, "Time:", isLead);
  if (time == std::string_view::npos) return;
  v->hasUserLine = true;
  v->user = TrimBlanks(line.substr(5, date - 5));
  v->date = TrimBlanks(afterDate.substr(0, time));
  v->time = TrimBlanks(afterDate.substr(time + 5));
}

// Appends `line` to a comment after one blank.
void Continue(std::string* text, std::string_view line) {
  *text += ' ';
  *text += line;
}

// Reads the entry whose header is the current line, up to the next entry,
// into `v` and, for its label lines, `e`.
void ReadEntry(Lines& lines, LeadByteTest isLead, HistoryVersion* out, EntryLabel* e) {
  HistoryVersion& v = *out;
  lines.Advance();  // the header
  if (lines.InEntry() && BeginsWith(lines.line, "label:")) {
    e->hasLabel = true;
    std::string_view name = TrimBlanks(lines.line.substr(6));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      name = name.substr(1, name.size() - 2);
    }
    e->name = name;
    lines.Advance();
  }
  if (lines.InEntry() && BeginsWith(lines.line, "user:")) {
    ReadUserLine(lines.line, isLead, &v);
    lines.Advance();
  }
  auto beginsComment = [&] { return BeginsWith(lines.line, "comment:"); };
  auto beginsLabelComment = [&] { return e->hasLabel && BeginsWith(lines.line, "label comment:"); };
  // The action line; lines that follow it before the comment continue it,
  // such as the project path that the client wraps after "Checked in".
  bool first = true;
  while (lines.InEntry() && !beginsComment() && !beginsLabelComment()) {
    if (!first) v.action += ' ';
    v.action += lines.line;
    first = false;
    lines.Advance();
  }
  if (lines.InEntry() && beginsComment()) {
    v.comment.assign(lines.line.substr(8));
    lines.Advance();
    while (lines.InEntry() && !beginsLabelComment()) {
      Continue(&v.comment, lines.line);
      lines.Advance();
    }
  }
  if (lines.InEntry()) {  // only a label comment can be left
    e->comment.assign(lines.line.substr(14));
    lines.Advance();
    while (lines.InEntry()) {
      Continue(&e->comment, lines.line);
      lines.Advance();
    }
  }
}

HistoryLabel MakeLabel(const HistoryVersion& v, EntryLabel& e, int32_t version) {
  HistoryLabel label;
  label.number = v.number;
  label.version = version;
  label.name = std::move(e.name);
  label.user = v.user;
  label.date = v.date;
  label.time = v.time;
  label.comment = std::move(e.comment);
  return label;
}

// Where each check-in is read into. A report lists the newest first, so the
// first check-in's number tells how many there are: number N goes to slot
// N-1 (its number 0 while empty), and the usual report needs no sorting.
// Numbers beyond the slots, rare, are sorted in at the end. Of two entries
// with one number, the one later in the report counts.
struct VersionSlots {
  /// The entry to read a check-in numbered `number` into (0: a label block).
  HistoryVersion& For(int32_t number, size_t textSize) {
    if (number == 0) return Scratch();
    // Each entry takes a header's bytes at least, which bounds the slots.
    if (slots.empty()) {
      slots.resize(std::min<size_t>(static_cast<size_t>(number), textSize / kShortestHeader + 1));
    }
    if (static_cast<size_t>(number) > slots.size()) return others.emplace_back();
    HistoryVersion& slot = slots[static_cast<size_t>(number) - 1];
    // Taken: read aside, so that a label entry of this number keeps it.
    return slot.number == 0 ? slot : Scratch();
  }

  /// `v`, just read, is a check-in after all: into its slot when read aside.
  void Keep(HistoryVersion& v) {
    if (&v != &scratch) return;
    slots[static_cast<size_t>(v.number) - 1] = std::move(v);
  }

  /// `v`, just read, is a label: its place is empty again.
  void Drop(HistoryVersion& v) {
    if (&v == &scratch) return;
    if (!others.empty() && &v == &others.back()) {
      others.pop_back();
    } else {
      v = HistoryVersion();
    }
  }

  HistoryVersion& Scratch() {
    scratch = HistoryVersion();
    return scratch;
  }

  /// The check-ins, ascending, each number once.
  std::vector<HistoryVersion> Take() {
    slots.erase(std::remove_if(slots.begin(), slots.end(),
                               [](const HistoryVersion& v) { return v.number == 0; }),
                slots.end());
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& a, const auto& b) { return a.number < b.number; });
    for (auto it = others.begin(); it != others.end(); ++it) {
      if (std::next(it) != others.end() && std::next(it)->number == it->number) continue;
      slots.push_back(std::move(*it));
    }
    return std::move(slots);
  }

  std::vector<HistoryVersion> slots;
  std::vector<HistoryVersion> others;  ///< numbers beyond the slots, in report order
  HistoryVersion scratch;
};

// The entry numbers absent between the newest and 1.
void FindMissing(std::vector<int32_t> numbers, FileHistory* history) {
  for (const HistoryVersion& v : history->versions) numbers.push_back(v.number);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  int32_t previous = 0;
  for (int32_t n : numbers) {
    history->missingCount += n - previous - 1;
    for (int32_t absent = previous + 1;
         absent < n && history->missing.size() < static_cast<size_t>(kMaxListedMissing); ++absent) {
      history->missing.push_back(absent);
    }
    previous = n;
  }
}

}  // namespace

FileHistory ParseHistory(std::string_view text, LeadByteTest isLead) {
  FileHistory history;
  const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
  if (nul) {
    history.damaged = true;
    text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
  }

  // Numbers of the label entries that have one; labels waiting for the
  // check-in they mark, which comes next in the report.
  std::vector<int32_t> labelNumbers;
  size_t labelsWaiting = 0;
  Lines lines(text, isLead);
  int32_t number = 0;
  // The title, and whatever else precedes the first entry, is no entry's.
  while (lines.have && !lines.AtEntry(&number)) lines.Advance();
  VersionSlots versions;
  while (lines.have) {
    HistoryVersion& v = versions.For(number, text.size());
    v.number = number;
    EntryLabel e;
    ReadEntry(lines, isLead, &v, &e);
    lines.AtEntry(&number);  // the next entry's, when there is one
    if (v.number == 0 || (e.hasLabel && v.action == "Labeled")) {
      if (v.number != 0) labelNumbers.push_back(v.number);
      history.labels.push_back(MakeLabel(v, e, 0));
      versions.Drop(v);
      ++labelsWaiting;
      continue;
    }
    for (size_t i = history.labels.size() - labelsWaiting; i < history.labels.size(); ++i) {
      history.labels[i].version = v.number;
    }
    labelsWaiting = 0;
    if (e.hasLabel) history.labels.push_back(MakeLabel(v, e, v.number));
    versions.Keep(v);
  }

  std::reverse(history.labels.begin(), history.labels.end());
  history.versions = versions.Take();
  FindMissing(std::move(labelNumbers), &history);
  return history;
}

std::string MissingText(const FileHistory& history) {
  const std::vector<int32_t>& numbers = history.missing;
  std::string text;
  for (size_t i = 0; i < numbers.size();) {
    size_t last = i;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
    if (!text.empty()) text += ", ";
    if (last - i >= 2) {
      text += std::to_string(numbers[i]) + "-" + std::to_string(numbers[last]);
    } else {
      text += std::to_string(numbers[i]);
      if (last > i) text += ", " + std::to_string(numbers[last]);
    }
    i = last + 1;
  }
  if (static_cast<size_t>(history.missingCount) > numbers.size()) {
    text += " and " + std::to_string(history.missingCount - static_cast<int32_t>(numbers.size())) +
            " more";
  }
  return text;
}

}  // namespace tessark
