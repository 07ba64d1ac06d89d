/*
 * Reads Subversion's XML log by plain text search and keeps no state between calls. TracedLog
 * joins the entries from LogEntries with the paths cut from the same XML, and walks from the
 * newest revision to the oldest, changing the node's path at each copy it came from.
 * TreeVersionNamed then takes one such entry and needs both its changed paths and its traced path
 * to decide which version the message names.
 */
#include "tree_log.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace verify {

namespace {

std::vector<ChangedPath> ChangedPaths(const std::string& entry) {
  std::vector<ChangedPath> paths;
  size_t at = 0;
  while ((at = entry.find("<path", at)) != std::string::npos) {
    const size_t close = entry.find('>', at);
    const size_t end = entry.find("</path>", at);
    if (close == std::string::npos || end == std::string::npos) break;
    const std::string tag = entry.substr(at, close - at);
    at = close;
    // The search for "<path" also hits the enclosing "<paths>" tag, which holds no path of its
    // own.
    if (tag == "<paths") continue;
    ChangedPath changed;
    const std::string action = XmlAttribute(tag, "action");
    changed.action = action.empty() ? 'M' : action[0];
    changed.path = UnescapeXml(entry.substr(close + 1, end - close - 1));
    changed.copyFromPath = XmlAttribute(tag, "copyfrom-path");
    // Without a copy source the attribute is empty, and atol makes that 0.
    changed.copyFromRevision = std::atol(XmlAttribute(tag, "copyfrom-rev").c_str());
    paths.push_back(std::move(changed));
  }
  return paths;
}

// "... (vss N)" at the end of `text`: N, and where " (vss " begins.
bool VersionAtEnd(const std::string& text, int* version, size_t* open) {
  if (text.empty() || text.back() != ')') return false;
  *open = text.rfind(" (vss ");
  // With no space before it, "(vss " counts only at the very start, so a message that is just
  // "(vss 7)" passes with `open` 0.
  if (*open == std::string::npos) {
    *open = text.rfind("(vss ");
    if (*open != 0) return false;
  }
  // Skips the five characters of "(vss "; in "a.c (vss 12)" `open` is 3 and the digits begin at 9.
  const size_t digits = text.find('(', *open) + 5;
  if (digits >= text.size() - 1) return false;
  for (size_t i = digits; i + 1 < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  *version = std::atoi(text.c_str() + digits);
  return true;
}

}  // namespace

bool PathBelow(const std::string& path, const std::string& folder) {
  // The length test comes first so that the index is valid; the slash test keeps "/Pa/b" from
  // counting as below "/P".
  return path.size() > folder.size() && path[folder.size()] == '/' &&
         path.compare(0, folder.size(), folder) == 0;
}

std::string XmlAttribute(const std::string& tag, const std::string& name) {
  const std::string key = name + "=\"";
  size_t at = tag.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  // Unescaping comes after the cut, so an escaped quote inside the value cannot end it early.
  return UnescapeXml(tag.substr(at, tag.find('"', at) - at));
}

std::string XmlElement(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t begin = xml.find(open);
  const size_t end = xml.find("</" + name + ">");
  if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
  return UnescapeXml(xml.substr(begin + open.size(), end - begin - open.size()));
}

std::vector<std::string> MessageLines(const std::string& message) {
  std::vector<std::string> lines;
  size_t at = 0;
  // `<=` lets a message ending in "\n" yield a last empty line.
  while (at <= message.size()) {
    const size_t stop = std::min(message.find('\n', at), message.size());
    lines.push_back(message.substr(at, stop - at));
    at = stop + 1;
  }
  return lines;
}

std::vector<TracedEntry> TracedLog(const std::string& logXml, const std::string& headPath) {
  std::vector<TracedEntry> log;
  std::string current = headPath;
  size_t at = 0;
  std::vector<LogEntry> entries = LogEntries(logXml);
  size_t index = 0;
  while ((at = logXml.find("<logentry", at)) != std::string::npos && index < entries.size()) {
    const size_t end = logXml.find("</logentry>", at);
    if (end == std::string::npos) break;
    TracedEntry traced;
    traced.entry = std::move(entries[index++]);
    traced.changed = ChangedPaths(logXml.substr(at, end - at));
    // Recorded before any copy is applied: the revision that makes the copy already has the new
    // path, and only older ones have the source's.
    traced.nodePath = current;
    at = end;
    // Before a copy of the node, or of a folder above it, it stood at the copy's source.
    const ChangedPath* source = nullptr;
    for (const ChangedPath& changed : traced.changed) {
      if (changed.copyFromPath.empty() || (changed.action != 'A' && changed.action != 'R'))
        continue;
      // When several copies cover the node, the longest path, the one nearest to it, wins.
      if ((changed.path == current || PathBelow(current, changed.path)) &&
          (source == nullptr || changed.path.size() > source->path.size())) {
        source = &changed;
      }
    }
    // With "/P/new" copied from "/P/old", "/P/new/a.c" becomes "/P/old/a.c" for the older
    // revisions.
    if (source != nullptr) current = source->copyFromPath + current.substr(source->path.size());
    log.push_back(std::move(traced));
  }
  return log;
}

bool TreeVersionNamed(const TracedEntry& entry, const std::string& relativePath, int* version) {
  const std::string& message = entry.entry.message;
  // The version lines follow the comment and a blank line; events without
  // a comment begin the message, and the version lines follow them.
  const size_t blank = message.rfind("\n\n");
  const bool events = message.compare(0, 2, "$/") == 0;
  if (blank != std::string::npos || events) {
    for (const std::string& line :
         MessageLines(blank != std::string::npos ? message.substr(blank + 2) : message)) {
      size_t open;
      int number;
      // `open > 0` rules out a line that is only "(vss N)", and the whole text before it must
      // equal the path.
      if (VersionAtEnd(line, &number, &open) && open > 0 && line.substr(0, open) == relativePath) {
        *version = number;
        return true;
      }
    }
  }
  size_t open;
  // A number with no path beside it is accepted only when the revision changed this one file, as
  // it could otherwise belong to another.
  return entry.changed.size() == 1 && entry.changed[0].action != 'D' &&
         entry.changed[0].path == entry.nodePath && VersionAtEnd(message, version, &open);
}

}  // namespace verify
