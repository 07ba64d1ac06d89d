// Longer than most modules: the rules of the tree as it was (who each name
// was at every moment, then the steps forward) share one picture of the
// tree and read each other's results; every rule is written once, next to
// the code that applies it, with the case that made it necessary.
#include "plan/tree_plan.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "base/report_text.h"
#include "plan/tree_order.h"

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
  /// A branched share takes its own check-ins after the branch: the place
  /// of the branch in the true order.
  int64_t branchSeq = kNever;
  int64_t branchTime = kNever;
};

enum class Change {
  kAdd,         // a file: travels with its first version
  kMakeFolder,  // a subproject added
  kDelete,
  kRemoveIfPresent,  // destroyed, purged
  kRecover,
  kRename,   // also a subproject's move: `path` to `other`, either end maybe outside
  kShare,    // `other` is the source
  kShareIn,  // a share from outside the project: appears with the version it has then
  kPin,
  kUnpin,
  kBranch,
  kUnknown,
  kUnreadable,  // its names fit the tree then in no one way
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
  /// Where no report orders two things of one minute: adds and new
  /// subprojects, then check-ins, then other events, then deletes (a move
  /// as share plus delete copies before it deletes).
  int rank = 2;
  /// Its entries' places: the report (by project) and the position there.
  std::vector<std::pair<std::string, int32_t>> places;
  /// The other readings of its line, resolved the same way.
  std::vector<Resolved> readings;
};

constexpr int kVersionRank = 1;
constexpr int kLabelRank = 4;  // where no report orders it: after all of its minute

struct Entry {
  std::string path;
  int item = -1;
  bool landed = true;  // a file is in the tree once its first version landed there
  int32_t holds = 0;   // a file: the version its path holds
};

using State = std::map<std::string, Entry>;  // by the path with single-byte letters lowered

// A planned version with its place in the true order.
struct Placed {
  int64_t seq = 0;
  bool own = false;  // a branched path's own check-in
};

class Planner {
 public:
  Planner(TreeInput input, LeadByteTest isLead) : in_(std::move(input)), isLead_(isLead) {}

  TreePlan Plan() {
    State state = Today();
    std::vector<Resolved> events = Resolve();
    // From today back to the start: who each name was at every moment.
    for (auto it = events.rbegin(); it != events.rend(); ++it) Undo(&*it, &state);
    ChooseSources();
    // A branch entry in a file's own history with no branch in any
    // project's report: the reports disagree; its versions stay its own.
    for (const BranchEntry& b : in_.branches) {
      const auto listed = byListed_.find(Fold(b.listed));
      if (listed != byListed_.end() && items_[listed->second].branchTime == kNever) {
        plan_.inconsistent.push_back(b.listed + ": Branched at version " + std::to_string(b.from));
      }
    }
    std::vector<DatedVersion> versions;
    for (DatedVersion& v : in_.versions) {
      if (Planned(v)) versions.push_back(std::move(v));
    }
    const std::vector<size_t> order = Order(events, versions);
    Forward(state, events, versions, order);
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
    for (const BranchEntry& b : in_.branches) branchEntry_[Fold(b.listed)] = b;
    return state;
  }

