// Fuzzes the listing parser. Besides crashes and sanitizer reports it checks
// that no entry it keeps could lead out of the mirror tree.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/report_text.h"
#include "fuzz_input.h"
#include "sourcesafe/listing.h"

namespace {

using tessark::LeadByteTest;

// A component of dots and blanks only, with a dot, split on both separators.
bool HasDotComponent(std::string_view path, LeadByteTest isLead) {
  size_t start = 0;
  for (size_t i = 0;; i += tessark::CharWidthAt(path, i, isLead)) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      std::string_view part = path.substr(start, i - start);
      if (part.find_first_not_of(". ") == std::string_view::npos &&
          part.find('.') != std::string_view::npos) {
        return true;
      }
      if (i == path.size()) return false;
      start = i + 1;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tessark::FuzzInput input = tessark::SplitFuzzInput(data, size);
  tessark::ProjectDirs dirs(tessark::MultibyteLess{input.isLead});
  tessark::ProjectFiles files(tessark::MultibyteLess{input.isLead});
  std::vector<std::string_view> unsafe;
  tessark::ParseFileList(input.text, input.isLead, &dirs, &files, &unsafe);
  for (const auto* set : {&dirs, &files}) {
    for (const std::string& path : *set) {
      if (HasDotComponent(path, input.isLead)) std::abort();
    }
  }
  for (const std::string& path : files) {
    // A file entry ends in its name, and the text ended at its first NUL. (A
    // directory entry may be empty: a bare "$" before the first header.)
    if (path.empty() || tessark::FindLastChar(path, '/', input.isLead) == path.size() - 1 ||
        path.find('\0') != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
