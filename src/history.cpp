#include "history.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "multibyte.h"
#include "report_text.h"

namespace tessark {

namespace {

constexpr size_t kHeaderAsterisks = 16;

// The lines of the work text: the report's lines, except that a label
// block's asterisk line and its "Label:" line are one line. Every "*****"
// that is followed by exactly "\r\nLabel:" (letter case included) is
// replaced, with that line end, by two blanks: the asterisk line loses its
// last five asterisks and takes the label line onto its end. The pattern
// cannot overlap itself, so joining line by line equals replacing from left
// to right, without copying the report.
struct WorkLines {
  WorkLines(std::string_view text, LeadByteTest isLead) : lines(text, isLead) {}

  bool Next(std::string_view* line) {
    if (!lines.Next(line)) return false;
    wasJoined = JoinsLabel(*line);
    if (!wasJoined) return true;
    joined.clear();
    while (JoinsLabel(*line)) {
      joined.append(line->data(), line->size() - 5);
      joined += "  ";
      lines.Next(line);  // the "Label:" line, right after the CRLF
    }
    joined.append(*line);
    *line = joined;  // valid until the next call
    return true;
  }

  bool JoinsLabel(std::string_view line) const {
    const size_t end = static_cast<size_t>(line.data() - lines.text.data()) + line.size();
    return line.size() >= 5 && line.back() == '*' &&
           line.compare(line.size() - 5, 5, "*****") == 0 &&
           lines.text.compare(end, 8, "\r\nLabel:") == 0 &&
           IsCharStart(line, line.size() - 5, lines.isLead);
  }

  /// False when `line`, the line just returned, holds no asterisk byte, so
  /// that it cannot be a header. The next asterisk of the report is searched
  /// once and kept, so the lines between two headers cost no search.
  bool MayBeHeader(std::string_view line) {
    if (wasJoined) return true;  // it holds the asterisk line
    const std::string_view text = lines.text;
    const size_t begin = static_cast<size_t>(line.data() - text.data());
    if (nextAsterisk < begin) {
      const void* hit = std::memchr(text.data() + begin, '*', text.size() - begin);
      nextAsterisk =
          hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : text.size();
    }
    return nextAsterisk < begin + line.size();
  }

  static bool IsCharStart(std::string_view line, size_t at, LeadByteTest isLead) {
    if (isLead == NoLeadBytes) return true;
    size_t i = 0;
    while (i < at) i += CharWidthAt(line, i, isLead);
    return i == at;
  }

