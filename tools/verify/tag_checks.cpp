/*
 * Checks tags in Subversion against the labels they were made from. TagsOfLabels learns from log
 * messages which labels each tag path was written for, and ListedTags reads which tags exist.
 * MatchTags joins both with the wanted labels and records a tag for each label, and CompareTag
 * sets the content of one tag against its label. Both comparing functions return one line of text
 * per difference, so an empty result means agreement.
 */
#include "tag_checks.h"

#include "base/report_text.h"
#include "plan/tag_plan.h"
#include "reports.h"

namespace verify {

namespace {

// Changes bytes in place and keeps the length, which MatchTags relies on when it uses the length
// of the unfolded name on folded text.
std::string Fold(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = tessark::LowerAscii(c);
  return folded;
}

// The text of each <tag ...>text</tag> in `xml`, unescaped.
std::vector<std::string> Elements(const std::string& xml, const std::string& tag) {
  std::vector<std::string> found;
  const std::string open = "<" + tag, close = "</" + tag + ">";
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const char after = at + open.size() < xml.size() ? xml[at + open.size()] : '\0';
    // The character after the name must end it; otherwise a search for "path" would also take the
    // enclosing "<paths>". An element written as "<msg/>" is skipped too.
    if (after != '>' && after != ' ' && after != '\n' && after != '\r' && after != '\t') continue;
    const size_t start = xml.find('>', at);
    const size_t end = start == std::string::npos ? start : xml.find(close, start);
    // Without a closing tag after this one there is none for a later element either, so the search
    // can end.
    if (end == std::string::npos) break;
    found.push_back(UnescapeXml(xml.substr(start + 1, end - start - 1)));
  }
  return found;
}

}  // namespace

// Maps each tag name below `tagsPath` to the labels named by the revisions that touched it. A
// revision counts only when its message ends in (label "...").
std::map<std::string, std::set<std::string>> TagsOfLabels(const std::string& logXml,
                                                          const std::string& tagsPath) {
  std::map<std::string, std::set<std::string>> byTag;
  const std::string below = tagsPath + "/";
  const std::string entryOpen = "<logentry";
  for (size_t at = logXml.find(entryOpen); at != std::string::npos;) {
    const size_t next = logXml.find(entryOpen, at + 1);
    // The entry reaches to the start of the next one, or to the end of the log for the last.
    const std::string entry = logXml.substr(at, next == std::string::npos ? next : next - at);
    // Advanced before the tests below, so that each `continue` moves on to the next entry.
    at = next;
    const std::vector<std::string> messages = Elements(entry, "msg");
    if (messages.empty()) continue;
    const std::string& message = messages.front();
    const std::string marker = "(label \"";
    const size_t open = message.rfind(marker);
    // The size test asks for two characters after the marker, which keeps the length below from
    // wrapping around.
    if (open == std::string::npos || message.size() < open + marker.size() + 2 ||
        message.compare(message.size() - 2, 2, "\")") != 0) {
      continue;
    }
    // For `Tag (label "v1")`, 16 characters with `open` at 4 and a marker of 8, this takes 16 - 2
    // - 4 - 8 = 2 characters from position 12: "v1".
    const std::string label =
        message.substr(open + marker.size(), message.size() - 2 - open - marker.size());
    for (const std::string& path : Elements(entry, "path")) {
      // `below` ends in a slash, so the tags folder itself and a sibling such as "/tags2" do not
      // match.
      if (path.compare(0, below.size(), below) != 0) continue;
      const std::string rest = path.substr(below.size());
      // Keeps the first part after the tags folder: "/tags/v1/src/a.c" gives "v1" when `tagsPath`
      // is "/tags". The set takes a label once, however many paths the revision has.
      byTag[rest.substr(0, rest.find('/'))].insert(label);
    }
  }
  return byTag;
}

std::set<std::string> ListedTags(const std::string& ls) {
  std::set<std::string> tags;
  size_t start = 0;
  while (start < ls.size()) {
    size_t end = ls.find_first_of("\r\n", start);
    if (end == std::string::npos) end = ls.size();
    std::string line = ls.substr(start, end - start);
    // Directories are listed with a trailing slash, which is no part of the tag's name.
    if (!line.empty() && line.back() == '/') line.pop_back();
    if (!line.empty()) tags.insert(line);
    start = end + 1;
  }
  return tags;
}