  // One reading of an event's line into the change it makes; false for
  // what plans nothing (a creation, a label, half of a move).
  bool Read(const DatedEvent& d, const ProjectEvent& e, Resolved* out, bool edge = false) {
    Resolved& r = *out;
    r.event = &d;
    r.line = d.projectPath + ": " + e.actionLine;
    r.path = Child(d.projectPath, e.name);
    r.project = d.projectPath;
    r.places = {{d.projectPath, e.position}};
    switch (e.action) {
      case ProjectAction::kCreated:  // the parent's "$sub added" tells it
      case ProjectAction::kLabeled:  // labels are a tree of their own
        return false;
      case ProjectAction::kAdded:
        r.change = e.subproject ? Change::kMakeFolder : Change::kAdd;
        r.kind = "added";
        r.rank = 0;
        return true;
      case ProjectAction::kDeleted:
        r.change = Change::kDelete;
        r.kind = "deleted";
        r.rank = 3;
        return true;
      case ProjectAction::kDestroyed:
      case ProjectAction::kPurged:
        r.change = Change::kRemoveIfPresent;
        r.kind = e.action == ProjectAction::kPurged ? "purged" : "destroyed";
        r.rank = 3;
        return true;
      case ProjectAction::kRecovered:
        r.change = Change::kRecover;
        r.kind = "recovered";
        return true;
      case ProjectAction::kRenamed:
        r.change = Change::kRename;
        r.kind = "renamed";
        r.other = Child(d.projectPath, e.newName);
        r.otherProject = d.projectPath;
        return true;
      case ProjectAction::kShared:
      case ProjectAction::kSharedPinned:
        r.change = Inside(e.path) ? Change::kShare : Change::kShareIn;
        r.kind = "shared";
        r.other = e.path;
        r.version = e.version;
        return true;
      case ProjectAction::kPinned:
      case ProjectAction::kUnpinned:
        r.change = e.action == ProjectAction::kPinned ? Change::kPin : Change::kUnpin;
        r.kind = e.action == ProjectAction::kPinned ? "pinned" : "unpinned";
        r.version = e.version;
        return true;
      case ProjectAction::kBranched:
        r.change = Change::kBranch;
        r.kind = "branched";
        return true;
      case ProjectAction::kMovedFrom:
      case ProjectAction::kMovedTo: {
        // Every project inside is read, so a move between two of them has
        // both entries (Pair); one without its other half crossed VSSPROJ's
        // edge: the subproject came in from outside, or left. The client
        // rewrites the path of such lines as the subproject moves on, so
        // the outside end is known by the name alone where the line names
        // a path inside.
        if (!edge) return false;
        const std::string outside = Inside(e.path) ? "\x01/" + Fold(e.name) : e.path;
        r.change = Change::kRename;
        r.kind = "moved";
        if (e.action == ProjectAction::kMovedFrom) {
          r.other = r.path;
          r.otherProject = r.project;
          r.path = outside;
          r.project.clear();
        } else {
          r.other = outside;
        }
        return true;
      }
      case ProjectAction::kOther:
        r.change = Change::kUnknown;
        return true;
    }
    return false;
  }

  // The path after "to"/"from" is not reliable: the pair of entries, same
  // name and minute in the two parents' reports, gives both ends. Without
  // the pair the subproject stays where it is today.
  void Pair(const std::vector<const DatedEvent*>& sorted, std::vector<Resolved>* out) {
    std::map<std::tuple<int64_t, std::string>, std::vector<size_t>> movedTo;
    for (size_t j = 0; j < sorted.size(); ++j) {
      const ProjectEvent& e = sorted[j]->event;
      if (e.action == ProjectAction::kMovedTo) {
        movedTo[{sorted[j]->time / 60, Fold(e.name)}].push_back(j);
      }
    }
    std::vector<bool> paired(sorted.size(), false);
    for (size_t i = 0; i < sorted.size(); ++i) {
      const DatedEvent& d = *sorted[i];
      const ProjectEvent& e = d.event;
      if (e.action != ProjectAction::kMovedFrom) continue;
      const auto found = movedTo.find({d.time / 60, Fold(e.name)});
      if (found == movedTo.end()) continue;
      for (size_t j : found->second) {
        const DatedEvent& o = *sorted[j];
        if (paired[j] || Fold(o.projectPath) == Fold(d.projectPath)) continue;
        paired[j] = paired[i] = true;
        Resolved r;
        r.event = &o;
        r.change = Change::kRename;
        r.kind = "moved";
        r.path = Child(o.projectPath, o.event.name);
        r.project = o.projectPath;
        r.line = o.projectPath + ": " + o.event.actionLine;
        r.other = Child(d.projectPath, e.name);
        r.otherProject = d.projectPath;
        r.places = {{o.projectPath, o.event.position}, {d.projectPath, e.position}};
        out->push_back(std::move(r));
        break;
      }
    }
    for (size_t i = 0; i < sorted.size(); ++i) {
      const ProjectEvent& e = sorted[i]->event;
      if (paired[i] ||
          (e.action != ProjectAction::kMovedFrom && e.action != ProjectAction::kMovedTo)) {
        continue;
      }
      Resolved r;
      if (Read(*sorted[i], e, &r, true)) out->push_back(std::move(r));
    }
  }

