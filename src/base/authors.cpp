/*
 * Reads a table of "name = replacement" lines and looks user names up in it. ParseAuthors checks
 * each line as UTF-8 before splitting it and stores the left side with its ASCII letters lowered.
 * MapAuthor brings a user name into the same form, UTF-8 first and then folded, so the two must
 * keep folding alike or lookups miss.
 */
#include "base/authors.h"

#include <utility>

#include "base/report_text.h"

namespace tessark {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  const char* blanks = " \t";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::string_view();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// ASCII bytes never occur inside a UTF-8 sequence, so lowering them leaves
// every other character as it is.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = LowerAscii(c);
  return folded;
}

// Well-formed UTF-8 as Subversion accepts it in a property: no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t width = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      width = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      width = 3;
      // After E0 a second byte below A0 would be overlong; after ED one above 9F would be a
      // surrogate. F0 and F4 are narrowed likewise: F4 90 would start U+110000.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      width = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Must precede the reads below, which index up to i + width - 1.
    if (i + width > text.size()) return false;
    const unsigned char second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (size_t k = 2; k < width; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += width;
  }
  return true;
}

}  // namespace

// On failure the entries of earlier lines stay in authors. lineOf may be null and is not cleared
// here.
bool ParseAuthors(std::string_view text, Authors* authors, int* badLine, bool* notUtf8,
                  std::map<std::string, int>* lineOf) {
  authors->clear();
  *notUtf8 = false;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    ++number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!IsValidUtf8(line)) {
      *badLine = number;
      *notUtf8 = true;
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == '#') continue;
    size_t equals = line.find('=');
    // Only the first '=' splits: "a = b=c" maps a to "b=c". Without one, the whole line becomes
    // the name and the empty right side fails below.
    std::string_view from = TrimBlanks(line.substr(0, equals));
    std::string_view to =
        equals == std::string_view::npos ? std::string_view() : TrimBlanks(line.substr(equals + 1));
    if (from.empty() || to.empty()) {
      *badLine = number;
      return false;
    }
    // The first line for a name wins; a later duplicate changes neither the entry nor its line
    // number.
    if (authors->emplace(Folded(from), std::string(to)).second && lineOf != nullptr) {
      (*lineOf)[Folded(from)] = number;
    }
  }
  return true;
}

// Returns false only when the conversion fails, leaving both outputs untouched. An unlisted user
// is still a success: author gets the UTF-8 name in its original case.
bool MapAuthor(Platform& platform, const Authors& authors, const std::string& user,
               std::string* author, bool* mapped) {
  std::string utf8;
  if (!platform.ToUtf8(user, &utf8)) return false;
  auto it = authors.find(Folded(utf8));
  *mapped = it != authors.end();
  *author = *mapped ? it->second : std::move(utf8);
  return true;
}

}  // namespace tessark
