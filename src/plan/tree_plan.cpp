#include "plan/tree_plan.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "base/report_text.h"

namespace tessark {

namespace {

constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// One file or project as the reports name it. A file's versions are read
// through a listed path of its share group; an item that is not listed is
// one that was deleted since.
struct Item {
  bool folder = false;
  std::string listed;  ///< today's path, or empty
  int group = 0;       ///< union-find parent: a share group of one file
  /// A branched share takes its own check-ins after this moment.
  int64_t branchTime = kNever;
};

enum class Change {
  kAdd,         // a file: travels with its first version
  kMakeFolder,  // a subproject added
  kDelete,
  kRemoveIfPresent,  // destroyed, purged
  kRecover,
  kRename,  // also a subproject's move: `path` to `other`
  kShare,   // `other` is the source
  kPin,
  kUnpin,
  kBranch,
  kUnknown,
};

struct Resolved {
  Change change = Change::kUnknown;
  const DatedEvent* event = nullptr;
  std::string kind;  // for the counts
  int item = -1;
  std::string path, other;
  /// The reports' projects (today's paths) that `path` and `other` lie in;
  /// empty where the report writes a whole path.
  std::string project, otherProject;
  int32_t version = 0;
  std::string line;
  int priority = 1;  // at one minute: adds, then other events, then deletes
};

struct Entry {
  std::string path;
  int item = -1;
  bool landed = true;  // a file is in the tree once its first version landed there
};

using State = std::map<std::string, Entry>;  // by the path with single-byte letters lowered

class Planner {
 public:
  Planner(TreeInput input, LeadByteTest isLead) : in_(std::move(input)), isLead_(isLead) {}

  TreePlan Plan() {
    State state = Today();
    std::vector<Resolved> events = Resolve();
    // From today back to the start: who each name was at every moment.
    for (auto it = events.rbegin(); it != events.rend(); ++it) Undo(&*it, &state);
    ChooseSources();
    Forward(state, events);
    return std::move(plan_);
  }

 private:
  std::string Fold(const std::string& path) const { return LowerSingleBytes(path, isLead_); }

  // True when `inner` is `outer` or lies below it (both folded).
  static bool AtOrBelow(const std::string& inner, const std::string& outer) {
    return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           (inner.size() == outer.size() || inner[outer.size()] == '/');
  }

  static std::string Child(const std::string& project, const std::string& name) {
    return !project.empty() && project.back() == '/' ? project + name : project + "/" + name;
  }

  int Root(int item) {
    while (items_[item].group != item) item = items_[item].group = items_[items_[item].group].group;
    return item;
  }

  int NewItem(bool folder, const std::string& listed) {
    items_.push_back({folder, listed, static_cast<int>(items_.size())});
    return static_cast<int>(items_.size()) - 1;
  }

  bool Inside(const std::string& path) const {
    const std::string root = Fold(in_.vssProject);
    const std::string folded = Fold(path);
    return folded == root ||
           (folded.size() > root.size() && folded.compare(0, root.size(), root) == 0 &&
            (folded[root.size()] == '/' || root.back() == '/'));
  }

  State Today() {
    State state;
    for (const std::string& dir : in_.dirs) {
      const int item = NewItem(true, dir);
      state[Fold(dir)] = {dir, item, true};
      folderItem_[Fold(dir)] = item;
    }
    for (const std::string& file : in_.files) {
      const int item = NewItem(false, file);
      state[Fold(file)] = {file, item, false};
      byListed_[Fold(file)] = item;
    }
    return state;
  }

