#include "history.h"

#include <algorithm>
#include <limits>

#include "multibyte.h"
#include "report_text.h"

namespace tessark {

namespace {

// A label block's asterisk line and its "Label:" line, joined into one
// header line before the walk. Only this exact CRLF form is joined.
constexpr std::string_view kLabelJoin = "*****\r\nLabel:";
constexpr std::string_view kLabelJoined = "  Label:";
constexpr size_t kHeaderAsterisks = 16;

// The work text: `text` with every kLabelJoin, from left to right, replaced
// by kLabelJoined. The pattern cannot overlap itself.
std::string JoinLabelLines(std::string_view text, LeadByteTest isLead) {
  std::string work;
  work.reserve(text.size());
  size_t copied = 0;
  auto join = [&](size_t at) {
    work.append(text, copied, at - copied);
    work.append(kLabelJoined);
    copied = at + kLabelJoin.size();
  };
  if (isLead == NoLeadBytes) {
    // Look for the rarer "Label:" and check the seven bytes before it.
    const std::string_view label = kLabelJoin.substr(7);
    for (size_t at = text.find(label); at != std::string_view::npos;
         at = text.find(label, at + label.size())) {
      if (at >= 7 && text.compare(at - 7, kLabelJoin.size(), kLabelJoin) == 0) join(at - 7);
    }
  } else {
    for (size_t i = 0; i < text.size();) {
      if (text.compare(i, kLabelJoin.size(), kLabelJoin) == 0) {
        join(i);
        i = copied;
      } else {
        i += CharWidthAt(text, i, isLead);
      }
    }
  }
  work.append(text, copied, std::string_view::npos);
  return work;
}

size_t CountAsterisks(std::string_view line, LeadByteTest isLead) {
  if (isLead == NoLeadBytes) return static_cast<size_t>(std::count(line.begin(), line.end(), '*'));
  size_t count = 0;
  for (size_t i = 0; i < line.size(); i += CharWidthAt(line, i, isLead)) count += line[i] == '*';
  return count;
}

bool HoldsLowered(std::string_view line, std::string_view pattern, LeadByteTest isLead) {
  if (isLead == NoLeadBytes) {
    for (size_t i = 0; i + pattern.size() <= line.size(); ++i) {
      if (LoweredAt(line, i, pattern, isLead)) return true;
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

// Lines that open no block and add nothing to a comment.
bool IsIgnoredLine(std::string_view head) {
  for (std::string_view prefix : {"user: ", "checked in", "rolled back", "created"}) {
    if (head.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

}  // namespace

bool IsHistoryHeader(std::string_view line, LeadByteTest isLead) {
  // Sixteen asterisks and "label:" take 22 bytes at least.
  if (line.size() < kHeaderAsterisks + 6) return false;
  if (CountAsterisks(line, isLead) < kHeaderAsterisks) return false;
  return HoldsLowered(line, "version ", isLead) || HoldsLowered(line, "label:", isLead);
}

bool ParseHistory(std::string_view text, LeadByteTest isLead, FileHistory* history,
                  std::string* stopLine) {
  history->clear();
  const std::string work = JoinLabelLines(UpToNul(text), isLead);
  LineSplitter lines(work, isLead);
  std::string_view line;
  if (!lines.Next(&line)) return true;  // the title is dropped unread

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
  bool header = have && IsHistoryHeader(line, isLead);
  while (have) {
    if (header) {
      store();
      size_t start = std::min(line.find_first_not_of("* "), line.size());
      // Trailing asterisks and blanks are left on the line: a header with
      // nothing but them after "version " reads as version 0, which opens no
      // version, rather than as a header of unknown kind.
      if (LoweredAt(line, start, "version ", isLead)) {
        pending = ReadVersionNumber(line.substr(start + 8));
      } else if (LoweredAt(line, start, "label:", isLead)) {
        // Skip the label block: everything up to the next header line.
        header = false;
        while (!header && (have = lines.Next(&line))) header = IsHistoryHeader(line, isLead);
        continue;
      } else {
        *stopLine = std::string(line);
        return false;
      }
    } else {
      // Every detail prefix fits into the first 11 bytes; one more keeps a
      // two-byte character at the edge whole.
      const std::string head = LowerSingleBytes(line.substr(0, 12), isLead);
      if (head.compare(0, 8, "comment:") == 0) {
        comment.assign(line.substr(8));
      } else if (!IsIgnoredLine(head)) {
        comment += ' ';
        comment += line;
      }
    }
    have = lines.Next(&line);
    header = have && IsHistoryHeader(line, isLead);
  }
  store();
  return true;
}

}  // namespace tessark
