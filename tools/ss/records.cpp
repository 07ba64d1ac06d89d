// The text formats of the records (see database.h): a file's and a
// project's history.txt written and read back, every line checked.
#include <string>
#include <vector>

#include "database.h"
#include "database_files.h"
#include "names.h"
#include "text.h"

namespace {

const char kSequenceRule[] = "\"sequence\" takes a number above 0, once";

// A second "sequence" line of one entry finds the field set already.
bool ParseSequence(const std::string& value, int* sequence) {
  // Zero stands for "not given" in memory and is left out by both formatters, so a written 0 is
  // refused.
  return *sequence == 0 && ParseCount(value, sequence) && *sequence > 0;
}

// One row ties an action to its word in the "event" lines.
struct ActionName {
  ProjectAction action;
  const char* name;
};

// Read in both directions, by ActionKeyword for writing and by ParseProjectRecord for reading. The
// words are part of the stored format: with one changed, histories already written with the old
// word no longer parse.
const ActionName kActionNames[] = {
    {ProjectAction::kCreated, "created"},      {ProjectAction::kAdded, "added"},
    {ProjectAction::kDeleted, "deleted"},      {ProjectAction::kRecovered, "recovered"},
    {ProjectAction::kDestroyed, "destroyed"},  {ProjectAction::kPurged, "purged"},
    {ProjectAction::kRenamed, "renamed"},      {ProjectAction::kShared, "shared"},
    {ProjectAction::kBranched, "branched"},    {ProjectAction::kMovedTo, "moved-to"},
    {ProjectAction::kMovedFrom, "moved-from"}, {ProjectAction::kPinned, "pinned"},
    {ProjectAction::kUnpinned, "unpinned"},    {ProjectAction::kLabeled, "labeled"},
    {ProjectAction::kRemoved, "removed"},
};

// An action without a row gives an empty word, and the parser then rejects the line it was written
// on. A new action therefore needs a row in the table.
const char* ActionKeyword(ProjectAction action) {
  for (const ActionName& known : kActionNames)
    if (known.action == action) return known.name;
  return "";
}

}  // namespace

// Writes lines of a key and a value, with an empty line before each entry. Numbers that are 0 and
// labels that are empty are left out, and the parser leaves those fields at their defaults. The
// order of lines follows what ParseFileRecord accepts.
std::string FormatFileRecord(const FileRecord& record) {
  std::string text = "path " + record.path + "\r\n";
  // The parser takes "share" and "pinned" only before the first entry, so both belong up here.
  if (record.shareGroup > 0) text += "share " + std::to_string(record.shareGroup) + "\r\n";
  if (record.pinned > 0) text += "pinned " + std::to_string(record.pinned) + "\r\n";
  for (const HistoryEntry& entry : record.entries) {
    // A removed entry keeps nothing but its number, which holds its place in the 1, 2, 3
    // numbering.
    if (entry.kind == EntryKind::kRemoved) {
      text += "\r\nremoved " + std::to_string(entry.version) + "\r\n";
      continue;
    }
    bool isVersion = entry.kind == EntryKind::kVersion;
    // No line end yet: the "number" or "user" line that follows begins with one.
    text += isVersion ? "\r\nversion " + std::to_string(entry.version) : "\r\nlabel " + entry.label;
    // A label may have a number in the common count or none; one without a number is written
    // without this line.
    if (!isVersion && entry.version > 0) text += "\r\nnumber " + std::to_string(entry.version);
    text += "\r\nuser " + entry.user + "\r\ndate " + FormatIsoDateTime(entry.date) + "\r\n";
    if (entry.sequence > 0) text += "sequence " + std::to_string(entry.sequence) + "\r\n";
    if (entry.branchedAt > 0) text += "branched " + std::to_string(entry.branchedAt) + "\r\n";
    if (entry.rolledBackTo > 0) text += "rolledback " + std::to_string(entry.rolledBackTo) + "\r\n";
    // Each line of the comment gets its own key, so an empty line within a comment survives as a
    // "comment" line without text.
    for (const std::string& line : entry.comment) text += "comment " + line + "\r\n";
    // This is a label set on the version itself, unlike a label entry. It must stand before its
    // "label-comment" lines, which the parser accepts only after it.
    if (isVersion && !entry.label.empty()) text += "labelled " + entry.label + "\r\n";
    for (const std::string& line : entry.labelComment) text += "label-comment " + line + "\r\n";
  }
  return text;
}

