#include "reports.h"

#include <algorithm>

#include "names.h"
#include "text.h"

namespace {

bool AppendBlocks(const std::string& folder, bool recursive, Listing* listing, std::string* err) {
  ProjectContents contents;
  if (!ReadProjectContents(folder, &contents, err)) return false;
  // Deleted items are kept but not listed.
  std::vector<std::string> projects, files;
  for (const ContentsItem& item : contents.items)
    if (!item.deleted) (item.project ? projects : files).push_back(item.name);
  std::sort(projects.begin(), projects.end());
  std::sort(files.begin(), files.end());
  std::string& text = listing->text;
  text += contents.path + ":\r\n";
  if (projects.empty() && files.empty()) text += "No items found under " + contents.path + "\r\n";
  for (const std::string& name : projects) text += "$" + name + "\r\n";
  for (const std::string& name : files) text += name + "\r\n";
  listing->items += 1 + static_cast<int>(files.size());
  if (!recursive) {
    listing->items += static_cast<int>(projects.size());
    return true;
  }
  for (const std::string& name : projects) {
    text += "\r\n";
    if (!AppendBlocks(folder + "/p-" + StoredFolderName(name), true, listing, err)) return false;
  }
  return true;
}

void AppendComment(const char* label, const std::vector<std::string>& lines, std::string* text) {
  for (size_t i = 0; i < lines.size(); ++i)
    *text += (i == 0 ? std::string(label) : std::string()) + lines[i] + "\r\n";
}

// Entries with a number always carry the line, "Label comment: " alone when empty.
void AppendLabelComment(const std::vector<std::string>& lines, std::string* text) {
  if (lines.empty())
    *text += "Label comment: \r\n";
  else
    AppendComment("Label comment: ", lines, text);
}

std::string UserLine(const HistoryEntry& entry, DateOrder order) {
  return "User: " + PadRight(entry.user, 12) +
         " Date: " + PadLeft(FormatClientDate(entry.date, order), 8) +
         "   Time: " + PadLeft(FormatClientTime(entry.date, order), 6) + "\r\n";
}

std::string ProjectOf(const std::string& filePath) {
  size_t slash = filePath.rfind('/');
  return slash <= 1 ? "$/" : filePath.substr(0, slash);
}

}  // namespace

bool BuildListing(const Database& db, const std::vector<std::string>& parts, bool recursive,
                  Listing* listing, std::string* err) {
  *listing = Listing();
  if (!AppendBlocks(ProjectFolder(db, parts), recursive, listing, err)) return false;
  listing->found = listing->items > 1;
  if (listing->found) listing->text += "\r\n" + std::to_string(listing->items) + " item(s)\r\n";
  return true;
}

std::string FormatHistory(const FileRecord& record, DateOrder order) {
  std::string text = "History of " + record.path + " ...\r\n\r\n";
  for (auto entry = record.entries.rbegin(); entry != record.entries.rend(); ++entry) {
    text += entry->version > 0
                ? "*****************  Version " + PadRight(std::to_string(entry->version), 4) +
                      "*****************\r\n"
                : "**********************\r\n";
    if (!entry->label.empty()) text += "Label: \"" + entry->label + "\"\r\n";
    text += UserLine(*entry, order);
    if (entry->kind == EntryKind::kVersion) {
      text += entry->version == 1 ? "Created\r\n" : "Checked in " + ProjectOf(record.path) + "\r\n";
      AppendComment("Comment: ", entry->comment, &text);
      if (!entry->label.empty()) AppendLabelComment(entry->labelComment, &text);
    } else {
      text += "Labeled\r\n";
      // A label block without number shows no comment line when it has none.
      if (entry->version > 0)
        AppendLabelComment(entry->comment, &text);
      else
        AppendComment("Label comment: ", entry->comment, &text);
    }
    text += "\r\n";
  }
  return text;
}
