// Longer than most modules: the steps forward (the true order of events
// and check-ins, then each event's operations on the tree and each
// version's landings) share one picture of the tree as it goes and read
// each other's results; every rule is written once, next to the code that
// applies it, with the case that made it necessary. Who each name was at
// every moment comes from the walk back (tree_names).
#include "plan/tree_plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "base/report_text.h"
#include "plan/tree_names.h"
#include "plan/tree_order.h"

namespace tessark {

namespace tree {

namespace {

constexpr int kVersionRank = 1;
constexpr int kLabelRank = 4;  // where no report orders it: after all of its minute

// A planned version with its place in the true order.
struct Placed {
  int64_t seq = 0;
  bool own = false;  // a branched path's own check-in
};

class Planner {
 public:
  Planner(TreeInput input, LeadByteTest isLead) : in_(std::move(input)), isLead_(isLead) {}

  TreePlan Plan() {
    Named named = NameItems(in_, isLead_);
    items_ = std::move(named.items);
    byListed_ = std::move(named.byListed);
    branchEntry_ = std::move(named.branchEntry);
    comesIn_ = std::move(named.comesIn);
    const std::vector<Resolved>& events = named.events;
    ChooseSources();
    for (size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i].folder) members_[Root(static_cast<int>(i))].push_back(static_cast<int>(i));
    }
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
    Forward(std::move(named.start), events, versions, order);
    return std::move(plan_);
  }

 private:
  std::string Fold(const std::string& path) const { return LowerSingleBytes(path, isLead_); }

  int Root(int item) { return GroupRoot(&items_, item); }

  bool Inside(const std::string& path) const {
    return InsideProject(path, in_.vssProject, isLead_);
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
    for (const auto& e : ReportEdges(events, places, isLead_)) edges.push_back(e);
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
    // The paths of the members that follow it, in the tree's order.
    const std::vector<int> ownOnly{own};
    std::vector<std::string> keys;
    for (int member : placed.own ? ownOnly : members_[root]) {
      if (!placed.own && placed.seq >= items_[member].branchSeq) continue;
      const std::set<std::string>& of = state->KeysOf(member);
      keys.insert(keys.end(), of.begin(), of.end());
    }
    std::sort(keys.begin(), keys.end());
    bool held = false;
    for (const std::string& key : keys) {
      Entry& entry = *state->Find(key);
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

  // After a copy that brought back what a path held before (a recover, a
  // subproject come back): each file there takes the version its group
  // has now where check-ins through other paths changed it meanwhile.
  void CatchUp(const std::string& path, int64_t index, State* state, PlanStep* step) {
    for (const auto& it : state->Below(Fold(path))) {
      Entry& entry = it->second;
      if (items_[entry.item].folder) continue;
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
    Entry* at = state->Find(Fold(r.path));
    const bool present = at != nullptr;
    switch (r.change) {
      case Change::kMakeFolder:
        state->Put(Fold(r.path), {r.path, r.item, true});
        if (!Inside(r.path)) return false;
        op(TreeOperationKind::kMakeFolder, r.path);
        return true;
      case Change::kDelete:
      case Change::kRemoveIfPresent: {
        if (!present) return false;
        const bool landed = at->landed && Inside(r.path);
        deleted_[r.item] = {before, r.path, TakeBelow(state, r.path, isLead_)};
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
          const std::string key = Fold(entry.path);
          state->Put(key, std::move(entry));
        }
        if (!Inside(r.path)) return false;
        if (landed) op(TreeOperationKind::kCopy, r.path, gone.path, gone.before);
        CatchUp(r.path, index, state, step);
        return landed || !step->versions.empty();
      }
      case Change::kRename: {
        if (!present) return false;
        const bool landed = at->landed;
        const bool from = Inside(r.path), to = Inside(r.other);
        Rekey(state, r.path, r.other, isLead_);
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
        const Entry* source = r.other.empty() ? nullptr : state->Find(Fold(r.other));
        if (source == nullptr || !source->landed) {
          state->Put(Fold(r.path), {r.path, r.item, false});
          return false;
        }
        int64_t from = before;
        std::string fromPath = source->path;
        int32_t holds = source->holds;
        if (r.version > 0) {
          // "$/src;N shared": the share holds version N from the start,
          // copied from where that version landed.
          const int listed = source_[Root(r.item)];
          const auto at = landedAt_.find({Fold(items_[listed].listed), r.version});
          if (at != landedAt_.end()) std::tie(from, fromPath) = at->second;
          pinned_[r.item] = r.version;
          holds = r.version;
        }
        state->Put(Fold(r.path), {r.path, r.item, true, holds});
        if (!Inside(r.path)) return false;
        op(TreeOperationKind::kCopy, r.path, fromPath, from);
        return true;
      }
      case Change::kShareIn: {
        // Nothing to copy from: the file appears with the version it has
        // now (or the one the share holds), its later check-ins follow.
        state->Put(Fold(r.path), {r.path, r.item, false});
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
        if (!at->landed || version == 0 || !Inside(r.path)) return false;
        const auto landed = landedAt_.find({Fold(items_[listed].listed), version});
        at->holds = version;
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
      for (const auto& it : state->Below(Fold(r.other))) {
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
    for (const auto& [key, entry] : state.entries()) {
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
        state.Put(Fold(r.path), {r.path, r.item, false});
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
  std::map<std::string, BranchEntry> branchEntry_;  // by the folded listed path
  std::map<int, int> source_;  // group root: the item whose listed path gives the versions
  std::map<int, std::vector<int>> members_;  // group root: its files, in item order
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
  std::vector<int64_t> seq_;
  size_t labelsFrom_ = 0;           // the first label node
  std::vector<LabelPlace> labels_;  // each label node's name and moment
  std::set<int> comesIn_;           // files not yet added or shared in from outside the project
  std::map<int, int> comingIn_;     // group root: how many of comesIn_ it holds
  std::set<std::string> stray_;     // today's paths that versions landed at outside the tree
};

}  // namespace

}  // namespace tree

TreePlan PlanTree(TreeInput input, LeadByteTest isLead) {
  return tree::Planner(std::move(input), isLead).Plan();
}

}  // namespace tessark
