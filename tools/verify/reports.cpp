/*
 * Turns the two clients' printed text into sets, maps and structs by plain string searching, with
 * no state kept between calls. Listing readers share one line splitter, and the file and pin
 * readers are two views of a single pass that remembers the project block it is in. Log readers
 * first cut the XML into entries, then look for version numbers in the unescaped messages. Text
 * that does not fit the expected form is skipped or gives an empty or false result; nothing here
 * throws on purpose or prints.
 */
#include "reports.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/local_time.h"

namespace verify {

namespace {

// Text after a first NUL is ignored and empty lines are dropped. Callers rely on the latter: they
// use line[0] and line.back() without testing for an empty line.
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
  // The cast keeps bytes of 0x80 and above from reaching tolower as negative values, for which its
  // behaviour is undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The N of a message that ends in "(vss N)"; false when it does not.
bool VersionAtEnd(const std::string& message, int* version) {
  if (message.empty() || message.back() != ')') return false;
  size_t open = message.rfind("(vss ");
  if (open == std::string::npos) return false;
  // For "fix (vss 12)", open is 4 and the size 12, so two characters are taken from index 9: "12".
  // The length cannot wrap below zero, since the closing ")" must come after the five characters
  // found. "(vss )" leaves an empty number, which the digit test below refuses.
  std::string number = message.substr(open + 5, message.size() - open - 6);
  size_t digits = number[0] == '-' ? 1 : 0;
  if (digits == number.size()) return false;
  for (size_t i = digits; i < number.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(number[i]))) return false;
  }
  *version = std::atoi(number.c_str());
  return true;
}

// A file line "name;N" is the client's form of a file pinned at version N
// in its project; 0 for any other line, which is a name as it stands.
int PinOf(const std::string& line, size_t* nameSize) {
  const size_t semicolon = line.rfind(';');
  const size_t digits = semicolon == std::string::npos ? 0 : line.size() - semicolon - 1;
  // "a.c;12" has its semicolon at 3 and two digits, so it is pinned at 12. The limit of nine
  // digits keeps the number within an int.
  if (semicolon == std::string::npos || semicolon == 0 || digits == 0 || digits > 9 ||
      line.find_first_not_of("0123456789", semicolon + 1) != std::string::npos) {
    return 0;
  }
  const int pin = std::atoi(line.c_str() + semicolon + 1);
  // "a.c;0" counts as unpinned, and its whole text stays the name because nameSize is left alone.
  if (pin != 0) *nameSize = semicolon;
  return pin;
}

// Each file of the listing: its project path, and the version it is pinned
// at (0: none).
std::map<std::string, int> ListedFilesAndPins(const std::string& listing) {
  std::map<std::string, int> files;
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
    size_t nameSize = line.size();
    const int pin = PinOf(line, &nameSize);
    // The root's header "$/:" leaves a project that already ends in "/", so the slash is added
    // only when absent: "$/a.c", not "$//a.c".
    files[project + (EndsWith(project, "/") ? "" : "/") + line.substr(0, nameSize)] = pin;
  }
  return files;
}

}  // namespace

std::string UnescapeXml(const std::string& text) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  // One pass, whose output is not read again: "&amp;lt;" becomes "&lt;" and not "<". An "&" that
  // starts none of the five is copied as it stands.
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

std::set<std::string> ListedFiles(const std::string& listing) {
  std::set<std::string> files;
  for (const auto& [file, pin] : ListedFilesAndPins(listing)) files.insert(file);
  return files;
}

std::map<std::string, int> ListedPins(const std::string& listing) {
  std::map<std::string, int> pins;
  for (const auto& [file, pin] : ListedFilesAndPins(listing)) {
    if (pin != 0) pins.emplace(file, pin);
  }
  return pins;
}

// A project with no files still appears here, as its header alone is enough.
std::set<std::string> ListedProjects(const std::string& listing) {
  std::set<std::string> projects;
  for (const std::string& line : Lines(listing)) {
    if (line[0] == '$' && line.back() == ':') projects.insert(line.substr(0, line.size() - 1));
  }
  return projects;
}

std::string ListedProject(const std::string& listing, const std::string& project) {
  // The length without trailing slashes: "$/PRODUCT/" gives 9 and looks for "$/product:". A header
  // "$/Product:" then yields "$/Product" plus the kept "/".
  const size_t stem = project.find_last_not_of('/') + 1;
  const std::string wanted = Lower(project.substr(0, stem)) + ":";
  for (const std::string& line : Lines(listing)) {
    if (line.size() == wanted.size() && line[0] == '$' && Lower(line) == wanted) {
      return line.substr(0, stem) + project.substr(stem);
    }
  }
  return project;
}

