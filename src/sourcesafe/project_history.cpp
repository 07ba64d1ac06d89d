#include "sourcesafe/project_history.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "base/multibyte.h"
#include "base/report_text.h"
#include "sourcesafe/history.h"

namespace tessark {

namespace {

// Names hold no "/" and do not begin with "$" (a "$" further on is a
// legal character): a candidate name otherwise belongs to a line of
// another shape.
bool IsBareName(std::string_view name, LeadByteTest isLead) {
  return !name.empty() && name[0] != '$' && FindChar(name, '/', isLead) == std::string_view::npos;
}

// A positive 32-bit number, the whole of `digits`.
bool ReadNumber(std::string_view digits, int32_t* number) {
  if (digits.empty()) return false;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return false;
  }
  if (value == 0) return false;
  *number = static_cast<int32_t>(value);
  return true;
}

struct ActionLine {
  ActionLine(std::string_view text, LeadByteTest lead)
      : line(text), lowered(LowerSingleBytes(text, lead)), isLead(lead) {}

  /// The line ends in `keyword` (lower case, beginning with a blank, which
  /// no trail byte is) after something.
  bool EndsWith(std::string_view keyword) const {
    return lowered.size() > keyword.size() &&
           lowered.compare(lowered.size() - keyword.size(), keyword.size(), keyword) == 0;
  }

  std::string_view line;
  std::string lowered;
  LeadByteTest isLead;
};

// "name added", "$sub deleted", ...: the action ends the line.
struct Suffix {
  std::string_view keyword;
  ProjectAction action;
};
constexpr Suffix kSuffixes[] = {
    {" added", ProjectAction::kAdded},         {" deleted", ProjectAction::kDeleted},
    {" recovered", ProjectAction::kRecovered}, {" destroyed", ProjectAction::kDestroyed},
    {" purged", ProjectAction::kPurged},       {" branched", ProjectAction::kBranched},
};

// The item a line names: "$sub" a subproject, else a file.
bool TakeItem(std::string_view item, LeadByteTest isLead, ProjectEvent* e) {
  e->subproject = !item.empty() && item[0] == '$';
  if (e->subproject) item.remove_prefix(1);
  if (!IsBareName(item, isLead)) return false;
  e->name = item;
  return true;
}

// A line that begins with a path: shares, pins and unpins.
bool ReadPathLine(const ActionLine& a, ProjectEvent* e) {
  std::string_view path;
  const std::string_view line = a.line;
  if (a.EndsWith(" unpinned")) {
    e->action = ProjectAction::kUnpinned;
    path = line.substr(0, line.size() - 9);
  } else if (a.EndsWith(" shared")) {
    path = line.substr(0, line.size() - 7);
    e->action = ProjectAction::kShared;
    const size_t semicolon = FindLastChar(path, ';', a.isLead);
    if (semicolon != std::string_view::npos) {
      if (!ReadNumber(path.substr(semicolon + 1), &e->version)) return false;
      e->action = ProjectAction::kSharedPinned;
      path = path.substr(0, semicolon);
    }
  } else {
    constexpr std::string_view kPinned = " pinned to version ";
    const size_t at = a.lowered.rfind(kPinned);
    if (at == std::string::npos || at == 0 ||
        !ReadNumber(line.substr(at + kPinned.size()), &e->version)) {
      return false;
    }
    e->action = ProjectAction::kPinned;
    path = line.substr(0, at);
  }
  const size_t slash = FindLastChar(path, '/', a.isLead);
  if (path.size() < 3 || slash == path.size() - 1) return false;
  e->path = path;
  e->name = path.substr(slash + 1);
  return true;
}

// "$sub moved from $/path", "$sub moved to $/path".
bool ReadMove(const ActionLine& a, ProjectEvent* e) {
  const std::string_view line = a.line;
  if (line[0] != '$') return false;
  for (auto [keyword, action] :
       {std::pair{std::string_view(" moved from $/"), ProjectAction::kMovedFrom},
        std::pair{std::string_view(" moved to $/"), ProjectAction::kMovedTo}}) {
    const size_t at = FindText(a.lowered, keyword, a.isLead);
    if (at == std::string_view::npos) continue;
    if (!TakeItem(line.substr(0, at), a.isLead, e)) return false;
    e->action = action;
    e->path = line.substr(at + keyword.size() - 2);
    return true;
  }
  return false;
}

// "old renamed to new", "$old renamed to $new": one reading for every place
// the keyword stands, since the names may hold it too.
void ReadRenames(const ActionLine& a, const ProjectEvent& base, std::vector<ProjectEvent>* out) {
  const std::string_view line = a.line;
  // A subproject's new name carries its "$" too.
  const std::string_view keyword = line[0] == '$' ? " renamed to $" : " renamed to ";
  for (size_t from = 0;;) {
    const size_t at = FindText(std::string_view(a.lowered).substr(from), keyword, a.isLead);
    if (at == std::string_view::npos) return;
    const size_t where = from + at;
    from = where + 1;
    ProjectEvent e = base;
    if (!TakeItem(line.substr(0, where), a.isLead, &e)) continue;
    const std::string_view newName = line.substr(where + keyword.size());
    if (!IsBareName(newName, a.isLead)) continue;
    e.action = ProjectAction::kRenamed;
    e.newName = newName;
    out->push_back(std::move(e));
  }
}

// The action line into `e`; a line of no known shape is kOther. A line
// that can be read more than one way keeps the others in otherReadings:
// the suffix first, as the client's own words end most lines.
void ReadAction(std::string_view line, LeadByteTest isLead, ProjectEvent* e) {
  e->actionLine = line;
  const ActionLine a(line, isLead);
  if (a.lowered == "created") {
    e->action = ProjectAction::kCreated;
    return;
  }
  if (a.lowered == "labeled") {
    e->action = ProjectAction::kLabeled;
    return;
  }
  std::vector<ProjectEvent> readings;
  if (line.size() > 2 && line[0] == '$' && line[1] == '/') {
    ProjectEvent read = *e;
    if (ReadPathLine(a, &read)) readings.push_back(std::move(read));
  } else if (!line.empty()) {
    for (const Suffix& s : kSuffixes) {
      ProjectEvent read = *e;
      if (a.EndsWith(s.keyword) &&
          TakeItem(line.substr(0, line.size() - s.keyword.size()), isLead, &read)) {
        read.action = s.action;
        readings.push_back(std::move(read));
      }
    }
    ProjectEvent moved = *e;
    if (ReadMove(a, &moved)) {
      readings.push_back(std::move(moved));
    } else {
      ReadRenames(a, *e, &readings);
    }
  }
  if (readings.empty()) return;
  *e = std::move(readings.front());
  e->otherReadings.assign(std::make_move_iterator(readings.begin() + 1),
                          std::make_move_iterator(readings.end()));
}

}  // namespace

