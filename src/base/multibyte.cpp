/*
 * Searches, replaces and compares in byte strings by stepping from one character start to the
 * next, with the caller's lead-byte test deciding each width. Passing NoLeadBytes itself selects
 * plain byte operations; the functions recognise it by address, so another test that returns false
 * takes the slower walk to the same result.
 */
#include "base/multibyte.h"

#include <cstring>

namespace tessark {

bool NoLeadBytes(unsigned char) {
  return false;
}

namespace {

// Width of the character that starts at `i`: a lead byte followed by a
// trail byte makes two; a lead byte at the very end stands alone.
inline size_t CharWidth(std::string_view text, size_t i, LeadByteTest isLead) {
  return isLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

}  // namespace

size_t FindChar(std::string_view text, char c, LeadByteTest isLead, size_t from) {
  if (isLead == NoLeadBytes) {
    return from >= text.size() ? std::string_view::npos : text.find(c, from);
  }
  // The walk trusts `from` to be a character start. If 83 is a lead byte, a search for `\` in 83
  // 5C steps over both bytes from 0, but would match the trail byte from 1.
  for (size_t i = from; i < text.size(); i += CharWidth(text, i, isLead)) {
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}

size_t FindLastChar(std::string_view text, char c, LeadByteTest isLead) {
  if (isLead == NoLeadBytes) return text.rfind(c);
  // Character starts are only known from the front, so walk forward.
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < text.size(); i += CharWidth(text, i, isLead)) {
    if (text[i] == c) found = i;
  }
  return found;
}

size_t FindText(std::string_view text, std::string_view needle, LeadByteTest isLead) {
  if (isLead == NoLeadBytes) return text.find(needle);
  if (needle.size() > text.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= text.size(); i += CharWidth(text, i, isLead)) {
    if (std::memcmp(text.data() + i, needle.data(), needle.size()) == 0) return i;
  }
  return std::string_view::npos;
}

void ReplaceChar(std::string& text, char from, char to, LeadByteTest isLead) {
  // Resuming at i + 1 also ends the loop when `from` and `to` are equal.
  for (size_t i = FindChar(text, from, isLead); i != std::string::npos;
       i = FindChar(text, from, isLead, i + 1)) {
    text[i] = to;
  }
}

int CompareMultibyte(std::string_view a, std::string_view b, LeadByteTest isLead) {
  if (isLead == NoLeadBytes) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    // An empty view may hold a null pointer, which memcmp must not be given.
    int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  }
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    size_t wa = CharWidth(a, i, isLead);
    size_t wb = CharWidth(b, j, isLead);
    unsigned va = static_cast<unsigned char>(a[i]);
    unsigned vb = static_cast<unsigned char>(b[j]);
    // 83 5C counts as 131 * 256 + 92 = 33628, while a lone 83 at the end counts as 131 and sorts
    // before it.
    if (wa == 2) va = va * 256 + static_cast<unsigned char>(a[i + 1]);
    if (wb == 2) vb = vb * 256 + static_cast<unsigned char>(b[j + 1]);
    if (va != vb) return va < vb ? -1 : 1;
    i += wa;
    j += wb;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace tessark
