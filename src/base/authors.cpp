#include "base/authors.h"

#include "base/report_text.h"

namespace tessark {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  const char* blanks = " \t";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::string_view();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = LowerAscii(c);
  return folded;
}

}  // namespace

bool ParseAuthors(std::string_view text, Authors* authors, int* badLine) {
  authors->clear();
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    ++number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == '#') continue;
    size_t equals = line.find('=');
    std::string_view from = TrimBlanks(line.substr(0, equals));
    std::string_view to =
        equals == std::string_view::npos ? std::string_view() : TrimBlanks(line.substr(equals + 1));
    if (from.empty() || to.empty()) {
      *badLine = number;
      return false;
    }
    authors->emplace(Folded(from), std::string(to));
  }
  return true;
}

bool IsMapped(const Authors& authors, const std::string& user) {
  return authors.count(Folded(user)) != 0;
}

std::string MapAuthor(const Authors& authors, const std::string& user) {
  auto it = authors.find(Folded(user));
  return it == authors.end() ? user : it->second;
}

}  // namespace tessark