ProjectHistory ParseProjectHistory(std::string_view text, LeadByteTest isLead) {
  ProjectHistory history;
  const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
  if (nul) {
    history.damaged = true;
    text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
  }
  int32_t lowest = 0, cut = 0;
  EntryReader entries(text, isLead, true);
  int32_t read = 0;  // entries read, newest first
  while (!entries.AtEnd()) {
    const EntryHeader header = entries.header();
    const int32_t number = header == EntryHeader::kLabelBlock ? 0 : entries.number();
    const std::string itemName(entries.itemName());
    HistoryVersion v;
    EntryLabel label;
    entries.Read(&v, &label);
    // The items' own reports give their check-ins; here only their place.
    if (header == EntryHeader::kItem) {
      if (entries.AtEnd() && (!entries.EndsWithLineEnd() || v.action.empty())) break;
      ItemEntry& item = history.items.emplace_back();
      item.name = itemName;
      item.version = label.hasLabel && v.action == "Labeled" ? 0 : number;
      if (label.hasLabel) item.label = label.name;
      item.action = std::move(v.action);
      item.position = -++read;
      item.hasUserLine = v.hasUserLine;
      item.user = std::move(v.user);
      item.date = std::move(v.date);
      item.time = std::move(v.time);
      continue;
    }
    if (number != 0 && (lowest == 0 || number < lowest)) lowest = number;
    // As in a file's report: a last entry without an action line, or a
    // report without its closing line end, was cut inside that entry.
    if (entries.AtEnd() && !history.damaged && (!entries.EndsWithLineEnd() || v.action.empty())) {
      cut = number;
      break;
    }
    ProjectEvent& e = history.events.emplace_back();
    e.number = number;
    e.position = -++read;
    e.fromAbove = header == EntryHeader::kLabelBlock;
    ReadAction(v.action, isLead, &e);
    e.hasUserLine = v.hasUserLine;
    e.user = std::move(v.user);
    e.date = std::move(v.date);
    e.time = std::move(v.time);
    e.comment = std::move(v.comment);
    if (e.action == ProjectAction::kLabeled) {
      e.labelName = std::move(label.name);
      e.labelComment = std::move(label.comment);
    }
  }
  std::reverse(history.events.begin(), history.events.end());
  std::reverse(history.items.begin(), history.items.end());
  // Oldest first from 0.
  for (ProjectEvent& e : history.events) e.position += read;
  for (ItemEntry& item : history.items) item.position += read;
  ListLostEntries(lowest, cut, &history.missing, &history.missingCount);
  return history;
}

}  // namespace tessark
