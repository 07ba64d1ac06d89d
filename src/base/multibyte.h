// Multibyte-aware searches and comparisons over byte strings in the ANSI
// code page, so that the trail byte of a double-byte character is never
// taken for a delimiter such as '\', '/' or ':'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tessark {

/// The lead-byte test of a single-byte code page (and of UTF-8, whose
/// delimiters are never trail bytes).
bool NoLeadBytes(unsigned char byte);

/// First `c` at a character start at or after `from`; npos when none.
size_t FindChar(std::string_view text, char c, LeadByteTest isLead, size_t from = 0);

/// Last `c` at a character start; npos when none.
size_t FindLastChar(std::string_view text, char c, LeadByteTest isLead);

/// First occurrence of `needle` that starts at a character start; npos when none.
size_t FindText(std::string_view text, std::string_view needle, LeadByteTest isLead);

/// Replaces every `from` that stands at a character start by `to`.
void ReplaceChar(std::string& text, char from, char to, LeadByteTest isLead);

/// Character-wise comparison: a one-byte character counts as its unsigned
/// value, a two-byte one as lead * 256 + trail; a string that ends first
/// sorts first. Returns <0, 0 or >0.
int CompareMultibyte(std::string_view a, std::string_view b, LeadByteTest isLead);

/// Strict weak order for the project path sets.
struct MultibyteLess {
  LeadByteTest isLead = NoLeadBytes;
  bool operator()(const std::string& a, const std::string& b) const {
    return CompareMultibyte(a, b, isLead) < 0;
  }
};

}  // namespace tessark
