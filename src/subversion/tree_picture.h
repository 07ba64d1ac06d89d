// The load target's picture of the repository's tree over time: which
// paths hold a folder and which a file after each step of the plan.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessark {

/// Which paths of the repository (UTF-8, from the root) hold a folder and
/// which a file, after each step (kImportStep: the import). A copy's node
/// must name the kind of what it copies, which the plan leaves to the tree,
/// and an operation on a path that a failed get kept out of the repository
/// must not stop the load.
class TreePicture {
 public:
  enum class Kind { kNone, kFile, kFolder };

  Kind At(const std::string& path, int64_t step) const {
    const auto found = spans_.find(path);
    if (found == spans_.end()) return Kind::kNone;
    for (const Span& span : found->second) {
      if (span.from <= step && step < span.to) return span.folder ? Kind::kFolder : Kind::kFile;
    }
    return Kind::kNone;
  }

  /// What stands at `path` now, and since which step.
  Kind Now(const std::string& path, int64_t* since = nullptr) const {
    const Span* span = Open(path);
    if (span == nullptr) return Kind::kNone;
    if (since != nullptr) *since = span->from;
    return span->folder ? Kind::kFolder : Kind::kFile;
  }

  void Make(const std::string& path, bool folder, int64_t step) {
    std::vector<Span>& spans = spans_[path];
    if (!spans.empty() && spans.back().to == kOpen) spans.back().to = step;
    spans.push_back({step, kOpen, folder});
  }

  /// `path` and everything below it go in `step`.
  void Remove(const std::string& path, int64_t step) {
    Below(path, [step](const std::string&, std::vector<Span>& spans) {
      if (!spans.empty() && spans.back().to == kOpen) spans.back().to = step;
    });
  }

  /// `to` and everything below it appear in `step` as `from` and what was
  /// below it after `fromStep`.
  void Copy(const std::string& from, int64_t fromStep, const std::string& to, int64_t step) {
    std::vector<std::pair<std::string, bool>> copied;
    Below(from, [&](const std::string& path, std::vector<Span>&) {
      const Kind kind = At(path, fromStep);
      if (kind != Kind::kNone)
        copied.push_back({to + path.substr(from.size()), kind == Kind::kFolder});
    });
    for (const auto& [path, folder] : copied) Make(path, folder, step);
  }

 private:
  static constexpr int64_t kOpen = std::numeric_limits<int64_t>::max();
  struct Span {
    int64_t from, to;  ///< there after the steps from `from` to before `to`
    bool folder;
  };

  const Span* Open(const std::string& path) const {
    const auto found = spans_.find(path);
    if (found == spans_.end() || found->second.empty() || found->second.back().to != kOpen) {
      return nullptr;
    }
    return &found->second.back();
  }

  template <typename Visit>
  void Below(const std::string& path, Visit visit) {
    const auto self = spans_.find(path);
    if (self != spans_.end()) visit(self->first, self->second);
    const std::string prefix = path.empty() ? path : path + "/";
    for (auto it = spans_.lower_bound(prefix);
         it != spans_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
      if (it->first != path) visit(it->first, it->second);
    }
  }

  std::map<std::string, std::vector<Span>> spans_;
};

}  // namespace tessark