  // The events in time order, each read into the change it makes.
  std::vector<Resolved> Resolve() {
    std::vector<const DatedEvent*> sorted;
    for (const DatedEvent& e : in_.events) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DatedEvent* a, const DatedEvent* b) { return a->time < b->time; });
    std::vector<Resolved> out;
    std::vector<bool> paired(sorted.size(), false);
    for (size_t i = 0; i < sorted.size(); ++i) {
      const DatedEvent& d = *sorted[i];
      const ProjectEvent& e = d.event;
      Resolved r;
      r.event = &d;
      r.line = d.projectPath + ": " + e.actionLine;
      r.path = Child(d.projectPath, e.name);
      r.project = d.projectPath;
      switch (e.action) {
        case ProjectAction::kCreated:  // the parent's "$sub added" tells it
        case ProjectAction::kLabeled:  // labels are a tree of their own
          continue;
        case ProjectAction::kAdded:
          r.change = e.subproject ? Change::kMakeFolder : Change::kAdd;
          r.kind = "added";
          r.priority = 0;
          break;
        case ProjectAction::kDeleted:
          r.change = Change::kDelete;
          r.kind = "deleted";
          r.priority = 2;
          break;
        case ProjectAction::kDestroyed:
        case ProjectAction::kPurged:
          r.change = Change::kRemoveIfPresent;
          r.kind = e.action == ProjectAction::kPurged ? "purged" : "destroyed";
          r.priority = 2;
          break;
        case ProjectAction::kRecovered:
          r.change = Change::kRecover;
          r.kind = "recovered";
          break;
        case ProjectAction::kRenamed:
          r.change = Change::kRename;
          r.kind = "renamed";
          r.other = Child(d.projectPath, e.newName);
          r.otherProject = d.projectPath;
          break;
        case ProjectAction::kShared:
        case ProjectAction::kSharedPinned:
          r.change = Change::kShare;
          r.kind = "shared";
          r.other = e.path;
          r.version = e.version;
          // A file shared from outside the project is as if added: it
          // appears with its first version, so that no version is dropped.
          if (!Inside(e.path)) {
            r.change = Change::kAdd;
            r.priority = 0;
          }
          break;
        case ProjectAction::kPinned:
        case ProjectAction::kUnpinned:
          r.change = e.action == ProjectAction::kPinned ? Change::kPin : Change::kUnpin;
          r.kind = e.action == ProjectAction::kPinned ? "pinned" : "unpinned";
          // The file's own path in the reporting project.
          r.path = Child(d.projectPath, e.name);
          r.version = e.version;
          break;
        case ProjectAction::kBranched:
          r.change = Change::kBranch;
          r.kind = "branched";
          break;
        case ProjectAction::kMovedFrom:
        case ProjectAction::kMovedTo: {
          // The path after "to"/"from" is not reliable: the pair of entries,
          // same name and minute in the two parents' reports, gives both ends.
          // Without the pair the subproject stays where it is today.
          if (paired[i] || e.action != ProjectAction::kMovedFrom) continue;
          for (size_t j = 0; j < sorted.size(); ++j) {
            const DatedEvent& o = *sorted[j];
            if (paired[j] || o.event.action != ProjectAction::kMovedTo ||
                o.time / 60 != d.time / 60 || Fold(o.event.name) != Fold(e.name) ||
                Fold(o.projectPath) == Fold(d.projectPath)) {
              continue;
            }
            paired[j] = true;
            r.change = Change::kRename;
            r.kind = "moved";
            r.path = Child(o.projectPath, o.event.name);
            r.project = o.projectPath;
            r.line = o.projectPath + ": " + o.event.actionLine;
            r.other = Child(d.projectPath, e.name);
            r.otherProject = d.projectPath;
            break;
          }
          if (r.change != Change::kRename) continue;
          break;
        }
        case ProjectAction::kOther:
          r.change = Change::kUnknown;
          break;
      }
      out.push_back(std::move(r));
    }
    // Deletes after the check-ins and events of their minute (a move as
    // share plus delete copies before it deletes); a file's add before its
    // first version.
    std::stable_sort(out.begin(), out.end(), [](const Resolved& a, const Resolved& b) {
      return std::make_tuple(a.event->time, a.priority) <
             std::make_tuple(b.event->time, b.priority);
    });
    return out;
  }

  // The item a name stands for at this moment; a name no longer there is
  // an item deleted since.
  int At(State* state, const std::string& path, bool folder) {
    const auto it = state->find(Fold(path));
    if (it != state->end()) return it->second.item;
    const int item = NewItem(folder, "");
    (*state)[Fold(path)] = {path, item, folder};
    return item;
  }