bool ListingIsWhole(const std::string& listing) {
  const std::vector<std::string> lines = Lines(listing);
  return !lines.empty() && lines.back().size() > 7 && EndsWith(Lower(lines.back()), "item(s)");
}

std::vector<LogEntry> LogEntries(const std::string& logXml) {
  std::vector<LogEntry> entries;
  // The text of the element `name` within `entry`, unescaped; empty when absent.
  auto element = [](const std::string& entry, const std::string& name) {
    const std::string open = "<" + name + ">";
    size_t begin = entry.find(open);
    size_t end = entry.find("</" + name + ">");
    // Searching for bare tags works because XML text has its "<" escaped, so a message cannot
    // contain a closing tag itself.
    if (begin == std::string::npos || end == std::string::npos || end < begin) return std::string();
    begin += open.size();
    return UnescapeXml(entry.substr(begin, end - begin));
  };
  size_t at = 0;
  while ((at = logXml.find("<logentry", at)) != std::string::npos) {
    size_t end = logXml.find("</logentry>", at);
    // An entry cut off before its closing tag is dropped; those before it are kept.
    if (end == std::string::npos) break;
    const std::string entry = logXml.substr(at, end - at);
    // Moved on before the revision test, or its continue would find the same entry for ever.
    at = end;
    size_t rev = entry.find("revision=\"");
    if (rev == std::string::npos) continue;
    LogEntry read;
    read.revision = std::atol(entry.c_str() + rev + 10);
    read.author = element(entry, "author");
    read.date = element(entry, "date");
    read.message = element(entry, "msg");
    entries.push_back(std::move(read));
  }
  return entries;
}

std::map<int, long> RevisionsByVersion(const std::string& logXml) {
  std::map<int, long> revisions;
  for (const LogEntry& entry : LogEntries(logXml)) {
    int version;
    // The emplace below keeps the first entry: if revisions 90 and 40 both end in "(vss 3)",
    // version 3 stays with 90.
    if (!VersionAtEnd(entry.message, &version)) continue;
    // The log lists the newest revision first.
    revisions.emplace(version, entry.revision);
  }
  return revisions;
}

std::vector<NamedVersion> ChangesetLines(const std::string& message) {
  const size_t blank = message.rfind("\n\n");
  if (blank == std::string::npos) return {};
  std::vector<NamedVersion> named;
  size_t at = blank + 2;
  // The "<=" lets a message that ends in a newline yield one last empty line, which fails the form
  // and empties the result. Without that newline, at passes the size and the loop ends.
  while (at <= message.size()) {
    size_t stop = std::min(message.find('\n', at), message.size());
    const std::string line = message.substr(at, stop - at);
    NamedVersion version;
    const size_t open = line.rfind(" (vss ");
    // Searched from the right, so a path may itself contain " (vss ". One line out of form rejects
    // the whole block, as it is then ordinary text.
    if (open == std::string::npos || open == 0 || !VersionAtEnd(line, &version.number)) return {};
    version.path = line.substr(0, open);
    named.push_back(std::move(version));
    at = stop + 1;
  }
  if (named.size() < 2) return {};
  return named;
}

bool VersionNamed(const std::string& message, const std::string& relativePath, int* version) {
  // The lines are tried before the ending: with "src/a.c (vss 3)" followed by "src/b.c (vss 7)",
  // the ending alone would give 7 for src/a.c.
  for (const NamedVersion& named : ChangesetLines(message)) {
    if (named.path == relativePath) {
      *version = named.number;
      return true;
    }
  }
  return VersionAtEnd(message, version);
}

bool ReadSvnDate(const std::string& date, int64_t* microseconds) {
  // 2004-05-06T15:41:00.000000Z: every other character is a digit.
  static const char kShape[] = "dddd-dd-ddTdd:dd:dd.ddddddZ";
  // sizeof counts the terminating NUL, hence the 1 taken off.
  if (date.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < date.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(date[i])) != 0;
    if (kShape[i] == 'd' ? !digit : date[i] != kShape[i]) return false;
  }
  auto number = [&](size_t at, size_t length) {
    return std::atoi(date.substr(at, length).c_str());
  };
  // The shape test has fixed every offset and proved the digits, so these conversions cannot fail.
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // The calendar check takes no seconds, so they are tested here; a leap second, 60, is refused.
  if (!tessark::IsCalendarTime(year, month, day, hour, minute) || second > 59) return false;
  *microseconds = tessark::CivilSeconds(year, month, day, hour, minute, second) * 1000000 +
                  std::atol(date.substr(20, 6).c_str());
  return true;
}

}  // namespace verify
