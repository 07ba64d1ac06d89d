// Fuzzes the history parser. Besides crashes and sanitizer reports it checks
// the model's invariants.

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "sourcesafe/history.h"

namespace {

// Comments and fields are made of lines and blanks, from the text before any
// NUL.
void CheckText(const std::string& text, tessark::LeadByteTest isLead) {
  if (text.find('\0') != std::string::npos) std::abort();
  if (isLead == tessark::NoLeadBytes && text.find_first_of("\r\n") != std::string::npos) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tessark::FuzzInput input = tessark::SplitFuzzInput(data, size);
  const tessark::FileHistory history = tessark::ParseHistory(input.text, input.isLead);
  const bool hasNul =
      !input.text.empty() && std::memchr(input.text.data(), '\0', input.text.size()) != nullptr;
  if (history.damaged != hasNul) std::abort();
  int32_t previous = 0;
  for (const tessark::HistoryVersion& v : history.versions) {
    if (v.number <= previous) std::abort();  // ascending, each once, none below 1
    previous = v.number;
    for (const std::string* text : {&v.comment, &v.user, &v.date, &v.time, &v.action}) {
      CheckText(*text, input.isLead);
    }
    if (!v.hasUserLine && !(v.user.empty() && v.date.empty() && v.time.empty())) std::abort();
  }
  for (const tessark::HistoryLabel& l : history.labels) {
    if (l.number < 0 || l.version < 0) std::abort();
    CheckText(l.name, input.isLead);
    CheckText(l.comment, input.isLead);
  }
  // The absent numbers: ascending, none held by a version, all listed up to
  // the bound.
  if (history.missing.size() > static_cast<size_t>(tessark::kMaxListedMissing) ||
      static_cast<size_t>(history.missingCount) < history.missing.size() ||
      (history.missing.size() < static_cast<size_t>(tessark::kMaxListedMissing) &&
       static_cast<size_t>(history.missingCount) != history.missing.size())) {
    std::abort();
  }
  previous = 0;
  size_t at = 0;
  for (int32_t n : history.missing) {
    if (n <= previous) std::abort();
    previous = n;
    while (at < history.versions.size() && history.versions[at].number < n) ++at;
    if (at < history.versions.size() && history.versions[at].number == n) std::abort();
  }
  return 0;
}
