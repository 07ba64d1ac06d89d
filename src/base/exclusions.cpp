/*
 * Reads a list of exclusions into paths and name patterns, and tests project paths against them.
 * ParseExclusions lowers each item and IsExcluded lowers the path in the same way, so the
 * comparisons work on plain bytes; both need the same `isLead`. Paths are tried first, then the
 * patterns on each name from the item upwards.
 */
#include "base/exclusions.h"

namespace tessark {

namespace {

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string_view();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "*" any run of bytes, "?" any one; the rest as it stands (both folded).
bool Matches(std::string_view pattern, std::string_view name) {
  // `star` is the last "*" seen and `resume` where its run ends. On a mismatch that run takes one
  // more byte and matching restarts behind the star: "*.exe" on "a.b.exe" fails at "b", then
  // succeeds from the second dot.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool ParseExclusions(std::string_view text, LeadByteTest isLead, Exclusions* out) {
  *out = Exclusions();
  out->text = std::string(text);
  while (!text.empty()) {
    const size_t semicolon = text.find(';');
    const std::string_view item = Trim(text.substr(0, semicolon));
    text = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    if (item.empty()) continue;
    std::string folded = LowerSingleBytes(item, isLead);
    // The root "$/" keeps its slash; longer paths lose theirs.
    if (folded.compare(0, 2, "$/") == 0) {
      while (folded.size() > 2 && folded.back() == '/') folded.pop_back();
      out->paths.push_back(std::move(folded));
    } else if (folded.find_first_of("/\\") == std::string::npos) {
      out->patterns.push_back(std::move(folded));
    } else {
      // `out` keeps the items read before the refused one.
      return false;
    }
  }
  return true;
}

bool IsExcluded(const Exclusions& exclusions, const std::string& projectPath, LeadByteTest isLead) {
  if (exclusions.empty()) return false;
  std::string path = LowerSingleBytes(projectPath, isLead);
  while (path.size() > 2 && path.back() == '/') path.pop_back();
  for (const std::string& excluded : exclusions.paths) {
    // The next byte must be a slash, so "$/prod" covers "$/prod/bin" but not "$/product". The root
    // already ends in one.
    if (path == excluded ||
        (path.size() > excluded.size() && path.compare(0, excluded.size(), excluded) == 0 &&
         (path[excluded.size()] == '/' || excluded.back() == '/'))) {
      return true;
    }
  }
  // The name of the item and of each project above it, below "$/".
  for (size_t end = path.size(); end > 2;) {
    const size_t slash = path.rfind('/', end - 1);
    const std::string_view name = std::string_view(path).substr(slash + 1, end - slash - 1);
    for (const std::string& pattern : exclusions.patterns) {
      if (Matches(pattern, name)) return true;
    }
    // Stops at the slash of "$/". For "$/a/b.exe" the names tried are "b.exe", then "a".
    if (slash == std::string::npos || slash < 2) break;
    end = slash;
  }
  return false;
}

}  // namespace tessark
