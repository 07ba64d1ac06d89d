/*
 * Loads the whole stored project tree into one vector of nodes that name each other by index,
 * takes back the project events later than the asked moment, and lists what then hangs below the
 * requested project. BuildTreeAt runs the steps in a fixed order: Load, the search for the target
 * under today's names, Undo for each later event, Collect. The target's index stays good while
 * Undo changes names and parents around it. File versions are not undone but worked out in Collect
 * from each file's own record.
 */
#include "tree.h"

#include <algorithm>
#include <map>

#include "names.h"
#include "text.h"

namespace {

struct Node {
  bool project = false;
  bool deleted = false;
  // Fixed at load, unlike `deleted`, which Undo winds back to the asked moment.
  bool deletedNow = false;
  std::string name;
  int parent = -1;
  std::map<std::string, int> children;  // by name, letter case folded
  std::string folder;
  FileRecord record;
  int pin = 0;
  std::vector<ProjectEvent> events;
};

struct State {
  std::vector<Node> nodes;
};

// Appends the children of node `index` and recurses into subprojects. Nodes are reached by index
// each time because push_back may move the vector, which would break a reference held across it.
// The first unreadable record fails the whole load.
bool Load(State* state, int index, std::string* err) {
  std::string folder = state->nodes[static_cast<size_t>(index)].folder;
  ProjectContents contents;
  ProjectRecord record;
  if (!ReadProjectContents(folder, &contents, err) || !ReadProjectRecord(folder, &record, err))
    return false;
  state->nodes[static_cast<size_t>(index)].events = record.events;
  for (const ContentsItem& item : contents.items) {
    Node child;
    child.project = item.project;
    child.deleted = item.deleted;
    child.deletedNow = item.deleted || state->nodes[static_cast<size_t>(index)].deletedNow;
    child.name = item.name;
    child.parent = index;
    child.folder = folder + (item.project ? "/p-" : "/f-") + StoredFolderName(item.name);
    if (!item.project) {
      if (!ReadFileRecord(child.folder, &child.record, err)) return false;
      child.pin = child.record.pinned;
    }
    int childIndex = static_cast<int>(state->nodes.size());
    state->nodes.push_back(child);
    state->nodes[static_cast<size_t>(index)].children[FoldCase(item.name)] = childIndex;
    if (item.project && !Load(state, childIndex, err)) return false;
  }
  return true;
}

std::string Bare(const std::string& shown) {
  return !shown.empty() && shown[0] == '$' ? shown.substr(1) : shown;
}

// Looks among the children as they stand at this stage of the undoing, deleted ones included; -1
// when the name is not there.
int Child(const State& state, int node, const std::string& shown) {
  const auto& children = state.nodes[static_cast<size_t>(node)].children;
  auto found = children.find(FoldCase(Bare(shown)));
  return found == children.end() ? -1 : found->second;
}

// Erases by the child's current name, so it must run before a rename changes that name. The node
// stays in the vector with parent -1.
void Detach(State* state, int node, int child) {
  state->nodes[static_cast<size_t>(node)].children.erase(
      FoldCase(state->nodes[static_cast<size_t>(child)].name));
  state->nodes[static_cast<size_t>(child)].parent = -1;
}

void Attach(State* state, int node, int child) {
  state->nodes[static_cast<size_t>(node)]
      .children[FoldCase(state->nodes[static_cast<size_t>(child)].name)] = child;
  state->nodes[static_cast<size_t>(child)].parent = node;
}

struct Done {
  int node;
  size_t event;
};

// Takes back one event. The item is looked up by the name it had just after the event, which holds
// only while all newer events are undone already. An item that is not found leaves the state as it
// is.
void Undo(State* state, const Done& done) {
  const ProjectEvent& event = state->nodes[static_cast<size_t>(done.node)].events[done.event];
  // After a rename of A to B the item hangs under B, so B is looked up and A is given back.
  int child = Child(*state, done.node,
                    event.action == ProjectAction::kRenamed ? event.newName : event.item);
  Node* item = child < 0 ? nullptr : &state->nodes[static_cast<size_t>(child)];
  switch (event.action) {
    case ProjectAction::kAdded:
    case ProjectAction::kShared:
      // Cutting the link also takes everything below the item out of the listing.
      if (item) Detach(state, done.node, child);
      break;
    case ProjectAction::kDeleted:
    case ProjectAction::kRecovered:
      // Undoing a deletion clears the flag, undoing a recovery sets it again.
      if (item) item->deleted = event.action == ProjectAction::kRecovered;
      break;
    case ProjectAction::kRenamed:
      if (item) {
        Detach(state, done.node, child);
        state->nodes[static_cast<size_t>(child)].name = Bare(event.item);
        Attach(state, done.node, child);
      }
      break;
    case ProjectAction::kMovedFrom:
      // The old parent holds the other half of the move: same name, same minute,
      // and numbered right before it (a subproject may move away and back in a minute).
      for (size_t other = 0; item && other < state->nodes.size(); ++other) {
        for (const ProjectEvent& to : state->nodes[other].events) {
          // The numbers must be adjacent when both are known: a move away numbered 7 pairs with an
          // arrival numbered 8. If either is 0, name and minute decide alone.
          if (to.action != ProjectAction::kMovedTo || !EqualsIgnoringCase(to.item, event.item) ||
              FormatIsoDateTime(to.date) != FormatIsoDateTime(event.date) ||
              (to.sequence > 0 && event.sequence > 0 && to.sequence + 1 != event.sequence))
            continue;
          Detach(state, done.node, child);
          Attach(state, static_cast<int>(other), child);
          return;
        }
      }
      break;
    case ProjectAction::kPinned:
      // Each of the two events keeps the pin that held before it in a different field.
      if (item) item->pin = event.previousPin;
      break;
    case ProjectAction::kUnpinned:
      if (item) item->pin = event.pin;
      break;
    // kMovedTo ends here too: its move is taken back from the kMovedFrom half, and doing it twice
    // would be wrong.
    default:
      break;
  }
}

void Collect(const State& state, int node, const std::string& prefix, const Moment& at,
             const std::string& label, std::vector<TreeItem>* items) {
  for (const auto& entry : state.nodes[static_cast<size_t>(node)].children) {
    const Node& child = state.nodes[static_cast<size_t>(entry.second)];
    // Skips the whole subtree of a deleted project, so its children need no flag of their own.
    if (child.deleted) continue;
    TreeItem item;
    item.path = prefix + child.name;
    item.project = child.project;
    item.deletedNow = child.deletedNow;
    if (child.project) {
      items->push_back(item);
      Collect(state, entry.second, item.path + "/", at, label, items);
      continue;
    }
    item.version = child.pin > 0 ? child.pin : VersionAt(child.record, at);
    int labelled = label.empty() ? 0 : LabelledVersion(child.record, label);
    // The label wins over the pin, and the pin over the moment: with version 7 at the moment, a
    // pin at 3 and the label on 5, the file holds 5.
    if (labelled > 0) item.version = labelled;
    const HistoryEntry* stored = StoredVersionOf(child.record, item.version);
    // Also drops a file that had no version yet at the moment, unless its record stores an entry
    // for version 0.
    if (!stored) continue;
    item.folder = child.folder;
    item.versionDate = stored->date;
    items->push_back(item);
  }
}

}  // namespace

