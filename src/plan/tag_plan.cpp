#include "plan/tag_plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "base/report_text.h"
#include "plan/tree_presence.h"

namespace tessark {

namespace {

// A rename or move in the tree: a copy whose source goes in the same step.
struct Rename {
  int64_t step;
  std::string from, to;  // folded
  std::string fromPath, toPath;
};

// A label placed: where its step goes and what it copies.
struct Placed {
  const TagLabel* label = nullptr;
  size_t tag = 0;
  int64_t position = 0;  // the step of the plan it goes before
  // The date the step gets, raised where needed to that of the label above it.
  int64_t moment = 0;
  // Its index in placed_, which settles ties so that a covering project's label stays ahead.
  size_t sequence = 0;
  int64_t fromStep = kImportStep;  // the tree it copies
  const Placed* over = nullptr;    // the label of the same name above it, placed before it
  int64_t landStep = 0;            // a file label: the step its version landed in
  std::string landPath;            // and the path it landed at
};

class TagPlanner {
 public:
  TagPlanner(const TagInput& in, std::vector<PlanStep>* plan, LeadByteTest isLead)
      : in_(in),
        plan_(*plan),
        isLead_(isLead),
        presence_(*plan, in.vssProject, in.importFolders, isLead) {}

  // Good for one call: each stage fills members the next one reads, Insert rewrites the plan, and
  // the result is moved out at the end.
  TagPlan Plan() {
    IndexPlan();
    Group();
    std::vector<PlanStep> steps = Steps();
    Insert(std::move(steps));
    return std::move(out_);
  }

 private:
  std::string Fold(const std::string& path) const { return LowerSingleBytes(path, isLead_); }

  void IndexPlan() {
    for (size_t i = in_.places.size(); i-- > 0;) {
      const LabelPlace& place = in_.places[i];
      if (place.name.empty()) {
        unnamedPlaces_[place.time / 60] = i;
      } else {
        namedPlaces_[{place.time / 60, Fold(place.name)}] = i;
      }
    }
    latest_.reserve(plan_.size());
    for (const PlanStep& step : plan_) {
      latest_.push_back(latest_.empty() ? step.date : std::max(latest_.back(), step.date));
    }
    for (size_t i = 0; i < plan_.size(); ++i) {
      const PlanStep& step = plan_[i];
      for (const TreeOperation& copy : step.operations) {
        if (copy.kind != TreeOperationKind::kCopy || copy.inTags) continue;
        for (const TreeOperation& gone : step.operations) {
          if (gone.kind == TreeOperationKind::kDelete && Fold(gone.path) == Fold(copy.fromPath)) {
            renames_.push_back({static_cast<int64_t>(i), Fold(copy.fromPath), Fold(copy.path),
                                copy.fromPath, copy.path});
          }
        }
      }
    }
    for (size_t i = 0; i < renames_.size(); ++i) {
      byFrom_[renames_[i].from].push_back(i);
      byTo_[renames_[i].to].push_back(i);
    }
    for (size_t i = 0; i < plan_.size(); ++i) {
      const PlanStep& step = plan_[i];
      const int64_t at = static_cast<int64_t>(i);
      for (size_t j = 0; j < step.versions.size(); ++j) {
        const FileVersion& v = step.versions[j];
        if (step.landings.empty()) {
          landed_[{Fold(v.projectPath), v.number}] = {at, v.projectPath};
          continue;
        }
        // A label seen at a path the file reached only by a move (a share
        // and a delete) since: where the version landed first.
        bySource_.emplace(std::make_pair(Fold(v.projectPath), v.number),
                          std::make_pair(at, step.landings[j][0].path));
        // With the tree as it was, each path it landed at (under today's
        // name) carries the label that names it: a path the file was shared
        // to only later has no part in the label.
        for (const Landing& landing : step.landings[j]) {
          landed_.emplace(std::make_pair(Fold(PathToday(landing.path, at)), v.number),
                          std::make_pair(at, landing.path));
        }
      }
    }
  }

  // `path` as the tree had it after `step`, under today's name: the renames
  // after it carried out, in plan order.
  std::string PathToday(std::string path, int64_t step) const {
    for (size_t next = FirstRenameAfter(step);;) {
      // The first rename from `next` on that leaves a folder holding the path.
      size_t found = renames_.size();
      ForEachHolder(Fold(path), [&](const std::string& holder) {
        const auto it = byFrom_.find(holder);
        if (it == byFrom_.end()) return;
        const auto at = std::lower_bound(it->second.begin(), it->second.end(), next);
        if (at != it->second.end()) found = std::min(found, *at);
      });
      if (found == renames_.size()) return path;
      const Rename& r = renames_[found];
      path = r.toPath + path.substr(r.fromPath.size());
      next = found + 1;
    }
  }

