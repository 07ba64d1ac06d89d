// The entries of a report, read by position: the client's header shapes
// and the line rules of a version, a label and an item entry.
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
static_assert(kShortestVersionHeader == kVersionOpen.size() + 1 + kStars17.size());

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
  if (line.size() < kShortestVersionHeader ||
      line.compare(0, kVersionOpen.size(), kVersionOpen) != 0 ||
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

// `Label: "name"`, the quotes included.
bool IsLabelLine(std::string_view line) {
  return line.size() > 8 && BeginsWith(line, "label: \"") && line.back() == '"';
}

// Blanks and tabs are never the trail of a double-byte character.
std::string_view TrimBlanks(std::string_view text) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  size_t first = 0, end = text.size();
  while (first < end && isBlank(text[first])) ++first;
  while (end > first && isBlank(text[end - 1])) --end;
  return text.substr(first, end - first);
}

// A user line's "Date:" and, after it, "Time:": where they stand, or false.
bool FindUserFields(std::string_view line, LeadByteTest isLead, size_t* date, size_t* time) {
  if (!BeginsWith(line, "user:")) return false;
  *date = FindText(line, "Date:", isLead);
  if (*date == std::string_view::npos) return false;
  *time = FindText(line.substr(*date + 5), "Time:", isLead);
  return *time != std::string_view::npos;
}

// The fields of a user line, found by their labels: names may hold blanks
// and outgrow their column. Without both labels the line is not readable.
void ReadUserLine(std::string_view line, LeadByteTest isLead, HistoryVersion* v) {
  size_t date, time;
  if (!FindUserFields(line, isLead, &date, &time)) return;
  const std::string_view afterDate = line.substr(date + 5);
  v->hasUserLine = true;
  v->user = TrimBlanks(line.substr(5, date - 5));
  v->date = TrimBlanks(afterDate.substr(0, time));
  v->time = TrimBlanks(afterDate.substr(time + 5));
}

bool IsUserLine(std::string_view line, LeadByteTest isLead) {
  size_t date, time;
  return FindUserFields(line, isLead, &date, &time);
}

// A project report's header of an item below it: five asterisks, two
// blanks, the bare name, two blanks, five asterisks. Names hold no
// asterisk.
bool IsItemHeader(std::string_view line) {
  constexpr std::string_view kOpen = "*****  ", kClose = "  *****";
  if (line.size() <= kOpen.size() + kClose.size() || line.compare(0, 7, kOpen) != 0 ||
      line.compare(line.size() - 7, 7, kClose) != 0) {
    return false;
  }
  return line.substr(7, line.size() - 14).find('*') == std::string_view::npos;
}

// "Version N" below an item header.
bool ReadItemVersion(std::string_view line, int32_t* number) {
  if (line.compare(0, 8, "Version ") != 0) return false;
  int64_t value = 0;
  size_t i = 8;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + (line[i] - '0');
    if (value > std::numeric_limits<int32_t>::max()) return false;
  }
  if (i == 8 || value == 0 || TrimBlanks(line.substr(i)).size() != 0) return false;
  *number = static_cast<int32_t>(value);
  return true;
}

// Appends `line` to a comment after one blank.
void Continue(std::string* text, std::string_view line) {
  *text += ' ';
  *text += line;
}

}  // namespace

EntryReader::EntryReader(std::string_view text, LeadByteTest isLead, bool itemHeaders)
    : splitter_(text, isLead),
      isLead_(isLead),
      itemHeaders_(itemHeaders),
      endsWithLineEnd_(!text.empty() && LineSplitter::IsBreak(text.back())) {
  haveNext_ = splitter_.Next(&next_);
  Advance();
  // The title, and whatever else precedes the first entry, is no entry's.
  while (have_ && !AtEntry()) Advance();
}

void EntryReader::Advance() {
  line_ = next_;
  have_ = haveNext_;
  haveNext_ = have_ && splitter_.Next(&next_);
}

