#include "reports.h"

#include <cctype>
#include <cstdlib>

namespace verify {

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  const size_t end = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
  while (at < end) {
    size_t stop = text.find_first_of("\r\n", at);
    if (stop == std::string::npos || stop > end) stop = end;
    if (stop > at) lines.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return lines;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string UnescapeXml(const std::string& text) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
          out += c;
          i += std::char_traits<char>::length(entity);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// The N of a message that ends in "(vss N)"; false when it does not.
bool VersionAtEnd(const std::string& message, int* version) {
  if (message.empty() || message.back() != ')') return false;
  size_t open = message.rfind("(vss ");
  if (open == std::string::npos) return false;
  std::string number = message.substr(open + 5, message.size() - open - 6);
  size_t digits = number[0] == '-' ? 1 : 0;
  if (digits == number.size()) return false;
  for (size_t i = digits; i < number.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(number[i]))) return false;
  }
  *version = std::atoi(number.c_str());
  return true;
}

}  // namespace

std::set<std::string> ListedFiles(const std::string& listing) {
  std::set<std::string> files;
  std::string project;
  for (const std::string& line : Lines(listing)) {
    const std::string lower = Lower(line);
    if (line[0] == '$') {
      // "$/Product/src:" opens a project's block; "$name" names a
      // subproject, whose own block follows.
      if (line.back() == ':') project = line.substr(0, line.size() - 1);
      continue;
    }
    if (lower.compare(0, 14, "no items found") == 0) continue;
    if (line.size() > 7 && EndsWith(lower, "item(s)")) continue;
    files.insert(project + (EndsWith(project, "/") ? "" : "/") + line);
  }
  return files;
}

std::map<int, long> RevisionsByVersion(const std::string& logXml) {
  std::map<int, long> revisions;
  size_t at = 0;
  while ((at = logXml.find("<logentry", at)) != std::string::npos) {
    size_t end = logXml.find("</logentry>", at);
    if (end == std::string::npos) break;
    const std::string entry = logXml.substr(at, end - at);
    at = end;
    size_t rev = entry.find("revision=\"");
    size_t msg = entry.find("<msg>");
    size_t msgEnd = entry.find("</msg>");
    if (rev == std::string::npos || msg == std::string::npos || msgEnd == std::string::npos) {
      continue;
    }
    long revision = std::atol(entry.c_str() + rev + 10);
    int version;
    if (!VersionAtEnd(UnescapeXml(entry.substr(msg + 5, msgEnd - msg - 5)), &version)) continue;
    // The log lists the newest revision first.
    revisions.emplace(version, revision);
  }
  return revisions;
}

}  // namespace verify
