/*
 * Replays a plan once, in the constructor, into a map from folded path to half-open spans of
 * steps, which the queries then read. Add opens a span and Remove closes it; both look at a path's
 * last span alone, so steps must come in ascending order. A copy queries the same map while it is
 * being filled, relying on its source step being recorded already.
 */
#include "plan/tree_presence.h"

#include <functional>
#include <limits>

#include "base/report_text.h"

namespace tessark {

namespace {

constexpr int64_t kOpen = std::numeric_limits<int64_t>::max();

}  // namespace

bool AtOrBelow(const std::string& path, const std::string& prefix) {
  return path == prefix ||
         (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
          (path[prefix.size()] == '/' || prefix.back() == '/'));
}

TreePresence::TreePresence(const std::vector<PlanStep>& plan, const std::string& vssProject,
                           const std::vector<std::string>& importFolders, LeadByteTest isLead)
    : isLead_(isLead) {
  Add(vssProject, kImportStep);
  for (const std::string& folder : importFolders) Add(folder, kImportStep);
  for (size_t i = 0; i < plan.size(); ++i) {
    const int64_t step = static_cast<int64_t>(i);
    for (const TreeOperation& o : plan[i].operations) {
      if (o.inTags) continue;
      switch (o.kind) {
        case TreeOperationKind::kMakeFolder:
          Add(o.path, step);
          break;
        case TreeOperationKind::kDelete:
          Remove(o.path, step);
          break;
        case TreeOperationKind::kCopy:
          // The tail is cut by length, since the spelling found may differ from `fromPath` in
          // letter case: "$/A" copied to "$/B" turns "$/a/x.c" into "$/B/x.c".
          for (const std::string& path : Under(o.fromPath, o.fromStep)) {
            Add(o.path + path.substr(o.fromPath.size()), step);
          }
          break;
        case TreeOperationKind::kReplace:
          break;
      }
    }
    for (size_t j = 0; j < plan[i].versions.size(); ++j) {
      // Without landings each version lands at its own path; otherwise `landings` runs parallel to
      // `versions`.
      if (plan[i].landings.empty()) {
        Add(plan[i].versions[j].projectPath, step);
        continue;
      }
      for (const Landing& landing : plan[i].landings[j]) Add(landing.path, step);
    }
  }
}

bool TreePresence::Each(const std::string& path, int64_t step,
                        const std::function<bool(const std::string&)>& visit) const {
  const std::string key = Fold(path);
  for (auto it = spans_.lower_bound(key); it != spans_.end(); ++it) {
    if (it->first.compare(0, key.size(), key) != 0) break;
    // Skipped, not the end: "$/a-b" sorts between "$/a" and "$/a/x".
    if (!AtOrBelow(it->first, key)) continue;
    for (const auto& [from, to] : it->second.second) {
      // A span {2, 5} covers steps 2 to 4: the deleting step no longer holds the path.
      if (from <= step && step < to) {
        if (!visit(it->second.first)) return false;
        break;
      }
    }
  }
  return true;
}

std::vector<std::string> TreePresence::Under(const std::string& path, int64_t step) const {
  std::vector<std::string> found;
  Each(path, step, [&](const std::string& spelling) {
    found.push_back(spelling);
    return true;
  });
  return found;
}

bool TreePresence::Holds(const std::string& path, int64_t step) const {
  // The visitor stops at the first hit, so false from Each means something was found.
  return !Each(path, step, [](const std::string&) { return false; });
}

void TreePresence::Add(const std::string& path, int64_t step) {
  auto& [spelling, spans] = spans_[Fold(path)];
  spelling = path;
  // A path already there keeps its span; one deleted earlier gets a second.
  if (spans.empty() || spans.back().second != kOpen) spans.push_back({step, kOpen});
}

void TreePresence::Remove(const std::string& path, int64_t step) {
  const std::string key = Fold(path);
  for (auto it = spans_.lower_bound(key); it != spans_.end(); ++it) {
    if (it->first.compare(0, key.size(), key) != 0) break;
    if (!AtOrBelow(it->first, key)) continue;
    auto& spans = it->second.second;
    if (!spans.empty() && spans.back().second == kOpen) spans.back().second = step;
  }
}

std::string TreePresence::Fold(const std::string& path) const {
  return LowerSingleBytes(path, isLead_);
}

}  // namespace tessark
