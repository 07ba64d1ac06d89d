// Fuzzes the history parser. Besides crashes and sanitizer reports it checks
// the map's invariants and that a stop names a header line.

#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tessark::FuzzInput input = tessark::SplitFuzzInput(data, size);
  tessark::FileHistory history;
  std::string stopLine;
  if (!tessark::ParseHistory(input.text, input.isLead, &history, &stopLine)) {
    if (!tessark::IsHistoryHeader(stopLine, input.isLead)) std::abort();
    return 0;
  }
  if (!stopLine.empty() || history.count(0) != 0) std::abort();
  for (const auto& version : history) {
    // Comments are made of lines and blanks, from the text before any NUL.
    if (version.second.find('\0') != std::string::npos) std::abort();
    if (input.isLead == tessark::NoLeadBytes &&
        version.second.find_first_of("\r\n") != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
