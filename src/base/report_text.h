// The text rules that the client's reports share: a NUL ends the text, runs
// of CR and LF separate lines, and lines are classified on a lower-case copy.
// Header-only, so that the listing and the history parser use the same rules
// without a module of their own.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "base/multibyte.h"

namespace tessark {

/// `text` up to its first NUL byte.
inline std::string_view UpToNul(std::string_view text) {
  const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
  return nul ? text.substr(0, static_cast<const char*>(nul) - text.data()) : text;
}

/// Width of the character that starts at `i`: a lead byte followed by a
/// trail byte makes two; a lead byte at the very end stands alone.
inline size_t CharWidthAt(std::string_view text, size_t i, LeadByteTest isLead) {
  return isLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

inline char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

/// The lower-case copy of `text`: one-byte characters A-Z lowered (the C
/// locale), two-byte characters unchanged so that no trail byte is altered.
inline std::string LowerSingleBytes(std::string_view text, LeadByteTest isLead) {
  std::string lowered(text);
  for (size_t i = 0; i < lowered.size();) {
    size_t width = isLead == NoLeadBytes ? 1 : CharWidthAt(lowered, i, isLead);
    if (width == 1) lowered[i] = LowerAscii(lowered[i]);
    i += width;
  }
  return lowered;
}

/// True when the lower-case copy of `line` holds `pattern` (lower-case
/// ASCII) at byte `at`. Without lead bytes it compares in place; with them it
/// lowers the line up to the match, walked from its start so that trail
/// bytes are known, and one byte more so that a lead byte there keeps its
/// trail.
inline bool LoweredAt(std::string_view line, size_t at, std::string_view pattern,
                      LeadByteTest isLead) {
  if (at > line.size() || line.size() - at < pattern.size()) return false;
  if (isLead != NoLeadBytes) {
    const std::string lowered = LowerSingleBytes(line.substr(0, at + pattern.size() + 1), isLead);
    return lowered.compare(at, pattern.size(), pattern) == 0;
  }
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (LowerAscii(line[at + i]) != pattern[i]) return false;
  }
  return true;
}

/// Walks a report text line by line. Lines are separated by any run of CR
/// and LF; no empty line is produced and lines are not trimmed. Each line is
/// a view into the text. With lead bytes a CR or LF that is a trail byte
/// does not end a line.
struct LineSplitter {
  LineSplitter(std::string_view t, LeadByteTest lead)
      : text(t), isLead(lead), nextCr(Find('\r')), nextLf(Find('\n')) {}

  bool Next(std::string_view* line) {
    const size_t n = text.size();
    while (pos < n && IsBreak(text[pos])) ++pos;
    if (pos >= n) return false;
    size_t end;
    if (isLead == NoLeadBytes) {
      // The next CR and the next LF are each searched once per occurrence,
      // so the whole walk stays linear.
      if (nextCr < pos) nextCr = Find('\r');
      if (nextLf < pos) nextLf = Find('\n');
      end = nextCr < nextLf ? nextCr : nextLf;
    } else {
      end = pos;
      while (end < n && !IsBreak(text[end])) end += CharWidthAt(text, end, isLead);
    }
    *line = text.substr(pos, end - pos);
    pos = end;
    return true;
  }

  static bool IsBreak(char c) { return c == '\r' || c == '\n'; }

  /// The first `c` at or after `pos`; the text's size when none.
  size_t Find(char c) const {
    if (pos >= text.size()) return text.size();
    const void* hit = std::memchr(text.data() + pos, c, text.size() - pos);
    return hit ? static_cast<const char*>(hit) - text.data() : text.size();
  }

  std::string_view text;
  LeadByteTest isLead;
  size_t pos = 0;
  size_t nextCr;  ///< without lead bytes: the next CR at or after `pos`
  size_t nextLf;  ///< without lead bytes: the next LF at or after `pos`
};

}  // namespace tessark