  // The events in the true order, each read into the change it makes.
  std::vector<Resolved> Resolve() {
    std::vector<const DatedEvent*> sorted;
    for (const DatedEvent& e : in_.events) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DatedEvent* a, const DatedEvent* b) { return a->time < b->time; });
    std::vector<Resolved> read;
    for (const DatedEvent* d : sorted) {
      Resolved r;
      if (!Read(*d, d->event, &r)) continue;
      for (const ProjectEvent& other : d->event.otherReadings) {
        Resolved alternative;
        if (Read(*d, other, &alternative)) r.readings.push_back(std::move(alternative));
      }
      read.push_back(std::move(r));
    }
    for (const DatedEvent* d : sorted) {
      Produce(*d, d->event);
      for (const ProjectEvent& other : d->event.otherReadings) Produce(*d, other);
    }
    Pair(sorted, &read);
    // Inside one minute the reports' own order, where a report orders two
    // events; the rank where none does.
    std::vector<OrderNode> nodes;
    for (const Resolved& r : read) nodes.push_back({r.event->time, r.rank});
    const std::vector<size_t> order = TrueOrder(nodes, ReportEdges(read));
    std::vector<Resolved> out;
    out.reserve(read.size());
    for (size_t i : order) out.push_back(std::move(read[i]));
    return out;
  }

  // The names a report's entries make, by the earliest place: a name one
  // reading needs before its event must have been made before it.
  void Produce(const DatedEvent& d, const ProjectEvent& e) {
    std::string name;
    switch (e.action) {
      case ProjectAction::kAdded:
      case ProjectAction::kRecovered:
      case ProjectAction::kShared:
      case ProjectAction::kSharedPinned:
      case ProjectAction::kMovedFrom:
        name = e.name;
        break;
      case ProjectAction::kRenamed:
        name = e.newName;
        break;
      default:
        return;
    }
    const auto key = std::make_pair(Fold(d.projectPath), Fold(name));
    const auto found = madeAt_.find(key);
    if (found == madeAt_.end() || found->second > e.position) madeAt_[key] = e.position;
  }

  bool MadeBefore(const Resolved& r, const std::string& name) const {
    const auto found = madeAt_.find({Fold(r.event->projectPath), Fold(name)});
    return found != madeAt_.end() && found->second < r.event->event.position;
  }

  // An entry of a report that is no event's own: a file's check-in or label.
  struct Place {
    std::string project;
    int32_t position = 0;
    size_t node = 0;
  };

  // The edges the reports give: inside each report, each entry after the
  // one before it, the events' own entries and `others` alike.
  std::vector<std::pair<size_t, size_t>> ReportEdges(const std::vector<Resolved>& events,
                                                     const std::vector<Place>& others = {}) {
    std::map<std::string, std::vector<std::pair<int32_t, size_t>>> byReport;
    for (size_t i = 0; i < events.size(); ++i) {
      for (const auto& [project, position] : events[i].places) {
        byReport[Fold(project)].push_back({position, i});
      }
    }
    for (const Place& p : others) byReport[Fold(p.project)].push_back({p.position, p.node});
    std::vector<std::pair<size_t, size_t>> edges;
    for (auto& [report, entries] : byReport) {
      std::sort(entries.begin(), entries.end());
      for (size_t k = 1; k < entries.size(); ++k) {
        edges.push_back({entries[k - 1].second, entries[k].second});
      }
    }
    return edges;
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

  void Reroot(Resolved* r, const State& state) const {
    const std::string project = ProjectThen(state, r->project);
    Reroot(&r->path, r->project, project);
    Reroot(&r->line, r->project, project);
    if (!r->otherProject.empty()) {
      Reroot(&r->other, r->otherProject, ProjectThen(state, r->otherProject));
    }
  }

  // True when the reading `r` fits the tree right after its event (`state`)
  // and the names the report made before it.
  bool Fits(const Resolved& r, const State& state) const {
    const bool after = state.count(Fold(r.path)) != 0;
    const std::string name = r.path.substr(r.path.rfind('/') + 1);
    switch (r.change) {
      case Change::kAdd:
      case Change::kMakeFolder:
      case Change::kRecover:
      case Change::kShare:
      case Change::kShareIn:
      case Change::kBranch:
      case Change::kPin:
      case Change::kUnpin:
        return after;
      case Change::kDelete:
      case Change::kRemoveIfPresent:
        return !after && MadeBefore(r, name);
      case Change::kRename:
        return state.count(Fold(r.other)) != 0 && MadeBefore(r, name);
      case Change::kUnknown:
      case Change::kUnreadable:
        return false;
    }
    return false;
  }

  // Undoes `r` on the state after it, giving the state before it.
  void Undo(Resolved* r, State* state) {
    Reroot(r, *state);
    if (!r->readings.empty()) {
      // A line the names let read several ways: the one reading that fits.
      std::vector<Resolved> all = std::move(r->readings);
      all.insert(all.begin(), std::move(*r));
      int fits = 0;
      Resolved* chosen = nullptr;
      for (Resolved& reading : all) {
        if (&reading != &all.front()) Reroot(&reading, *state);
        if (Fits(reading, *state)) {
          ++fits;
          chosen = &reading;
        }
      }
      if (fits == 1) {
        *r = std::move(*chosen);
      } else {
        *r = std::move(all.front());
        r->change = Change::kUnreadable;
        return;
      }
    }
    // "$/P/a.c;2 shared" in the project that holds $/P/a.c: the older
    // clients' way of writing a pin of that path.
    if (r->change == Change::kShare && r->version > 0 && Fold(r->other) == Fold(r->path)) {
      r->change = Change::kPin;
      r->kind = "pinned";
    }
    const bool folder = r->event->event.subproject;
    switch (r->change) {
      case Change::kAdd:
      case Change::kMakeFolder:
        r->item = At(state, r->path, folder);
        state->erase(Fold(r->path));
        if (r->change == Change::kAdd) comesIn_.insert(r->item);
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
      case Change::kRename: {
        r->item = At(state, r->other, folder || r->kind == "moved");
        Rekey(state, r->other, r->path);
        // An item recovered later under the new name was deleted under
        // the old one.
        std::map<std::string, int> moved;
        const std::string key = Fold(r->other);
        for (auto it = recovered_.lower_bound(key); it != recovered_.end();) {
          if (!AtOrBelow(it->first, key)) {
            if (it->first.compare(0, key.size(), key) != 0) break;
            ++it;
            continue;
          }
          moved[Fold(r->path) + it->first.substr(key.size())] = it->second;
          it = recovered_.erase(it);
        }
        recovered_.insert(moved.begin(), moved.end());
        break;
      }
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
      case Change::kShareIn:
        r->item = At(state, r->path, false);
        state->erase(Fold(r->path));
        comesIn_.insert(r->item);
        break;
      case Change::kPin:
      case Change::kUnpin:
      case Change::kBranch: {
        // A path not there then (an unpin right after its delete) is one
        // the reports disagree on: it stays without an item, and is named.
        const auto at = state->find(Fold(r->path));
        if (at == state->end()) break;
        r->item = at->second.item;
        if (r->change == Change::kBranch) items_[r->item].branchTime = r->event->time;
        break;
      }
      case Change::kUnknown:
      case Change::kUnreadable:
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

  // A branched path's own check-ins: those after its "Branched at version
  // N" entry, or (a history without one) those after the branch's minute.
  bool Own(const DatedVersion& v) {
    const int own = byListed_[Fold(v.projectPath)];
    if (items_[own].branchTime == kNever) return false;
    const auto entry = branchEntry_.find(Fold(v.projectPath));
    if (entry != branchEntry_.end()) return v.number > entry->second.entry;
    return v.time > items_[own].branchTime;
  }

  // A version is planned once: through its group's source, or through a
  // branched path after its branch.
  bool Planned(const DatedVersion& v) {
    if (Own(v)) return true;
    const int own = byListed_[Fold(v.projectPath)];
    return source_[Root(own)] == own;
  }

  // The true order of events and check-ins: each report's order of its
  // own entries and its files' entries; a file's versions ascending; an
  // add before its file's first version; a branch, a share at a version or
  // a pin after the versions up to its number, and a branch before the
  // later versions of the group it leaves. The rank decides the rest.
  std::vector<size_t> Order(const std::vector<Resolved>& events,
                            const std::vector<DatedVersion>& versions) {
    const size_t first = events.size();
    std::vector<OrderNode> nodes;
    nodes.reserve(events.size() + versions.size());
    for (const Resolved& r : events) nodes.push_back({r.event->time, r.rank});
    std::map<std::pair<std::string, int32_t>, size_t> nodeOf;  // (folded listed path, number)
    std::map<int, std::vector<size_t>> stream;                 // by group root, or own item
    for (size_t i = 0; i < versions.size(); ++i) {
      const DatedVersion& v = versions[i];
      nodes.push_back({v.time, kVersionRank});
      nodeOf[{Fold(v.projectPath), v.number}] = first + i;
      const int own = byListed_[Fold(v.projectPath)];
      stream[Own(v) ? -1 - own : Root(own)].push_back(first + i);
    }
    // The events keep the order they were undone in.
    std::vector<std::pair<size_t, size_t>> edges;
    for (size_t i = 1; i < events.size(); ++i) edges.push_back({i - 1, i});
    // The files' entries, through the path their versions are planned by.
    std::vector<Place> places;
    for (const PlacedEntry& p : in_.placed) {
      const auto listed = byListed_.find(Fold(Child(p.projectPath, p.name)));
      if (listed == byListed_.end() || p.version == 0) continue;
      DatedVersion v;
      v.projectPath = items_[listed->second].listed;
      v.number = p.version;
      std::string through = Fold(v.projectPath);
      if (!Own(v)) {
        const auto source = source_.find(Root(listed->second));
        if (source == source_.end()) continue;
        through = Fold(items_[source->second].listed);
      }
      const auto node = nodeOf.find({through, p.version});
      if (node == nodeOf.end()) continue;
      places.push_back({p.projectPath, p.position, node->second});
    }
    // A project's labels: one node for each name and moment, however many
    // reports show it (a label from above stands in every report below).
    // A file's label too, by its entry in its project's report.
    labelsFrom_ = nodes.size();
    std::map<std::pair<std::string, int64_t>, size_t> labelNode;
    auto label = [&](const std::string& name, int64_t time, const std::string& project,
                     int32_t position) {
      const auto key = std::make_pair(Fold(name), time / 60);
      auto found = labelNode.find(key);
      if (found == labelNode.end()) {
        found = labelNode.emplace(key, nodes.size()).first;
        nodes.push_back({time, kLabelRank});
        labels_.push_back({name, time});
      }
      places.push_back({project, position, found->second});
    };
    for (const DatedEvent& d : in_.events) {
      if (d.event.action == ProjectAction::kLabeled) {
        label(d.event.labelName, d.time, d.projectPath, d.event.position);
      }
    }
    for (const PlacedEntry& p : in_.placed) {
      if (!p.label.empty()) label(p.label, p.time, p.projectPath, p.position);
    }
    for (const auto& e : ReportEdges(events, places)) edges.push_back(e);
    for (auto& [key, nodesOf] : stream) {
      std::sort(nodesOf.begin(), nodesOf.end(), [&](size_t a, size_t b) {
        return versions[a - first].number < versions[b - first].number;
      });
      for (size_t k = 1; k < nodesOf.size(); ++k) edges.push_back({nodesOf[k - 1], nodesOf[k]});
    }
    for (size_t i = 0; i < events.size(); ++i) {
      const Resolved& r = events[i];
      if (r.item < 0 || items_[r.item].folder) continue;
      const auto group = stream.find(Root(r.item));
      if (group == stream.end()) continue;
      if (r.change == Change::kAdd) {
        edges.push_back({i, group->second.front()});
        continue;
      }
      int32_t upTo = r.version;
      if (r.change == Change::kBranch) {
        const auto entry = branchEntry_.find(Fold(items_[r.item].listed));
        if (entry != branchEntry_.end()) upTo = entry->second.from;
      }
      if (upTo <= 0 ||
          (r.change != Change::kBranch && r.change != Change::kShare && r.change != Change::kPin)) {
        continue;
      }
      for (size_t node : group->second) {
        if (versions[node - first].number <= upTo) {
          edges.push_back({node, i});
        } else if (r.change == Change::kBranch) {
          edges.push_back({i, node});
        }
      }
    }
    std::vector<size_t> order = TrueOrder(nodes, edges);
    seq_.assign(nodes.size(), 0);
    for (size_t k = 0; k < order.size(); ++k) seq_[order[k]] = static_cast<int64_t>(k);
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].change == Change::kBranch && events[i].item >= 0) {
        items_[events[i].item].branchSeq = seq_[i];
      }
    }
    for (size_t i = 0; i < versions.size(); ++i) {
      placed_[{Fold(versions[i].projectPath), versions[i].number}] = {seq_[first + i],
                                                                      Own(versions[i])};
    }
    return order;
  }

  // --- From the start forward: the steps.

  int64_t LastStep() const { return static_cast<int64_t>(plan_.steps.size()) - 1; }

  // Lands the versions read since the last event, grouped into changesets.
  void Flush(std::vector<DatedVersion>* pending, State* state) {
    if (pending->empty()) return;
    for (PlanStep& step : PlanChangesets(std::move(*pending), in_.window, isLead_, in_.breaks)) {
      std::vector<FileVersion> landing;
      for (FileVersion& version : step.versions) {
        std::vector<Landing> paths = Land(version, state);
        // Every path of the file is pinned, or stands outside the project:
        // the check-in reaches the tree at the unpin, or as it comes in.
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
  // share group's members, less pinned ones, those branched before, and
  // those outside the project.
  std::vector<Landing> Land(const FileVersion& version, State* state) {
    std::vector<Landing> paths;
    const Placed placed = placed_[{Fold(version.projectPath), version.number}];
    const int own = byListed_[Fold(version.projectPath)];
    const int root = Root(own);
    newest_[root] = std::max(newest_[root], version.number);
    bool held = false;
    for (auto& [key, entry] : *state) {
      const Item& item = items_[entry.item];
      if (item.folder) continue;
      const bool follows =
          placed.own ? entry.item == own : Root(entry.item) == root && placed.seq < item.branchSeq;
      if (!follows) continue;
      if (pinned_.count(entry.item) != 0 || !Inside(entry.path)) {
        held = true;
        continue;
      }
      paths.push_back({entry.path, !entry.landed});
      entry.landed = true;
      entry.holds = version.number;
    }
    // Checked in before the file was added or shared in (from outside, or
    // by a clock that disagrees): it comes in then.
    if (comingIn_.count(root) != 0) held = true;
    // A check-in while the file stands nowhere (its dates and its project's
    // disagree) keeps today's path, so that no version is dropped.
    if (paths.empty() && !held) {
      paths.push_back({version.projectPath, stray_.insert(Fold(version.projectPath)).second});
      plan_.strays.push_back(version.projectPath + " version " + std::to_string(version.number));
    }
    return paths;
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

  // After a copy that brought back what a path held before (a recover, a
  // subproject come back): each file there takes the version its group
  // has now where check-ins through other paths changed it meanwhile.
  void CatchUp(const std::string& path, int64_t index, State* state, PlanStep* step) {
    const std::string key = Fold(path);
    for (auto it = state->lower_bound(key); it != state->end(); ++it) {
      if (it->first.compare(0, key.size(), key) != 0) break;
      Entry& entry = it->second;
      if (!AtOrBelow(it->first, key) || items_[entry.item].folder) continue;
      const int root = Root(entry.item);
      const auto pin = pinned_.find(entry.item);
      const int32_t version = pin != pinned_.end() ? pin->second : newest_[root];
      const auto listed = source_.find(root);
      if (version == 0 || version == entry.holds || listed == source_.end()) continue;
      step->versions.push_back({items_[listed->second].listed, version});
      step->landings.push_back({{entry.path, !entry.landed, true}});
      landedAt_.insert({{Fold(items_[listed->second].listed), version}, {index, entry.path}});
      entry.landed = true;
      entry.holds = version;
    }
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
        (*state)[Fold(r.path)] = {r.path, r.item, true};
        if (!Inside(r.path)) return false;
        op(TreeOperationKind::kMakeFolder, r.path);
        return true;
      case Change::kDelete:
      case Change::kRemoveIfPresent: {
        if (!present) return false;
        const bool landed = at->second.landed && Inside(r.path);
        deleted_[r.item] = {before, r.path, TakeBelow(state, r.path)};
        if (landed) op(TreeOperationKind::kDelete, r.path);
        return landed;
      }
      case Change::kRecover: {
        // Copied back from the last revision before its delete, history
        // kept, then brought up to date.
        const auto found = deleted_.find(r.item);
        if (found == deleted_.end()) return false;
        // Where its parent stands now: a rename of the parent since moved it.
        bool landed = false;
        const Deleted gone = std::move(found->second);
        deleted_.erase(found);
        for (Entry entry : gone.subtree) {
          landed = landed || entry.landed;
          entry.path = r.path + entry.path.substr(gone.path.size());
          (*state)[Fold(entry.path)] = std::move(entry);
        }
        if (!Inside(r.path)) return false;
        if (landed) op(TreeOperationKind::kCopy, r.path, gone.path, gone.before);
        CatchUp(r.path, index, state, step);
        return landed || !step->versions.empty();
      }
      case Change::kRename: {
        if (!present) return false;
        const bool landed = at->second.landed;
        const bool from = Inside(r.path), to = Inside(r.other);
        Rekey(state, r.path, r.other);
        if (from && !to) {
          // Moved out: gone from the tree, kept for a move back.
          away_[r.item] = {before, r.path};
          if (landed) op(TreeOperationKind::kDelete, r.path);
          return landed;
        }
        if (!from && to) return MoveIn(r, index, state, step);
        if (!from || !landed) return false;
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
        int32_t holds = source->second.holds;
        if (r.version > 0) {
          // "$/src;N shared": the share holds version N from the start,
          // copied from where that version landed.
          const int listed = source_[Root(r.item)];
          const auto at = landedAt_.find({Fold(items_[listed].listed), r.version});
          if (at != landedAt_.end()) std::tie(from, fromPath) = at->second;
          pinned_[r.item] = r.version;
          holds = r.version;
        }
        (*state)[Fold(r.path)] = {r.path, r.item, true, holds};
        if (!Inside(r.path)) return false;
        op(TreeOperationKind::kCopy, r.path, fromPath, from);
        return true;
      }
      case Change::kShareIn: {
        // Nothing to copy from: the file appears with the version it has
        // now (or the one the share holds), its later check-ins follow.
        (*state)[Fold(r.path)] = {r.path, r.item, false};
        ComesIn(r.item);
        if (r.version > 0) pinned_[r.item] = r.version;
        if (!Inside(r.path)) return false;
        CatchUp(r.path, index, state, step);
        return !step->versions.empty();
      }
      case Change::kPin:
      case Change::kUnpin: {
        if (!present) {
          plan_.inconsistent.push_back(r.line);
          return false;
        }
        const int listed = source_[Root(r.item)];
        const int32_t version = r.change == Change::kPin ? r.version : newest_[Root(r.item)];
        if (r.change == Change::kPin) {
          pinned_[r.item] = r.version;
        } else {
          pinned_.erase(r.item);
        }
        if (!at->second.landed || version == 0 || !Inside(r.path)) return false;
        const auto landed = landedAt_.find({Fold(items_[listed].listed), version});
        at->second.holds = version;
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
      case Change::kBranch:
        if (!present) plan_.inconsistent.push_back(r.line);
        return false;
      case Change::kAdd:  // travels with the first version, or brings those checked in before it
        CatchUp(r.path, index, state, step);
        return !step->versions.empty();
      case Change::kUnknown:
        plan_.unknownActions.push_back(r.line);
        return false;
      case Change::kUnreadable:
        plan_.unreadable.push_back(r.line);
        return false;
    }
    return false;
  }

  // A subproject come in from outside the project: copied back from before
  // it left where it was inside before, else made with what it holds now.
  bool MoveIn(const Resolved& r, int64_t index, State* state, PlanStep* step) {
    const auto away = away_.find(r.item);
    if (away != away_.end()) {
      step->operations.push_back(
          {TreeOperationKind::kCopy, r.other, away->second.second, away->second.first, 0});
      away_.erase(away);
    } else {
      const std::string key = Fold(r.other);
      for (auto it = state->lower_bound(key); it != state->end(); ++it) {
        if (it->first.compare(0, key.size(), key) != 0) break;
        if (!AtOrBelow(it->first, key)) continue;
        if (items_[it->second.item].folder) {
          step->operations.push_back(
              {TreeOperationKind::kMakeFolder, it->second.path, "", kImportStep, 0});
        } else {
          it->second.landed = false;
          it->second.holds = 0;
        }
      }
    }
    CatchUp(r.other, index, state, step);
    return true;
  }

  // True when `path` lies at, below or above a path that `step` changes.
  bool Touches(const PlanStep& step, const std::string& path) const {
    if (path.empty()) return false;
    const std::string folded = Fold(path);
    for (const TreeOperation& o : step.operations) {
      const std::string changed = Fold(o.path);
      if (AtOrBelow(folded, changed) || AtOrBelow(changed, folded)) return true;
    }
    for (const auto& landings : step.landings) {
      for (const Landing& l : landings) {
        if (AtOrBelow(Fold(l.path), folded)) return true;
      }
    }
    return false;
  }

  // The file is in the tree from now on.
  void ComesIn(int item) {
    if (comesIn_.erase(item) == 0) return;
    const auto group = comingIn_.find(Root(item));
    if (group != comingIn_.end() && --group->second == 0) comingIn_.erase(group);
  }

  void Forward(State state, const std::vector<Resolved>& events,
               std::vector<DatedVersion>& versions, const std::vector<size_t>& order) {
    for (int item : comesIn_) ++comingIn_[Root(item)];
    for (const auto& [key, entry] : state) {
      if (items_[entry.item].folder && Readable(entry.item) && Inside(entry.path) &&
          Fold(entry.path) != Fold(in_.vssProject)) {
        plan_.importFolders.push_back(entry.path);
      }
    }
    const size_t first = events.size();
    std::vector<DatedVersion> pending;
    int64_t open = -1;  // the event step that consecutive events may join
    // Nothing after the cut joins a revision at or before it.
    bool cut = false;
    for (size_t node : order) {
      const int64_t time = node >= labelsFrom_ ? labels_[node - labelsFrom_].time
                           : node < first      ? events[node].event->time
                                               : versions[node - first].time;
      if (!cut && time > in_.cut) {
        cut = true;
        Flush(&pending, &state);
        open = -1;
      }
      if (node >= labelsFrom_) {
        // The check-ins before it land before its tag.
        Flush(&pending, &state);
        open = -1;
        const LabelPlace& label = labels_[node - labelsFrom_];
        plan_.labelPlaces.push_back(
            {label.name, label.time, static_cast<int64_t>(plan_.steps.size())});
        continue;
      }
      if (node >= first) {
        pending.push_back(std::move(versions[node - first]));
        continue;
      }
      const Resolved& r = events[node];
      if (r.item >= 0 && !Readable(r.item)) {
        if (r.change == Change::kDelete) plan_.notMigrated.push_back(r.path);
        continue;
      }
      // An add only names the path its first version lands at, so it
      // parts no changeset; where the file's dates put check-ins before
      // its add (the clocks disagree), they land with it.
      if (r.change == Change::kAdd) {
        state[Fold(r.path)] = {r.path, r.item, false};
        ComesIn(r.item);
        Count(r.kind);
        if (newest_[Root(r.item)] == 0) continue;
      }
      // The check-ins before it in the true order land first.
      if (!pending.empty()) {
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
      if (r.change != Change::kAdd) Count(r.kind);
      if (joins) {
        PlanStep& joined = plan_.steps[open];
        for (TreeOperation& o : step.operations) joined.operations.push_back(std::move(o));
        for (FileVersion& v : step.versions) joined.versions.push_back(std::move(v));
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
    Flush(&pending, &state);
  }

  TreeInput in_;
  LeadByteTest isLead_;
  TreePlan plan_;
  std::vector<Item> items_;
  std::map<std::string, int> byListed_;
  std::map<std::string, int> folderItem_;           // a listed project by its path
  std::map<std::string, BranchEntry> branchEntry_;  // by the folded listed path
  std::map<int, int> source_;  // group root: the item whose listed path gives the versions
  std::map<std::string, int> recovered_;
  struct Deleted {
    int64_t before;  // the step before the delete
    std::string path;
    std::vector<Entry> subtree;
  };
  std::map<int, Deleted> deleted_;
  /// A subproject moved out of the project: the step before and its path then.
  std::map<int, std::pair<int64_t, std::string>> away_;
  std::map<int, int32_t> pinned_;
  std::map<int, int32_t> newest_;  // group root: its newest version landed
  /// A version by its listed path and number: the step it landed in and
  /// a path it landed at.
  std::map<std::pair<std::string, int32_t>, std::pair<int64_t, std::string>> landedAt_;
  std::map<std::pair<std::string, int32_t>, Placed> placed_;
  /// Where a report (folded) makes a name (folded) first.
  std::map<std::pair<std::string, std::string>, int32_t> madeAt_;
  std::vector<int64_t> seq_;
  size_t labelsFrom_ = 0;           // the first label node
  std::vector<LabelPlace> labels_;  // each label node's name and moment
  std::set<int> comesIn_;           // files not yet added or shared in from outside the project
  std::map<int, int> comingIn_;     // group root: how many of comesIn_ it holds
  std::set<std::string> stray_;     // today's paths that versions landed at outside the tree
};

}  // namespace

TreePlan PlanTree(TreeInput input, LeadByteTest isLead) {
  return Planner(std::move(input), isLead).Plan();
}

}  // namespace tessark