  // Today's `path` as the tree had it after `step`: the renames after it
  // undone, the latest first.
  std::string PathAt(std::string path, int64_t step) const {
    const size_t first = FirstRenameAfter(step);
    for (size_t bound = renames_.size();;) {
      // The last rename before `bound`, and after `step`, that reached a
      // folder holding the path.
      size_t found = renames_.size();
      ForEachHolder(Fold(path), [&](const std::string& holder) {
        const auto it = byTo_.find(holder);
        if (it == byTo_.end()) return;
        auto at = std::lower_bound(it->second.begin(), it->second.end(), bound);
        if (at == it->second.begin() || *--at < first) return;
        if (found == renames_.size() || *at > found) found = *at;
      });
      if (found == renames_.size()) return path;
      const Rename& r = renames_[found];
      path = r.fromPath + path.substr(r.toPath.size());
      bound = found;
    }
  }

  // The first rename made after `step` (renames_ is in plan order).
  size_t FirstRenameAfter(int64_t step) const {
    return static_cast<size_t>(
        std::upper_bound(renames_.begin(), renames_.end(), step,
                         [](int64_t s, const Rename& r) { return s < r.step; }) -
        renames_.begin());
  }

  // Each folded path a rename can name that holds `folded` (AtOrBelow): the
  // path itself and each folder above it, with and without its slash.
  template <class Visit>
  static void ForEachHolder(const std::string& folded, Visit visit) {
    visit(folded);
    for (size_t slash = folded.find('/'); slash != std::string::npos;
         slash = folded.find('/', slash + 1)) {
      if (slash > 0) visit(folded.substr(0, slash));
      if (slash + 1 < folded.size()) visit(folded.substr(0, slash + 1));
    }
  }

  // Where a label's step goes: its place in the reports' order, or else
  // before the first step dated after it.
  int64_t PositionOf(const TagLabel& label) const {
    // The first place of the label's moment: one of its name, or one
    // without a name (every label's of that moment).
    const int64_t minute = label.time / 60;
    size_t first = in_.places.size();
    const auto named = namedPlaces_.find({minute, Fold(label.name)});
    if (named != namedPlaces_.end()) first = named->second;
    const auto unnamed = unnamedPlaces_.find(minute);
    if (unnamed != unnamedPlaces_.end()) first = std::min(first, unnamed->second);
    if (first < in_.places.size()) return in_.places[first].position;
    // The first step dated after it is the first whose latest date so far is.
    return std::upper_bound(latest_.begin(), latest_.end(), label.time) - latest_.begin();
  }

  static size_t Depth(const std::string& path) {
    return static_cast<size_t>(std::count(path.begin(), path.end(), '/'));
  }

  // The labels by tag, each tag named; each label placed, those below
  // another of the same name after it.
  void Group() {
    std::map<std::string, size_t> byName;
    std::vector<std::vector<const TagLabel*>> members;
    std::vector<const TagLabel*> sorted;
    for (const TagLabel& label : in_.labels) sorted.push_back(&label);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TagLabel* a, const TagLabel* b) { return a->time < b->time; });
    for (const TagLabel* label : sorted) {
      std::string key = label->name;
      for (char& c : key) c = LowerAscii(c);
      const auto found = byName.emplace(key, out_.tags.size());
      if (found.second) {
        out_.tags.push_back({label->name, TagName(label->name), 0});
        members.emplace_back();
      }
      members[found.first->second].push_back(label);
    }
    // Names that map to one folder: the later tag takes a number.
    std::set<std::string> taken;
    for (Tag& tag : out_.tags) {
      if (tag.name != tag.label) {
        out_.lines.push_back("Label \"" + tag.label + "\" is tagged as \"" + tag.name + "\"");
      }
      std::string name = tag.name;
      for (int n = 2; !taken.insert(Fold(name)).second; ++n) {
        name = tag.name + " (" + std::to_string(n) + ")";
      }
      if (name != tag.name) {
        out_.lines.push_back("Label \"" + tag.label + "\" is tagged as \"" + name + "\": \"" +
                             tag.name + "\" is the tag of an earlier label");
        tag.name = name;
      }
    }
    // Never more than the labels: the `over` pointers stay valid.
    placed_.reserve(in_.labels.size());
    std::set<std::tuple<size_t, std::string, int32_t>> tagged;  // tag, landing path, version
    for (size_t t = 0; t < members.size(); ++t) {
      std::vector<const TagLabel*>& labels = members[t];
      // Projects before files, each project before those below it.
      std::stable_sort(labels.begin(), labels.end(), [](const TagLabel* a, const TagLabel* b) {
        return std::make_tuple(a->file, Depth(a->path)) < std::make_tuple(b->file, Depth(b->path));
      });
      const size_t first = placed_.size();
      for (const TagLabel* label : labels) {
        Placed p;
        p.label = label;
        p.tag = t;
        p.position = PositionOf(*label);
        p.moment = label->time;
        p.sequence = placed_.size();
        p.fromStep = p.position - 1;
        if (label->file) {
          const auto key = std::make_pair(Fold(label->path), label->version);
          const auto landed = landed_.find(key);
          const auto source = bySource_.find(key);
          // No version before the label, or one the plan does not carry.
          if (landed == landed_.end() && source == bySource_.end()) continue;
          std::tie(p.landStep, p.landPath) =
              landed != landed_.end() ? landed->second : source->second;
          // The same label seen through two paths of one file lands once.
          if (!tagged.insert({t, Fold(p.landPath), label->version}).second) continue;
          // Never before the version it names.
          p.position = std::max(p.position, p.landStep + 1);
          p.fromStep = p.position - 1;
        }
        for (size_t i = placed_.size(); i-- > first;) {
          const Placed& above = placed_[i];
          if (!above.label->file && AtOrBelow(Fold(label->path), Fold(above.label->path))) {
            p.over = &above;
            break;
          }
        }
        if (p.over != nullptr) {
          p.position = std::max(p.position, p.over->position);
          p.moment = std::max(p.moment, p.over->moment);
        }
        placed_.push_back(p);
      }
    }
  }

