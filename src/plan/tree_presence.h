// Which paths a plan's tree holds after each of its steps, as spans of step
// indices, so that a copy from any earlier step knows what it takes along.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plan/plan.h"
#include "platform/platform.h"

namespace tessark {

/// True when `path` is `prefix` or lies below it; below a prefix that ends
/// in "/" (the root's "$/") lies everything after it.
bool AtOrBelow(const std::string& path, const std::string& prefix);

class TreePresence {
 public:
  /// The tree of the import (`vssProject` and `importFolders`), then after
  /// each step of `plan`: its folders made, its deletes, its copies and
  /// where its versions land. Operations below TAGS are no part of it.
  TreePresence(const std::vector<PlanStep>& plan, const std::string& vssProject,
               const std::vector<std::string>& importFolders, LeadByteTest isLead);

  /// `path` and everything below it that the tree held after `step`
  /// (kImportStep: the import's tree), each as it was spelt then.
  std::vector<std::string> Under(const std::string& path, int64_t step) const;
  /// Whether Under(`path`, `step`) holds anything.
  bool Holds(const std::string& path, int64_t step) const;

 private:
  std::string Fold(const std::string& path) const;
  /// `visit` with each spelling Under(`path`, `step`) holds, until it
  /// returns false; false then.
  bool Each(const std::string& path, int64_t step,
            const std::function<bool(const std::string&)>& visit) const;
  void Add(const std::string& path, int64_t step);
  void Remove(const std::string& path, int64_t step);

  LeadByteTest isLead_;
  /// By folded path: its spelling and the spans of steps it was there.
  std::map<std::string, std::pair<std::string, std::vector<std::pair<int64_t, int64_t>>>> spans_;
};

}  // namespace tessark
