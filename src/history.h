// The history parser: one file's history report into its versions and
// their comments.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tessark {

/// Version number to check-in comment, ascending by number.
using FileHistory = std::map<int32_t, std::string>;

/// True when `line` opens a block of the report: at least 16 asterisks and,
/// ignoring case, "version " or "label:" anywhere.
bool IsHistoryHeader(std::string_view line, LeadByteTest isLead);

/// Walks the report `text` into `history` (cleared first). Returns false at a
/// header line it cannot read, with that line in `stopLine`; the run must
/// then end at once. Prints nothing.
bool ParseHistory(std::string_view text, LeadByteTest isLead, FileHistory* history,
                  std::string* stopLine);

}  // namespace tessark