  // What a tag holds, as folded paths: those listed, and the copies of a
  // project, listed only when a later label of the tag asks for a path in
  // them (most tags get one copy and are asked nothing).
  struct Held {
    struct Copy {
      std::string folded, path, source;
      int64_t step;
    };
    std::set<std::string> paths;
    std::vector<Copy> copies;
  };

  // The copies of `held` that may hold `key` or paths below it, listed.
  void List(Held* held, const std::string& key) const {
    std::vector<Held::Copy>& copies = held->copies;
    for (auto it = copies.begin(); it != copies.end();) {
      if (!AtOrBelow(key, it->folded)) {
        ++it;
        continue;
      }
      // Below a source spelt with a final slash ("$/", "$/P/") the rest has
      // no slash of its own.
      const bool root = it->source.back() == '/';
      for (const std::string& c : presence_.Under(it->source, it->step)) {
        const std::string rest = c.substr(it->source.size());
        held->paths.insert(Fold(root && !rest.empty() ? it->path + "/" + rest : it->path + rest));
      }
      it = copies.erase(it);
    }
  }

  // The steps, in plan order, each with its operations in the tag.
  std::vector<PlanStep> Steps() {
    std::vector<const Placed*> order;
    for (const Placed& p : placed_) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const Placed* a, const Placed* b) {
      return std::make_tuple(a->position, a->moment, a->sequence) <
             std::make_tuple(b->position, b->moment, b->sequence);
    });
    std::vector<Held> held(out_.tags.size());
    bool tagsMade = false;
    std::vector<PlanStep> steps;
    for (const Placed* p : order) {
      const TagLabel& label = *p->label;
      Tag& tag = out_.tags[p->tag];
      Held& in = held[p->tag];
      // Where the label's item stood: for a part of a tag already filled,
      // where that tag's copy had it.
      const int64_t at = p->over != nullptr ? p->over->fromStep : p->fromStep;
      // A file's label: where its version landed, carried through the
      // renames up to the label.
      const std::string then =
          label.file ? PathAt(PathToday(p->landPath, p->landStep), std::max(at, p->landStep))
                     : PathAt(label.path, std::max(at, p->landStep));
      std::string relative = RelativePath(then, in_.vssProject);
      if (AtOrBelow(Fold(in_.vssProject), Fold(then))) relative.clear();
      const std::string path = relative.empty() ? tag.name : tag.name + "/" + relative;
      PlanStep step;
      auto op = [&](TreeOperationKind kind, const std::string& where, const std::string& from = "",
                    int64_t fromStep = kImportStep, int32_t version = 0) {
        step.operations.push_back({kind, where, from, fromStep, version, true});
      };
      // A project that was not there at the label's moment.
      if (!label.file && !presence_.Holds(PathAt(label.path, p->fromStep), p->fromStep)) continue;
      if (!tagsMade) op(TreeOperationKind::kMakeFolder, "");
      tagsMade = true;
      List(&in, Fold(path));
      const bool replaces = in.paths.count(Fold(path)) != 0;
      if (label.file && replaces) {
        op(TreeOperationKind::kReplace, path, p->landPath, p->landStep, label.version);
      } else {
        if (replaces) {
          op(TreeOperationKind::kDelete, path);
          const std::string key = Fold(path);
          std::vector<Held::Copy>& copies = in.copies;
          copies.erase(
              std::remove_if(copies.begin(), copies.end(),
                             [&](const Held::Copy& c) { return AtOrBelow(c.folded, key); }),
              copies.end());
          for (auto it = in.paths.lower_bound(key);
               it != in.paths.end() && it->compare(0, key.size(), key) == 0;) {
            it = AtOrBelow(*it, key) ? in.paths.erase(it) : std::next(it);
          }
        }
        for (size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
          List(&in, Fold(path.substr(0, slash)));
          if (in.paths.insert(Fold(path.substr(0, slash))).second) {
            op(TreeOperationKind::kMakeFolder, path.substr(0, slash));
          }
        }
        if (label.file) {
          op(TreeOperationKind::kCopy, path, p->landPath, p->landStep);
          in.paths.insert(Fold(path));
        } else {
          const std::string source = PathAt(label.path, p->fromStep);
          op(TreeOperationKind::kCopy, path, source, p->fromStep);
          in.copies.push_back({Fold(path), path, source, p->fromStep});
          // Copied from the root ("$/"), its paths need not lie below the
          // tag's: listed at once.
          if (source.back() == '/') List(&in, in.copies.back().folded);
        }
      }
      step.user = label.user;
      step.comment = label.comment;
      step.date = p->moment;
      step.events.push_back("(label \"" + label.name + "\")");
      ++tag.steps;
      positions_.push_back(p->position);
      steps.push_back(std::move(step));
    }
    return steps;
  }

  // The tag steps into the plan, every fromStep moved with the step it names.
  void Insert(std::vector<PlanStep> steps) {
    // Old index to new: three steps with tag steps at positions 1 and 3 become step, tag, step,
    // step, tag, and moved holds 0, 2, 3.
    std::vector<int64_t> moved(plan_.size());
    std::vector<PlanStep> merged;
    merged.reserve(plan_.size() + steps.size());
    size_t next = 0;
    // Runs one past the last step, so that tag steps placed at the end are taken in too.
    for (size_t i = 0; i <= plan_.size(); ++i) {
      while (next < steps.size() && positions_[next] == static_cast<int64_t>(i)) {
        merged.push_back(std::move(steps[next++]));
      }
      if (i == plan_.size()) break;
      moved[i] = static_cast<int64_t>(merged.size());
      merged.push_back(std::move(plan_[i]));
    }
    for (PlanStep& step : merged) {
      for (TreeOperation& o : step.operations) {
        // Tag steps and the plan's own copies alike still name old indices here. A negative
        // fromStep lies before the plan's first step and does not move.
        if ((o.kind == TreeOperationKind::kCopy || o.kind == TreeOperationKind::kReplace) &&
            o.fromStep >= 0) {
          o.fromStep = moved[static_cast<size_t>(o.fromStep)];
        }
      }
    }
    plan_ = std::move(merged);
  }

  const TagInput& in_;
  std::vector<PlanStep>& plan_;
  LeadByteTest isLead_;
  TreePresence presence_;
  TagPlan out_;
  std::map<std::pair<std::string, int32_t>, std::pair<int64_t, std::string>> landed_;
  /// By the listed path a version is read through: its first landing.
  std::map<std::pair<std::string, int32_t>, std::pair<int64_t, std::string>> bySource_;
  std::vector<Rename> renames_;
  /// The renames by the folded path they leave and the one they reach:
  /// their indexes in renames_, ascending.
  std::unordered_map<std::string, std::vector<size_t>> byFrom_, byTo_;
  /// The first of in_.places of each minute, by folded name; and without one.
  std::map<std::pair<int64_t, std::string>, size_t> namedPlaces_;
  std::map<int64_t, size_t> unnamedPlaces_;
  std::vector<int64_t> latest_;  // the latest date of the plan up to each step
  std::vector<Placed> placed_;
  std::vector<int64_t> positions_;  // of the steps Steps() made, in their order
};

}  // namespace

std::string TagName(const std::string& label) {
  // "." becomes "_" and ".." becomes "__".
  if (label == "." || label == "..") return std::string(label.size(), '_');
  std::string name = label;
  for (char& c : name) {
    // Through unsigned char, as a byte above 0x7f could be negative as a plain char and pass for a
    // control byte.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) c = '_';
  }
  // Just the first and last characters are looked at: "  a" becomes "_ a". An empty label stays
  // empty.
  if (!name.empty() && name.front() == ' ') name.front() = '_';
  if (!name.empty() && name.back() == ' ') name.back() = '_';
  return name;
}

TagPlan PlanTags(const TagInput& input, std::vector<PlanStep>* plan, LeadByteTest isLead) {
  return TagPlanner(input, plan, isLead).Plan();
}

}  // namespace tessark