// `expected` is the label's content and `actual` the tag's. Paths in `gone`, and all below them,
// may be extra in the tag without a line; something missing from the tag is always reported.
std::vector<std::string> CompareTag(const std::string& tag, const std::string& label,
                                    const TagTree& expected, const TagTree& actual, bool folders,
                                    const std::set<std::string>& gone) {
  auto deleted = [&gone](const std::string& path) {
    // Tests each leading part and then the whole path: for "src/lib/a.c" these are "src",
    // "src/lib" and "src/lib/a.c". At the last one `end` is npos, which makes substr take
    // everything.
    for (size_t end = path.find('/');; end = path.find('/', end + 1)) {
      if (gone.count(path.substr(0, end)) != 0) return true;
      if (end == std::string::npos) return false;
    }
  };
  std::vector<std::string> lines;
  const std::string head = "tag \"" + tag + "\" (label \"" + label + "\"): ";
  for (const auto& [path, bytes] : expected.files) {
    auto found = actual.files.find(path);
    if (found == actual.files.end()) {
      lines.push_back(head + path + " is missing");
    } else if (found->second != bytes) {
      lines.push_back(head + path + " differs from the label's version (" +
                      std::to_string(bytes.size()) + " bytes in SourceSafe, " +
                      std::to_string(found->second.size()) + " in Subversion)");
    }
  }
  for (const auto& [path, bytes] : actual.files) {
    if (expected.files.count(path) == 0 && !deleted(path)) {
      lines.push_back(head + path + " is not in the label");
    }
  }
  // Without `folders` only files are compared, and folder differences give no lines.
  if (!folders) return lines;
  for (const std::string& path : expected.folders) {
    if (actual.folders.count(path) == 0) lines.push_back(head + "folder " + path + " is missing");
  }
  for (const std::string& path : actual.folders) {
    if (expected.folders.count(path) == 0 && !deleted(path)) {
      lines.push_back(head + "folder " + path + " is not in the label");
    }
  }
  return lines;
}

// `tagOfLabel` is keyed by the folded label. It is not cleared here, and an entry already in it
// keeps its tag.
std::vector<std::string> MatchTags(const std::set<std::string>& labels,
                                   const std::map<std::string, std::set<std::string>>& byTag,
                                   const std::set<std::string>& listed,
                                   std::map<std::string, std::string>* tagOfLabel) {
  std::vector<std::string> lines;
  std::map<std::string, std::string> wanted;  // folded name to its first spelling
  // Labels that differ only in letter case share one entry, spelled as the first in set order.
  for (const std::string& label : labels) wanted.emplace(Fold(label), label);
  std::set<std::string> used;
  for (const auto& [tag, names] : byTag) {
    if (listed.count(tag) == 0) continue;  // deleted since, or never made
    for (const std::string& name : names) {
      auto w = wanted.find(Fold(name));
      if (w == wanted.end()) continue;
      // Marked before the emplace below, so a second tag of the same label is not reported as
      // having none.
      used.insert(tag);
      // True only for the first tag stored for a label; its name alone is checked against TagName.
      if (tagOfLabel->emplace(w->first, tag).second) {
        // The first label of a name spells it: letter case is not compared.
        const std::string base = tessark::TagName(w->second);
        const std::string folded = Fold(tag), foldedBase = Fold(base);
        // Accepts a name with a suffix: for the base "v1", "v1 (2)" has 6 characters, more than 2
        // + 3, and passes, while "v1 ()" has 5 and does not.
        const bool numbered = folded.size() > base.size() + 3 &&
                              folded.compare(0, base.size(), foldedBase) == 0 &&
                              folded.compare(base.size(), 2, " (") == 0 && folded.back() == ')';
        if (folded != foldedBase && !numbered) {
          lines.push_back("label \"" + w->second + "\": its tag is \"" + tag + "\", not \"" + base +
                          "\"");
        }
      }
    }
  }
  // What remains are tags that exist but that no wanted label led to.
  for (const std::string& tag : listed) {
    if (used.count(tag) == 0)
      lines.push_back("tag \"" + tag + "\": no label of the project has it");
  }
  return lines;
}

}  // namespace verify
