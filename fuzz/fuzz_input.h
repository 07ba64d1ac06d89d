// What both fuzz targets share: the first input byte picks the code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/multibyte.h"

namespace tessark {

/// Shift-JIS lead bytes: a double-byte table whose trail bytes include '\'.
inline bool FuzzShiftJisLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

struct FuzzInput {
  LeadByteTest isLead;
  std::string_view text;
};

/// The first byte's low bit picks a single-byte or the double-byte table; the
/// rest is the report.
inline FuzzInput SplitFuzzInput(const uint8_t* data, size_t size) {
  if (size == 0) return {NoLeadBytes, {}};
  return {(data[0] & 1) ? FuzzShiftJisLeadByte : NoLeadBytes,
          std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)};
}

}  // namespace tessark
