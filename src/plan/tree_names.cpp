// Longer than most modules: each reading of an event's line, the choice
// among its readings and its undoing on the tree of that moment share the
// names the reports made before it; every rule is written once, next to
// the code that applies it, with the case that made it necessary.
#include "plan/tree_names.h"

#include <algorithm>
#include <tuple>

#include "base/report_text.h"
#include "plan/tree_order.h"

namespace tessark::tree {

bool AtOrBelow(const std::string& inner, const std::string& outer) {
  return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
         (inner.size() == outer.size() || inner[outer.size()] == '/');
}

std::string Child(const std::string& project, const std::string& name) {
  return !project.empty() && project.back() == '/' ? project + name : project + "/" + name;
}

int GroupRoot(std::vector<Item>* items, int item) {
  std::vector<Item>& all = *items;
  while (all[item].group != item) item = all[item].group = all[all[item].group].group;
  return item;
}

bool InsideProject(const std::string& path, const std::string& vssProject, LeadByteTest isLead) {
  const std::string root = LowerSingleBytes(vssProject, isLead);
  const std::string folded = LowerSingleBytes(path, isLead);
  return folded == root ||
         (folded.size() > root.size() && folded.compare(0, root.size(), root) == 0 &&
          (folded[root.size()] == '/' || root.back() == '/'));
}

Entry* State::Find(const std::string& key) {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

const Entry* State::Find(const std::string& key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

void State::Put(const std::string& key, Entry entry) {
  const auto [it, made] = entries_.try_emplace(key);
  if (!made) Unindex(it);
  keysOf_[entry.item].insert(key);
  it->second = std::move(entry);
}

void State::Erase(const std::string& key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return;
  Unindex(it);
  entries_.erase(it);
}

void State::Unindex(Entries::iterator it) {
  const auto keys = keysOf_.find(it->second.item);
  keys->second.erase(it->first);
  if (keys->second.empty()) keysOf_.erase(keys);
}

const std::set<std::string>& State::KeysOf(int item) const {
  static const std::set<std::string> kNone;
  const auto keys = keysOf_.find(item);
  return keys == keysOf_.end() ? kNone : keys->second;
}

std::vector<State::Entries::iterator> State::Below(const std::string& key) {
  std::vector<Entries::iterator> below;
  const auto at = entries_.find(key);
  if (at != entries_.end()) below.push_back(at);
  const std::string inside = key + "/";
  for (auto it = entries_.lower_bound(inside);
       it != entries_.end() && it->first.compare(0, inside.size(), inside) == 0; ++it) {
    below.push_back(it);
  }
  return below;
}

std::vector<Entry> TakeBelow(State* state, const std::string& path, LeadByteTest isLead) {
  std::vector<Entry> taken;
  for (const auto& it : state->Below(LowerSingleBytes(path, isLead))) {
    taken.push_back(it->second);
    const std::string key = it->first;
    state->Erase(key);
  }
  return taken;
}

void Rekey(State* state, const std::string& from, const std::string& to, LeadByteTest isLead) {
  for (Entry& entry : TakeBelow(state, from, isLead)) {
    entry.path = to + entry.path.substr(from.size());
    const std::string key = LowerSingleBytes(entry.path, isLead);
    state->Put(key, std::move(entry));
  }
}

std::vector<std::pair<size_t, size_t>> ReportEdges(const std::vector<Resolved>& events,
                                                   const std::vector<Place>& others,
                                                   LeadByteTest isLead) {
  std::map<std::string, std::vector<std::pair<int32_t, size_t>>> byReport;
  for (size_t i = 0; i < events.size(); ++i) {
    for (const auto& [project, position] : events[i].places) {
      byReport[LowerSingleBytes(project, isLead)].push_back({position, i});
    }
  }
  for (const Place& p : others) {
    byReport[LowerSingleBytes(p.project, isLead)].push_back({p.position, p.node});
  }
  std::vector<std::pair<size_t, size_t>> edges;
  for (auto& [report, entries] : byReport) {
    std::sort(entries.begin(), entries.end());
    for (size_t k = 1; k < entries.size(); ++k) {
      edges.push_back({entries[k - 1].second, entries[k].second});
    }
  }
  return edges;
}

namespace {

class Namer {
 public:
  Namer(const TreeInput& in, LeadByteTest isLead) : in_(in), isLead_(isLead) {}

  Named Name() {
    Named named;
    named.start = Today();
    named.events = Resolve();
    // From today back to the start: who each name was at every moment.
    for (auto it = named.events.rbegin(); it != named.events.rend(); ++it) {
      Undo(&*it, &named.start);
    }
    named.items = std::move(items_);
    named.byListed = std::move(byListed_);
    named.branchEntry = std::move(branchEntry_);
    named.comesIn = std::move(comesIn_);
    return named;
  }

 private:
  std::string Fold(const std::string& path) const { return LowerSingleBytes(path, isLead_); }

  int Root(int item) { return GroupRoot(&items_, item); }

  int NewItem(bool folder, const std::string& listed) {
    items_.push_back({folder, listed, static_cast<int>(items_.size())});
    return static_cast<int>(items_.size()) - 1;
  }

  bool Inside(const std::string& path) const {
    return InsideProject(path, in_.vssProject, isLead_);
  }

  State Today() {
    State state;
    for (const std::string& dir : in_.dirs) {
      const int item = NewItem(true, dir);
      state.Put(Fold(dir), {dir, item, true});
      folderItem_[Fold(dir)] = item;
    }
    for (const std::string& file : in_.files) {
      const int item = NewItem(false, file);
      state.Put(Fold(file), {file, item, false});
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
    const std::vector<size_t> order = TrueOrder(nodes, ReportEdges(read, {}, isLead_));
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

  // The item a name stands for at this moment; a name no longer there is
  // an item deleted since.
  int At(State* state, const std::string& path, bool folder) {
    const Entry* at = state->Find(Fold(path));
    if (at != nullptr) return at->item;
    const int item = NewItem(folder, "");
    state->Put(Fold(path), {path, item, folder});
    return item;
  }

  // Where a report's project (today's path) stood at this moment: its
  // events name their items under the name it had then.
  std::string ProjectThen(const State& state, const std::string& project) const {
    const auto found = folderItem_.find(Fold(project));
    if (found == folderItem_.end()) return project;
    const std::set<std::string>& keys = state.KeysOf(found->second);
    return keys.empty() ? project : state.Find(*keys.begin())->path;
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
    const bool after = state.Find(Fold(r.path)) != nullptr;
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
        return state.Find(Fold(r.other)) != nullptr && MadeBefore(r, name);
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
        state->Erase(Fold(r->path));
        if (r->change == Change::kAdd) comesIn_.insert(r->item);
        break;
      case Change::kRecover: {
        r->item = At(state, r->path, folder);
        state->Erase(Fold(r->path));
        recovered_[Fold(r->path)] = r->item;
        break;
      }
      case Change::kDelete:
      case Change::kRemoveIfPresent: {
        const auto again = recovered_.find(Fold(r->path));
        if (again != recovered_.end()) {
          r->item = again->second;
          recovered_.erase(again);
          state->Put(Fold(r->path), {r->path, r->item, folder});
        } else if (r->kind != "purged") {
          r->item = At(state, r->path, folder);
        } else if (const Entry* at = state->Find(Fold(r->path))) {
          // A purge follows the item's delete: it is gone on both sides.
          r->item = at->item;
        }
        break;
      }
      case Change::kRename: {
        r->item = At(state, r->other, folder || r->kind == "moved");
        Rekey(state, r->other, r->path, isLead_);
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
        state->Erase(Fold(r->path));
        const Entry* source = state->Find(Fold(r->other));
        // A share from nothing the reports name stays a file of its own.
        if (source == nullptr) {
          r->other.clear();
          break;
        }
        items_[Root(r->item)].group = Root(source->item);
        break;
      }
      case Change::kShareIn:
        r->item = At(state, r->path, false);
        state->Erase(Fold(r->path));
        comesIn_.insert(r->item);
        break;
      case Change::kPin:
      case Change::kUnpin:
      case Change::kBranch: {
        // A path not there then (an unpin right after its delete) is one
        // the reports disagree on: it stays without an item, and is named.
        const Entry* at = state->Find(Fold(r->path));
        if (at == nullptr) break;
        r->item = at->item;
        if (r->change == Change::kBranch) items_[r->item].branchTime = r->event->time;
        break;
      }
      case Change::kUnknown:
      case Change::kUnreadable:
        break;
    }
  }

  const TreeInput& in_;
  LeadByteTest isLead_;
  std::vector<Item> items_;
  std::map<std::string, int> byListed_;
  std::map<std::string, int> folderItem_;           // a listed project by its path
  std::map<std::string, BranchEntry> branchEntry_;  // by the folded listed path
  std::map<std::string, int> recovered_;
  /// Where a report (folded) makes a name (folded) first.
  std::map<std::pair<std::string, std::string>, int32_t> madeAt_;
  std::set<int> comesIn_;  // files not yet added or shared in from outside the project
};

}  // namespace

Named NameItems(const TreeInput& in, LeadByteTest isLead) {
  return Namer(in, isLead).Name();
}

}  // namespace tessark::tree