int LabelledVersion(const FileRecord& record, const std::string& label) {
  for (const HistoryEntry& entry : record.entries) {
    if (entry.kind == EntryKind::kRemoved || !EqualsIgnoringCase(entry.label, label)) continue;
    if (entry.kind == EntryKind::kVersion || entry.version > 0) return entry.version;
    // A label block labels the check-in before it.
    int before = 0;
    // With entries version 1, version 2, label block, version 3, the block gives 2. A block before
    // any check-in gives 0, which the caller reads as no label.
    for (const HistoryEntry& earlier : record.entries) {
      if (&earlier == &entry) break;
      if (earlier.kind == EntryKind::kVersion) before = earlier.version;
    }
    return before;
  }
  return 0;
}

int VersionAt(const FileRecord& record, const Moment& at) {
  int version = 0;
  // As the report places a label: after the entries before the first one
  // made later, so a clock that went back ends the versions it covers.
  for (const HistoryEntry& entry : record.entries) {
    if (entry.kind == EntryKind::kRemoved) continue;
    // An entry made exactly at `at` still counts. With version 1 at 10:00, 2 at 12:00 and 3 at
    // 11:00, asking for 11:30 stops at 2 and gives 1, although 3 bears an earlier time.
    if (at < MadeAt(entry)) break;
    if (entry.kind == EntryKind::kVersion) version = entry.version;
  }
  return version;
}

bool BuildTreeAt(const Database& db, const std::vector<std::string>& parts, const Moment& at,
                 const std::string& label, std::vector<TreeItem>* items, std::string* err) {
  items->clear();
  State state;
  // The root is node 0, which the walk up from the target relies on as its end.
  state.nodes.push_back(Node());
  state.nodes[0].project = true;
  state.nodes[0].folder = db.projectsDir;
  if (!Load(&state, 0, err)) return false;
  int target = 0;
  for (const std::string& part : parts) {
    // Deleted projects are found as well, since they may have existed at the moment; a file or an
    // unknown name is an error.
    target = Child(state, target, part);
    if (target < 0 || !state.nodes[static_cast<size_t>(target)].project) {
      *err = JoinProjectPath(parts) + " is not an existing project";
      return false;
    }
  }
  std::vector<Done> later;
  auto made = [&](const Done& done) {
    return MadeAt(state.nodes[static_cast<size_t>(done.node)].events[done.event]);
  };
  for (size_t node = 0; node < state.nodes.size(); ++node)
    for (size_t event = 0; event < state.nodes[node].events.size(); ++event)
      if (at < MadeAt(state.nodes[node].events[event]))
        later.push_back({static_cast<int>(node), event});
  // Undone newest first; entries of one minute without sequences (older
  // records) count in project order, the later entries of a project first.
  std::sort(later.begin(), later.end(), [&](const Done& a, const Done& b) {
    Moment ma = made(a), mb = made(b);
    // Equal moments fall through to the indexes, which keeps the order strict, as std::sort
    // requires.
    if (ma < mb || mb < ma) return mb < ma;
    return a.node != b.node ? a.node > b.node : a.event > b.event;
  });
  for (const Done& done : later) Undo(&state, done);
  // The project must hang from the root then, nothing above it deleted.
  for (int node = target; node != 0; node = state.nodes[static_cast<size_t>(node)].parent)
    if (node < 0 || state.nodes[static_cast<size_t>(node)].deleted) return true;
  Collect(state, target, "", at, label, items);
  // The walk goes by folded names level by level, which is not path order: it yields "a", "a/b",
  // "a.txt", while sorted "a.txt" comes before "a/b" because "." is less than "/".
  std::sort(items->begin(), items->end(),
            [](const TreeItem& a, const TreeItem& b) { return a.path < b.path; });
  return true;
}