  void Rekey(State* state, const std::string& from, const std::string& to) const {
    for (Entry& entry : TakeBelow(state, from)) {
      entry.path = to + entry.path.substr(from.size());
      (*state)[Fold(entry.path)] = std::move(entry);
    }
  }

  // Where a report's project (today's path) stood at this moment: its
  // events name their items under the name it had then.
  std::string ProjectThen(const State& state, const std::string& project) const {
    const auto found = folderItem_.find(Fold(project));
    if (found == folderItem_.end()) return project;
    for (const auto& [key, entry] : state) {
      if (entry.item == found->second) return entry.path;
    }
    return project;
  }

  static void Reroot(std::string* path, const std::string& from, const std::string& to) {
    if (!from.empty() && from != to && path->compare(0, from.size(), from) == 0) {
      *path = to + path->substr(from.size());
    }
  }

  // Undoes `r` on the state after it, giving the state before it.
  void Undo(Resolved* r, State* state) {
    const std::string project = ProjectThen(*state, r->project);
    Reroot(&r->path, r->project, project);
    Reroot(&r->line, r->project, project);
    if (!r->otherProject.empty()) {
      Reroot(&r->other, r->otherProject, ProjectThen(*state, r->otherProject));
    }
    const bool folder = r->event->event.subproject;
    switch (r->change) {
      case Change::kAdd:
      case Change::kMakeFolder:
        r->item = At(state, r->path, folder);
        state->erase(Fold(r->path));
        break;
      case Change::kRecover: {
        r->item = At(state, r->path, folder);
        state->erase(Fold(r->path));
        recovered_[Fold(r->path)] = r->item;
        break;
      }
      case Change::kDelete:
      case Change::kRemoveIfPresent: {
        const auto again = recovered_.find(Fold(r->path));
        if (again != recovered_.end()) {
          r->item = again->second;
          recovered_.erase(again);
          (*state)[Fold(r->path)] = {r->path, r->item, folder};
        } else if (r->kind != "purged") {
          r->item = At(state, r->path, folder);
        } else if (state->count(Fold(r->path)) != 0) {
          // A purge follows the item's delete: it is gone on both sides.
          r->item = (*state)[Fold(r->path)].item;
        }
        break;
      }
      case Change::kRename:
        r->item = At(state, r->other, folder || r->kind == "moved");
        Rekey(state, r->other, r->path);
        break;
      case Change::kShare: {
        r->item = At(state, r->path, false);
        state->erase(Fold(r->path));
        const auto source = state->find(Fold(r->other));
        // A share from nothing the reports name stays a file of its own.
        if (source == state->end()) {
          r->other.clear();
          break;
        }
        items_[Root(r->item)].group = Root(source->second.item);
        break;
      }
      case Change::kPin:
      case Change::kUnpin:
      case Change::kBranch:
        r->item = At(state, r->path, false);
        if (r->change == Change::kBranch) items_[r->item].branchTime = r->event->time;
        break;
      case Change::kUnknown:
        break;
    }
  }

  // Each share group's versions come from one listed path: a member that
  // was never branched if there is one.
  void ChooseSources() {
    for (const std::string& file : in_.files) {
      const int item = byListed_[Fold(file)];
      const int root = Root(item);
      auto found = source_.find(root);
      if (found == source_.end()) {
        source_[root] = item;
      } else if (items_[found->second].branchTime != kNever && items_[item].branchTime == kNever) {
        found->second = item;
      }
    }
  }

  bool Readable(int item) {
    if (items_[item].folder) return !items_[item].listed.empty();
    return source_.count(Root(item)) != 0;
  }

  // --- From the start forward: the steps.

  int64_t LastStep() const { return static_cast<int64_t>(plan_.steps.size()) - 1; }