  LineSplitter lines;
  std::string joined;
  bool wasJoined = false;   ///< the line just returned lives in `joined`
  size_t nextAsterisk = 0;  ///< the first '*' at or after the last line asked about
};

// At least `kHeaderAsterisks` asterisks in `line`. Most lines hold none, so
// the first is searched for with memchr before any counting.
bool HasHeaderAsterisks(std::string_view line, LeadByteTest isLead) {
  size_t count = 0;
  if (isLead == NoLeadBytes) {
    const void* first = std::memchr(line.data(), '*', line.size());
    if (!first) return false;
    size_t at = static_cast<size_t>(static_cast<const char*>(first) - line.data());
    count = static_cast<size_t>(std::count(line.begin() + at, line.end(), '*'));
  } else {
    for (size_t i = 0; i < line.size(); i += CharWidthAt(line, i, isLead)) count += line[i] == '*';
  }
  return count >= kHeaderAsterisks;
}

bool HoldsLowered(std::string_view line, std::string_view pattern, LeadByteTest isLead) {
  if (isLead == NoLeadBytes) {
    for (size_t i = 0; i + pattern.size() <= line.size(); ++i) {
      if (LowerAscii(line[i]) == pattern[0] && LoweredAt(line, i, pattern, isLead)) return true;
    }
    return false;
  }
  return FindText(LowerSingleBytes(line, isLead), pattern, isLead) != std::string::npos;
}

// The version number after "version ", read as atoi reads it: white space
// skipped, an optional sign, decimal digits up to the first other byte; no
// digits give 0. Beyond the range of long the value saturates as strtol's
// does (so atoi's result on this platform), and is then narrowed to 32 bits
// by keeping the low 32 bits, written out so that no step is undefined.
int32_t ReadVersionNumber(std::string_view text) {
  size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate the magnitude as unsigned, stopping at the bound.
  using ULong = unsigned long;
  const ULong limit = negative ? ULong(std::numeric_limits<long>::max()) + 1
                               : ULong(std::numeric_limits<long>::max());
  ULong magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    ULong digit = ULong(text[i] - '0');
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  uint32_t low = static_cast<uint32_t>(negative ? ULong(0) - magnitude : magnitude);
  return low <= uint32_t(std::numeric_limits<int32_t>::max())
             ? int32_t(low)
             : int32_t(low - 0x80000000u) + std::numeric_limits<int32_t>::min();
}

enum class DetailKind { kIgnored, kComment, kContinuation };

// Tells detail lines apart by their beginning, ignoring case. Lines are
// never empty.
DetailKind ClassifyDetail(std::string_view line, LeadByteTest isLead) {
  // Each prefix starts with a letter, so the first byte picks the candidates.
  switch (LowerAscii(line[0])) {
    case 'u':
      if (LoweredAt(line, 0, "user: ", isLead)) return DetailKind::kIgnored;
      break;
    case 'c':
      if (LoweredAt(line, 0, "comment:", isLead)) return DetailKind::kComment;
      if (LoweredAt(line, 0, "checked in", isLead) || LoweredAt(line, 0, "created", isLead)) {
        return DetailKind::kIgnored;
      }
      break;
    case 'r':
      if (LoweredAt(line, 0, "rolled back", isLead)) return DetailKind::kIgnored;
      break;
  }
  return DetailKind::kContinuation;
}

}  // namespace

bool IsHistoryHeader(std::string_view line, LeadByteTest isLead) {
  // Sixteen asterisks and "label:" take 22 bytes at least.
  if (line.size() < kHeaderAsterisks + 6) return false;
  if (!HasHeaderAsterisks(line, isLead)) return false;
  return HoldsLowered(line, "version ", isLead) || HoldsLowered(line, "label:", isLead);
}

bool ParseHistory(std::string_view text, LeadByteTest isLead, FileHistory* history,
                  std::string* stopLine) {
  history->clear();
  WorkLines lines(UpToNul(text), isLead);
  std::string_view line;
  if (!lines.Next(&line)) return true;  // the title is dropped unread

  enum class Kind { kDetail, kVersion, kLabel, kUnknownHeader };
  size_t start = 0;  // of a header: after its leading asterisks and blanks
  // A header line, lowered and stripped of its leading asterisks and blanks,
  // begins with "version " or "label:", or is of a kind not known. The two
  // known beginnings are tested first, as they make a line a header by
  // themselves once it holds the asterisks. Trailing asterisks and blanks
  // are left on the line: a header with nothing but them after "version "
  // reads as version 0, which opens no version, rather than as a header of
  // unknown kind.
  auto kindOf = [&](std::string_view l) {
    if (!lines.MayBeHeader(l) || !HasHeaderAsterisks(l, isLead)) return Kind::kDetail;
    start = std::min(l.find_first_not_of("* "), l.size());
    if (LoweredAt(l, start, "version ", isLead)) return Kind::kVersion;
    if (LoweredAt(l, start, "label:", isLead)) return Kind::kLabel;
    return IsHistoryHeader(l, isLead) ? Kind::kUnknownHeader : Kind::kDetail;
  };

  int32_t pending = 0;  // 0: no version pending
  std::string comment;
  // Reports list the newest version first, so each version goes just before
  // the one stored last.
  auto hint = history->end();
  auto store = [&] {
    if (pending == 0) return;
    hint = history->insert_or_assign(hint, pending, std::move(comment));
    pending = 0;
    comment.clear();
  };

  bool have = lines.Next(&line);
  Kind kind = have ? kindOf(line) : Kind::kDetail;
  while (have) {
    switch (kind) {
      case Kind::kVersion:
        store();
        pending = ReadVersionNumber(line.substr(start + 8));
        break;
      case Kind::kLabel:
        store();
        // Skip the label block: everything up to the next header line.
        do {
          have = lines.Next(&line);
          kind = have ? kindOf(line) : Kind::kDetail;
        } while (have && kind == Kind::kDetail);
        continue;
      case Kind::kUnknownHeader:
        store();
        *stopLine = std::string(line);
        return false;
      case Kind::kDetail:
        switch (ClassifyDetail(line, isLead)) {
          case DetailKind::kIgnored:
            break;
          case DetailKind::kComment:
            comment.assign(line.substr(8));
            break;
          case DetailKind::kContinuation:
            comment += ' ';
            comment += line;
            break;
        }
        break;
    }
    have = lines.Next(&line);
    kind = have ? kindOf(line) : Kind::kDetail;
  }
  store();
  return true;
}

}  // namespace tessark
