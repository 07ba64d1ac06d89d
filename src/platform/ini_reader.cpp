#include "ini_reader.h"

#include <algorithm>
#include <cctype>

namespace tessark {

namespace {

// White space as the Windows profile reader counts it, with the
// end-of-file mark 0x1A of old editors.
bool IsProfileBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsProfileBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsProfileBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// A value as it lands in the buffer: one pair of matching quotes around the
// whole value goes, but the closing one is only found when the quoted text
// fits the buffer whole (with exactly 999 characters inside the quotes,
// the last of them is dropped in its place).
std::string ProfileValue(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value.remove_prefix(1);
    std::string copy(value.substr(0, kProfileValueMax));
    if (value.size() <= kProfileValueMax + 1) copy.pop_back();
    return copy;
  }
  return std::string(value.substr(0, kProfileValueMax));
}

}  // namespace

std::string ProfileDefault(std::string_view value) {
  size_t n = value.size();
  while (n > 1 && value[n - 1] == ' ') --n;
  return std::string(value.substr(0, std::min(n, kProfileValueMax)));
}

// Lines end at CR or LF; blanks around names and values go. A section
// header runs from '[' to the last ']' of its line, and only the first
// section of the name is searched. Section and key names are compared
// without regard to letter case; the first of repeated keys wins, and a key
// line without '=' has no value, so it yields the default. A ';' line is a
// key nobody asks for: a comment.
namespace {

// Calls `take` with each line of the first `section` of `text`, trimmed and
// not empty, until it returns false.
template <typename Take>
void SectionLines(std::string_view text, const std::string& section, Take take) {
  std::string_view rest = text;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);  // UTF-8 byte order mark
  bool inSection = false;
  while (!rest.empty()) {
    size_t end = rest.find_first_of("\r\n");
    std::string_view line = Trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty()) continue;
    size_t close = line.rfind(']');
    if (line.front() == '[' && close != std::string_view::npos) {
      if (inSection) break;
      inSection = EqualNoCase(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (inSection && !take(line)) break;
  }
}

}  // namespace

std::string ProfileString(std::string_view text, const std::string& section, const std::string& key,
                          const std::string& defaultValue) {
  std::string value = ProfileDefault(defaultValue);
  SectionLines(text, section, [&](std::string_view line) {
    size_t equals = line.find('=');
    if (!EqualNoCase(Trim(line.substr(0, equals)), key)) return true;
    if (equals != std::string_view::npos) value = ProfileValue(Trim(line.substr(equals + 1)));
    return false;
  });
  return value;
}

// A key line without '=' hides the later lines of its key, as in ProfileString.
std::vector<std::string> ProfileKeys(std::string_view text, const std::string& section) {
  std::vector<std::string> keys;
  std::vector<std::string_view> seen;
  SectionLines(text, section, [&](std::string_view line) {
    size_t equals = line.find('=');
    std::string_view key = Trim(line.substr(0, equals));
    for (std::string_view earlier : seen) {
      if (EqualNoCase(earlier, key)) return true;
    }
    seen.push_back(key);
    if (equals != std::string_view::npos && !key.empty() && key.front() != ';')
      keys.emplace_back(key);
    return true;
  });
  return keys;
}

}  // namespace tessark