  // Lands the versions read since the last event, grouped into changesets.
  void Flush(std::vector<DatedVersion>* pending, State* state) {
    if (pending->empty()) return;
    std::map<std::pair<std::string, int32_t>, int64_t> times;
    for (const DatedVersion& v : *pending) times[{v.projectPath, v.number}] = v.time;
    for (PlanStep& step : PlanChangesets(std::move(*pending), in_.window, isLead_, in_.breaks)) {
      std::vector<PlannedVersion> landing;
      for (PlannedVersion& version : step.versions) {
        std::vector<Landing> paths =
            Land(version, times[{version.projectPath, version.number}], state);
        // Every path of the file is pinned: the check-in was made where it
        // is shared from outside, and reaches the tree at the unpin.
        if (paths.empty()) continue;
        landedAt_[{Fold(version.projectPath), version.number}] = {LastStep() + 1, paths[0].path};
        step.landings.push_back(std::move(paths));
        landing.push_back(std::move(version));
      }
      if (landing.empty()) continue;
      step.versions = std::move(landing);
      plan_.steps.push_back(std::move(step));
    }
    pending->clear();
  }

  // A version lands at every path its file has now that follows it: the
  // share group's members, less pinned ones and those branched before.
  std::vector<Landing> Land(const PlannedVersion& version, int64_t time, State* state) {
    std::vector<Landing> paths;
    const int own = byListed_[Fold(version.projectPath)];
    const bool ownOnly = items_[own].branchTime != kNever && time > items_[own].branchTime;
    const int root = Root(own);
    newest_[root] = std::max(newest_[root], version.number);
    bool pinned = false;
    for (auto& [key, entry] : *state) {
      const Item& item = items_[entry.item];
      if (item.folder) continue;
      const bool follows =
          ownOnly ? entry.item == own : Root(entry.item) == root && time <= item.branchTime;
      if (!follows) continue;
      if (pinned_.count(entry.item) != 0) {
        pinned = true;
        continue;
      }
      paths.push_back({entry.path, !entry.landed});
      entry.landed = true;
    }
    // A check-in while the file stands nowhere (its dates and its project's
    // disagree) keeps today's path, so that no version is dropped.
    if (paths.empty() && !pinned)
      paths.push_back({version.projectPath, stray_.insert(Fold(version.projectPath)).second});
    return paths;
  }

  // A version is planned once: through its group's source, or through a
  // branched path after its branch.
  bool Planned(const DatedVersion& v) {
    const int own = byListed_[Fold(v.projectPath)];
    if (items_[own].branchTime != kNever && v.time > items_[own].branchTime) return true;
    return source_[Root(own)] == own;
  }

  void Count(const std::string& kind) {
    for (auto& entry : plan_.eventCounts) {
      if (entry.first == kind) {
        ++entry.second;
        return;
      }
    }
    plan_.eventCounts.push_back({kind, 1});
  }

  std::vector<Entry> TakeBelow(State* state, const std::string& path) const {
    const std::string key = Fold(path);
    std::vector<Entry> taken;
    for (auto it = state->lower_bound(key); it != state->end();) {
      if (it->first.compare(0, key.size(), key) != 0) break;
      if (!AtOrBelow(it->first, key)) {
        ++it;
        continue;
      }
      taken.push_back(it->second);
      it = state->erase(it);
    }
    return taken;
  }

