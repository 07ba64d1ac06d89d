// EXCLUDE: the SourceSafe paths and name patterns left out of a migration.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/report_text.h"

namespace tessark {

/// What EXCLUDE names: project or file paths ("$/Product/Binaries", with
/// everything below), and name patterns ("*.exe", "?.tmp") that match an
/// item's own name. Letter case is ignored, as SourceSafe ignores it.
struct Exclusions {
  std::vector<std::string> paths;     ///< with single-byte letters lowered, no "/" at the end
  std::vector<std::string> patterns;  ///< likewise
  std::string text;                   ///< the setting as written

  bool empty() const { return paths.empty() && patterns.empty(); }
};

/// Reads "$/Product/Binaries;*.exe;*.dll": items separated by ";", blanks
/// around them dropped, empty ones skipped. False for an item that is
/// neither a path beginning "$/" nor a name without "/" and "\".
bool ParseExclusions(std::string_view text, LeadByteTest isLead, Exclusions* out);

/// True when `projectPath` ("$/Product/bin/a.exe"), or a project above it,
/// is excluded, or the name of it or of a project above it matches a
/// pattern.
bool IsExcluded(const Exclusions& exclusions, const std::string& projectPath, LeadByteTest isLead);

}  // namespace tessark