// The current line opens an entry: its kind and number into header_ and
// number_.
bool EntryReader::AtEntry() {
  if (!have_ || line_.empty() || line_[0] != '*') return false;
  number_ = 0;
  if (ReadVersionHeader(line_, &number_)) {
    header_ = EntryHeader::kVersion;
    return true;
  }
  if (IsLabelStars(line_) && LabelBlockFollows()) {
    header_ = EntryHeader::kLabelBlock;
    return true;
  }
  if (itemHeaders_ && IsItemHeader(line_) && ItemEntryFollows()) {
    header_ = EntryHeader::kItem;
    return true;
  }
  return false;
}

// After the asterisks: the `Label:` line, a user line and "Labeled", as the
// client writes a label block; a comment rarely holds all of them.
bool EntryReader::LabelBlockFollows() const {
  if (!haveNext_ || !IsLabelLine(next_)) return false;
  LineSplitter ahead = splitter_;
  std::string_view user, action;
  return ahead.Next(&user) && IsUserLine(user, isLead_) && ahead.Next(&action) &&
         action == "Labeled";
}

// "Version N" and a user line (the item's label entry has its `Label:`
// line between them), or (a label block of the item, without a number)
// the `Label:` line, a user line and "Labeled".
bool EntryReader::ItemEntryFollows() {
  LineSplitter ahead = splitter_;
  std::string_view user, action;
  int32_t number = 0;
  if (haveNext_ && IsLabelLine(next_)) {
    return ahead.Next(&user) && IsUserLine(user, isLead_) && ahead.Next(&action) &&
           action == "Labeled";
  }
  if (!haveNext_ || !ReadItemVersion(next_, &number) || !ahead.Next(&user)) return false;
  if (IsLabelLine(user) && !ahead.Next(&user)) return false;
  if (!IsUserLine(user, isLead_)) return false;
  number_ = number;
  return true;
}

std::string_view EntryReader::itemName() const {
  if (!have_ || header_ != EntryHeader::kItem) return std::string_view();
  return line_.substr(7, line_.size() - 14);
}

bool EntryReader::InEntry() {
  if (!have_) return false;
  const EntryHeader header = header_;
  const int32_t number = number_;
  const bool opens = AtEntry();
  if (!opens) {
    header_ = header;
    number_ = number;
  }
  return !opens;
}

void EntryReader::Read(HistoryVersion* out, EntryLabel* e) {
  HistoryVersion& v = *out;
  const bool item = header_ == EntryHeader::kItem;
  Advance();  // the header
  int32_t itemNumber = 0;
  if (item && have_ && ReadItemVersion(line_, &itemNumber)) Advance();  // its "Version N" line
  if (InEntry() && BeginsWith(line_, "label:")) {
    e->hasLabel = true;
    std::string_view name = TrimBlanks(line_.substr(6));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
      name = name.substr(1, name.size() - 2);
    }
    e->name = name;
    Advance();
  }
  if (InEntry() && BeginsWith(line_, "user:")) {
    ReadUserLine(line_, isLead_, &v);
    Advance();
  }
  rest_.clear();
  while (InEntry()) {
    rest_.push_back(line_);
    Advance();
  }
  // The label's own comment comes last in the entry: a comment line of the
  // user's may begin "Label comment:" too.
  size_t labelAt = rest_.size();
  if (e->hasLabel) {
    for (size_t i = rest_.size(); i-- > 0;) {
      if (BeginsWith(rest_[i], "label comment:")) {
        labelAt = i;
        break;
      }
    }
  }
  // The action line; lines that follow it before the comment continue it,
  // such as the project path that the client wraps after "Checked in".
  size_t i = 0;
  for (; i < labelAt && !BeginsWith(rest_[i], "comment:"); ++i) {
    if (i > 0) v.action += ' ';
    v.action += rest_[i];
  }
  if (i < labelAt) {
    v.comment.assign(rest_[i].substr(8));
    for (++i; i < labelAt; ++i) Continue(&v.comment, rest_[i]);
  }
  if (labelAt < rest_.size()) {
    e->comment.assign(rest_[labelAt].substr(14));
    for (i = labelAt + 1; i < rest_.size(); ++i) Continue(&e->comment, rest_[i]);
  }
}

}  // namespace tessark