  // The operations of one event on the tree; false when it changes nothing.
  // `before` is the step whose tree the event's copies start from.
  // `index` is the step it lands in.
  bool Apply(const Resolved& r, int64_t before, int64_t index, State* state, PlanStep* step) {
    auto op = [&](TreeOperationKind kind, const std::string& path, const std::string& from = "",
                  int64_t fromStep = kImportStep, int32_t version = 0) {
      step->operations.push_back({kind, path, from, fromStep, version});
    };
    const auto at = state->find(Fold(r.path));
    const bool present = at != state->end();
    switch (r.change) {
      case Change::kMakeFolder:
        op(TreeOperationKind::kMakeFolder, r.path);
        (*state)[Fold(r.path)] = {r.path, r.item, true};
        return true;
      case Change::kDelete:
      case Change::kRemoveIfPresent: {
        if (!present) return false;
        const bool landed = at->second.landed;
        deleted_[r.item] = {before, TakeBelow(state, r.path)};
        if (landed) op(TreeOperationKind::kDelete, r.path);
        return landed;
      }
      case Change::kRecover: {
        // Copied back from the last revision before its delete, history kept.
        const auto found = deleted_.find(r.item);
        if (found == deleted_.end()) return false;
        bool landed = false;
        for (Entry& entry : found->second.second) {
          landed = landed || entry.landed;
          (*state)[Fold(entry.path)] = entry;
        }
        if (landed) op(TreeOperationKind::kCopy, r.path, r.path, found->second.first);
        deleted_.erase(found);
        return landed;
      }
      case Change::kRename: {
        if (!present) return false;
        const bool landed = at->second.landed;
        Rekey(state, r.path, r.other);
        if (!landed) return false;
        op(TreeOperationKind::kCopy, r.other, r.path, before);
        op(TreeOperationKind::kDelete, r.path);
        return true;
      }
      case Change::kShare: {
        const auto source = r.other.empty() ? state->end() : state->find(Fold(r.other));
        if (source == state->end() || !source->second.landed) {
          (*state)[Fold(r.path)] = {r.path, r.item, false};
          return false;
        }
        int64_t from = before;
        std::string fromPath = source->second.path;
        if (r.version > 0) {
          // "$/src;N shared": the share holds version N from the start,
          // copied from where that version landed.
          const int listed = source_[Root(r.item)];
          const auto at = landedAt_.find({Fold(items_[listed].listed), r.version});
          if (at != landedAt_.end()) std::tie(from, fromPath) = at->second;
          pinned_[r.item] = r.version;
        }
        (*state)[Fold(r.path)] = {r.path, r.item, true};
        op(TreeOperationKind::kCopy, r.path, fromPath, from);
        return true;
      }
      case Change::kPin:
      case Change::kUnpin: {
        if (!present) return false;
        const int listed = source_[Root(r.item)];
        const int32_t version = r.change == Change::kPin ? r.version : newest_[Root(r.item)];
        if (r.change == Change::kPin) {
          pinned_[r.item] = r.version;
        } else {
          pinned_.erase(r.item);
        }
        if (!at->second.landed || version == 0) return false;
        const auto landed = landedAt_.find({Fold(items_[listed].listed), version});
        if (landed != landedAt_.end()) {
          // The version it holds from now on, copied from where it landed.
          op(TreeOperationKind::kReplace, r.path, landed->second.second, landed->second.first,
             version);
          return true;
        }
        // Checked in while every path of the file was pinned: that version
        // lands here, now.
        if (r.change == Change::kPin) return false;
        step->versions.push_back({items_[listed].listed, version});
        step->landings.push_back({{r.path, false}});
        landedAt_[{Fold(items_[listed].listed), version}] = {index, r.path};
        return true;
      }
      case Change::kAdd:  // travels with the first version
      case Change::kBranch:
        return false;
      case Change::kUnknown:
        plan_.unknownActions.push_back(r.line);
        return false;
    }
    return false;
  }

  // True when `path` lies at, below or above a path that `step` changes.
  bool Touches(const PlanStep& step, const std::string& path) const {
    if (path.empty()) return false;
    const std::string folded = Fold(path);
    for (const TreeOperation& o : step.operations) {
      const std::string changed = Fold(o.path);
      if (AtOrBelow(folded, changed) || AtOrBelow(changed, folded)) return true;
    }
    return false;
  }