// Goes through the lines once; the last entry in `record` is the one being filled. The first bad
// line ends the parse with its number in `err`, and `record` then holds what was read up to there.
bool ParseFileRecord(const std::string& text, FileRecord* record, std::string* err) {
  static const char kNumbering[] = "versions and numbered labels are numbered 1, 2, 3, ...";
  *record = FileRecord();
  std::vector<RecordLine> lines = RecordLines(text);
  // Returns false in every case, so a caller can set the message and leave in one statement.
  auto fail = [&](int line, const std::string& what) {
    *err = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  // Checks the entry that is about to be left. User and date may come in either order, so their
  // absence shows only when the next entry starts or the text ends. Year 0 means that no date was
  // read.
  auto complete = [&](int line) {
    if (record->entries.empty()) return true;
    const HistoryEntry& last = record->entries.back();
    return last.kind == EntryKind::kRemoved || (!last.user.empty() && last.date.year != 0) ||
           fail(line, "an entry lacks its user or date");
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const RecordLine& line = lines[i];
    std::string key, value, why;
    SplitKey(line.text, &key, &value);
    if (i == 0) {
      std::vector<std::string> parts;
      // Without any parts the path is the root, which cannot be a file.
      if (key != "path" || !ParseProjectPath(value, &parts, &why) || parts.empty())
        return fail(line.number, "the first line is \"path $/...\" with the file's path");
      record->path = value;
    } else if ((key == "share" || key == "pinned") && record->entries.empty()) {
      int& field = key == "share" ? record->shareGroup : record->pinned;
      // A field that is not 0 was set by an earlier line, so a repeat is refused; "share 0" parses
      // but fails the last test, as 0 means not shared.
      if (field != 0 || !ParseCount(value, &field) || field == 0)
        return fail(line.number, "\"" + key + "\" takes a number, once");
    } else if (key == "removed") {
      if (!complete(line.number)) return false;
      HistoryEntry entry;
      entry.kind = EntryKind::kRemoved;
      // Versions, numbered labels and removed entries share one count: after version 2 and a label
      // numbered 3, only 4 may follow.
      if (!ParseCount(value, &entry.version) || entry.version != LastVersion(*record) + 1)
        return fail(line.number, kNumbering);
      record->entries.push_back(entry);
    } else if (key == "version" || key == "label") {
      if (!complete(line.number)) return false;
      HistoryEntry entry;
      if (key == "version") {
        if (!ParseCount(value, &entry.version) || entry.version != LastVersion(*record) + 1)
          return fail(line.number, kNumbering);
      } else {
        if (!CheckLabelName(value, &why)) return fail(line.number, why);
        if (LastVersion(*record) == 0) return fail(line.number, "a label before the first version");
        entry.kind = EntryKind::kLabel;
        entry.label = value;
      }
      // Goes in unfinished; the lines that follow fill it through `entries.back()`.
      record->entries.push_back(entry);
    } else if (record->entries.empty() || record->entries.back().kind == EntryKind::kRemoved) {
      // This branch stands before the keys below because they use `entries.back()`, which needs an
      // entry, and a removed entry takes no details.
      return fail(line.number, "\"" + Printable(key) + "\" outside a version or label");
    } else if (key == "user") {
      if (!CheckUserName(value, &why)) return fail(line.number, why);
      record->entries.back().user = value;
    } else if (key == "date") {
      if (!ParseIsoDateTime(value, &record->entries.back().date))
        return fail(line.number, "a date is written YYYY-MM-DDTHH:MM");
    } else if (key == "comment") {
      record->entries.back().comment.push_back(value);
    } else if (key == "sequence") {
      if (!ParseSequence(value, &record->entries.back().sequence))
        return fail(line.number, kSequenceRule);
    } else if (key == "branched" || key == "rolledback") {
      HistoryEntry& entry = record->entries.back();
      int& field = key == "branched" ? entry.branchedAt : entry.rolledBackTo;
      // The number must lie below the entry's own: in version 4, "branched 3" passes and "branched
      // 4" does not.
      if (entry.kind != EntryKind::kVersion || field != 0 || !ParseCount(value, &field) ||
          field == 0 || field >= entry.version)
        return fail(line.number, "\"" + key + "\" names an earlier version, in a version");
    } else if (key == "number") {
      HistoryEntry& entry = record->entries.back();
      if (entry.kind != EntryKind::kLabel || entry.version != 0)
        return fail(line.number, "\"number\" belongs to a label, once");
      // Read into a local first. LastVersion looks at this label too, so a number stored in the
      // entry before the check would be compared with itself plus one.
      int number = 0;
      if (!ParseCount(value, &number) || number != LastVersion(*record) + 1)
        return fail(line.number, kNumbering);
      entry.version = number;
    } else if (key == "labelled") {
      HistoryEntry& entry = record->entries.back();
      if (entry.kind != EntryKind::kVersion || !entry.label.empty())
        return fail(line.number, "\"labelled\" belongs to a version, once");
      if (!CheckLabelName(value, &why)) return fail(line.number, why);
      entry.label = value;
    } else if (key == "label-comment") {
      HistoryEntry& entry = record->entries.back();
      // An empty label shows that no "labelled" line came before, so the comment would have
      // nothing to belong to.
      if (entry.kind != EntryKind::kVersion || entry.label.empty())
        return fail(line.number, "\"label-comment\" follows a \"labelled\" line");
      entry.labelComment.push_back(value);
    } else {
      return fail(line.number, "\"" + Printable(key) + "\" is not understood");
    }
  }
  // Comes first, as the checks below take the number of the last line.
  if (lines.empty()) return fail(1, "the file is empty");
  if (LastVersion(*record) == 0) return fail(lines.back().number, "the file has no version");
  // No further entry follows to trigger the check of the last one, so it is made here.
  return complete(lines.back().number);
}

// The counterpart of ParseProjectRecord, with the same rule for unset fields: a 0, an empty text
// or a false flag writes no line.
std::string FormatProjectRecord(const ProjectRecord& record) {
  std::string text = "path " + record.path + "\r\n";
  for (const ProjectEvent& event : record.events) {
    text +=
        "\r\nevent " + std::to_string(event.version) + " " + ActionKeyword(event.action) + "\r\n";
    // A removed entry is its "event" line alone; the parser refuses details after it.
    if (event.action == ProjectAction::kRemoved) continue;
    text += "user " + event.user + "\r\ndate " + FormatIsoDateTime(event.date) + "\r\n";
    if (event.sequence > 0) text += "sequence " + std::to_string(event.sequence) + "\r\n";
    if (!event.item.empty()) text += "item " + event.item + "\r\n";
    if (!event.newName.empty()) text += "new " + event.newName + "\r\n";
    if (!event.path.empty()) text += "at " + event.path + "\r\n";
    if (event.pin > 0) text += "pin " + std::to_string(event.pin) + "\r\n";
    if (event.previousPin > 0) text += "previous " + std::to_string(event.previousPin) + "\r\n";
    if (event.sharedWording) text += "as shared\r\n";
    if (!event.label.empty()) text += "label " + event.label + "\r\n";
    for (const std::string& line : event.comment) text += "comment " + line + "\r\n";
  }
  return text;
}

// Works like ParseFileRecord, with an "event" line opening each entry. Unlike a file, a project
// may have no entries at all: the "path" line alone is a valid record.
bool ParseProjectRecord(const std::string& text, ProjectRecord* record, std::string* err) {
  *record = ProjectRecord();
  std::vector<RecordLine> lines = RecordLines(text);
  auto fail = [&](int line, const std::string& what) {
    *err = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  auto complete = [&](int line) {
    if (record->events.empty()) return true;
    const ProjectEvent& last = record->events.back();
    return last.action == ProjectAction::kRemoved || (!last.user.empty() && last.date.year != 0) ||
           fail(line, "an entry lacks its user or date");
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const RecordLine& line = lines[i];
    std::string key, value, why;
    SplitKey(line.text, &key, &value);
    if (i == 0) {
      // Only the start is tested, so the root's own "$/" passes here.
      if (key != "path" || value.compare(0, 2, "$/") != 0)
        return fail(line.number, "the first line is \"path $/...\" with the project's path");
      record->path = value;
      continue;
    }
    if (key == "event") {
      if (!complete(line.number)) return false;
      // The value holds two parts: "event 4 renamed" gives number 4 and action "renamed".
      ProjectEvent event;
      std::string number, action;
      SplitKey(value, &number, &action);
      // The first entry must be 1 and each later one follows its predecessor, removed ones
      // included, which is why LabelProject blanks an old entry instead of taking it out.
      if (!ParseCount(number, &event.version) ||
          event.version != (record->events.empty() ? 0 : record->events.back().version) + 1)
        return fail(line.number, "entries are numbered 1, 2, 3, ...");
      bool known = false;
      for (const ActionName& name : kActionNames)
        if (action == name.name) {
          event.action = name.action;
          known = true;
        }
      if (!known) return fail(line.number, "\"" + Printable(action) + "\" is no action");
      record->events.push_back(event);
      continue;
    }
    // Makes `events.back()` below valid and keeps details out of removed entries.
    if (record->events.empty() || record->events.back().action == ProjectAction::kRemoved)
      return fail(line.number, "\"" + Printable(key) + "\" outside an entry");
    ProjectEvent& event = record->events.back();
    if (key == "user") {
      if (!CheckUserName(value, &why)) return fail(line.number, why);
      event.user = value;
    } else if (key == "date") {
      if (!ParseIsoDateTime(value, &event.date))
        return fail(line.number, "a date is written YYYY-MM-DDTHH:MM");
    } else if (key == "item") {
      event.item = value;
    } else if (key == "new") {
      event.newName = value;
    } else if (key == "at") {
      event.path = value;
    } else if (key == "pin" || key == "previous") {
      if (!ParseCount(value, key == "pin" ? &event.pin : &event.previousPin))
        return fail(line.number, "\"" + key + "\" takes a number");
    } else if (key == "as") {
      // The action is already known here, since the "event" line that opens the entry sets it.
      if (value != "shared" || event.action != ProjectAction::kPinned || event.sharedWording)
        return fail(line.number, "\"as shared\" belongs to a pin, once");
      event.sharedWording = true;
    } else if (key == "label") {
      if (!CheckLabelName(value, &why)) return fail(line.number, why);
      event.label = value;
    } else if (key == "comment") {
      event.comment.push_back(value);
    } else if (key == "sequence") {
      if (!ParseSequence(value, &event.sequence)) return fail(line.number, kSequenceRule);
    } else {
      return fail(line.number, "\"" + Printable(key) + "\" is not understood");
    }
  }
  if (lines.empty()) return fail(1, "the file is empty");
  // Checks the last entry, and accepts a record that has none.
  return complete(lines.back().number);
}