  void Forward(State state, const std::vector<Resolved>& events) {
    for (const auto& [key, entry] : state) {
      if (items_[entry.item].folder && Readable(entry.item) &&
          Fold(entry.path) != Fold(in_.vssProject)) {
        plan_.importFolders.push_back(entry.path);
      }
    }
    std::vector<DatedVersion> versions;
    for (DatedVersion& v : in_.versions) {
      if (Planned(v)) versions.push_back(std::move(v));
    }
    std::stable_sort(versions.begin(), versions.end(),
                     [](const DatedVersion& a, const DatedVersion& b) { return a.time < b.time; });
    std::vector<DatedVersion> pending;
    size_t next = 0;
    int64_t open = -1;  // the event step that consecutive events may join
    // Nothing after the cut joins a revision at or before it.
    bool cut = false;
    auto passCut = [&] {
      if (cut) return;
      cut = true;
      while (next < versions.size() && versions[next].time <= in_.cut) {
        pending.push_back(versions[next++]);
      }
      Flush(&pending, &state);
      open = -1;
    };
    for (const Resolved& r : events) {
      const int64_t time = r.event->time;
      if (time > in_.cut) passCut();
      if (r.item >= 0 && !Readable(r.item)) {
        if (r.change == Change::kDelete) plan_.notMigrated.push_back(r.path);
        continue;
      }
      // An add only names the path its first version lands at, so it
      // parts no changeset.
      if (r.change == Change::kAdd) {
        state[Fold(r.path)] = {r.path, r.item, false};
        Count(r.kind);
        continue;
      }
      // A subproject appears before the check-ins of its minute, which may
      // lie in it; every other event comes after them (a delete after the
      // last version of the same minute).
      bool flushed = false;
      while (next < versions.size() &&
             (versions[next].time < time || (versions[next].time == time && r.priority > 0))) {
        pending.push_back(versions[next++]);
        flushed = true;
      }
      if (flushed) {
        Flush(&pending, &state);
        open = -1;
      }
      PlanStep step;
      const ProjectEvent& e = r.event->event;
      const std::string user = e.hasUserLine ? e.user : std::string();
      // Consecutive events of one user in the same minute are one revision
      // (a file moved as share plus delete: a copy and a delete), unless
      // this one works on what that revision makes: its copies come from
      // the tree before it.
      const bool joins = open >= 0 && plan_.steps[open].date / 60 == time / 60 &&
                         Fold(plan_.steps[open].user) == Fold(user) &&
                         !Touches(plan_.steps[open], r.path) &&
                         !Touches(plan_.steps[open], r.other);
      if (!Apply(r, joins ? open - 1 : LastStep(), joins ? open : LastStep() + 1, &state, &step)) {
        if (r.change == Change::kBranch) Count(r.kind);
        continue;
      }
      Count(r.kind);
      if (joins) {
        PlanStep& joined = plan_.steps[open];
        for (TreeOperation& o : step.operations) joined.operations.push_back(std::move(o));
        for (PlannedVersion& v : step.versions) joined.versions.push_back(std::move(v));
        for (auto& l : step.landings) joined.landings.push_back(std::move(l));
        joined.events.push_back(r.line);
        joined.date = time;
        continue;
      }
      step.user = user;
      step.comment = e.comment;
      step.date = time;
      step.events.push_back(r.line);
      plan_.steps.push_back(std::move(step));
      open = LastStep();
    }
    passCut();
    while (next < versions.size()) pending.push_back(versions[next++]);
    Flush(&pending, &state);
  }

  TreeInput in_;
  LeadByteTest isLead_;
  TreePlan plan_;
  std::vector<Item> items_;
  std::map<std::string, int> byListed_;
  std::map<std::string, int> folderItem_;  // a listed project by its path
  std::map<int, int> source_;  // group root: the item whose listed path gives the versions
  std::map<std::string, int> recovered_;
  std::map<int, std::pair<int64_t, std::vector<Entry>>> deleted_;  // the step before, the subtree
  std::map<int, int32_t> pinned_;
  std::map<int, int32_t> newest_;  // group root: its newest version landed
  /// A version by its listed path and number: the step it landed in and
  /// a path it landed at.
  std::map<std::pair<std::string, int32_t>, std::pair<int64_t, std::string>> landedAt_;
  std::set<std::string> stray_;  // today's paths that versions landed at outside the tree
};

}  // namespace

TreePlan PlanTree(TreeInput input, LeadByteTest isLead) {
  return Planner(std::move(input), isLead).Plan();
}

}  // namespace tessark
