// TREE=history, the first pass: from today's listing back through the
// projects' events to the start, which item each name stood for at every
// moment. The steps forward (tree_plan) start from what it leaves: the
// items with their share groups and branches, each event read into the
// change it makes on one of them, and the tree before the first event.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plan/tree_plan.h"
#include "platform/platform.h"

namespace tessark::tree {

inline constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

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

struct Entry {
  std::string path;
  int item = -1;
  bool landed = true;  // a file is in the tree once its first version landed there
  int32_t holds = 0;   // a file: the version its path holds
};

/// The tree at one moment: each path's entry by its key, the path with
/// single-byte letters lowered; and beside them the keys each item stands
/// at, so that an item's paths are found without a walk of the tree. Keys
/// change only through Put and Erase, which keep the two in step; an
/// entry's item is never changed in place.
class State {
 public:
  using Entries = std::map<std::string, Entry>;

  const Entries& entries() const { return entries_; }
  Entry* Find(const std::string& key);
  const Entry* Find(const std::string& key) const;
  /// Sets the entry at `key`, replacing the one there.
  void Put(const std::string& key, Entry entry);
  void Erase(const std::string& key);
  /// The keys `item` stands at, in order.
  const std::set<std::string>& KeysOf(int item) const;
  /// The entries at or below `key`, in order: `key`, then those below
  /// `key` + "/", found by their range rather than a walk.
  std::vector<Entries::iterator> Below(const std::string& key);

 private:
  void Unindex(Entries::iterator it);

  Entries entries_;
  std::map<int, std::set<std::string>> keysOf_;  // item: the keys of entries_ that hold it
};

// An entry of a report that is no event's own: a file's check-in or label.
struct Place {
  std::string project;
  int32_t position = 0;
  size_t node = 0;
};

/// What the walk back leaves for the steps forward.
struct Named {
  /// Every file and project the reports name, listed today or deleted since.
  std::vector<Item> items;
  std::map<std::string, int> byListed;             ///< a listed file's item, by the folded path
  std::map<std::string, BranchEntry> branchEntry;  ///< by the folded listed path
  /// Files added or shared in from outside the project: in no tree before that.
  std::set<int> comesIn;
  State start;  ///< the tree before the first event
  /// The events in the true order, each read into the change it makes,
  /// with its item.
  std::vector<Resolved> events;
};

/// Walks `in`'s events back from today's listing. Its events' readings
/// point into `in`, which must outlive them.
Named NameItems(const TreeInput& in, LeadByteTest isLead);

/// True when `inner` is `outer` or lies below it (both folded).
bool AtOrBelow(const std::string& inner, const std::string& outer);

/// `name` in `project`.
std::string Child(const std::string& project, const std::string& name);

/// The share group `item` belongs to: its union-find root.
int GroupRoot(std::vector<Item>* items, int item);

/// True when `path` is `vssProject` or lies below it.
bool InsideProject(const std::string& path, const std::string& vssProject, LeadByteTest isLead);

/// Takes `path` and everything below it out of `state`.
std::vector<Entry> TakeBelow(State* state, const std::string& path, LeadByteTest isLead);

/// Moves `from` and everything below it to `to`.
void Rekey(State* state, const std::string& from, const std::string& to, LeadByteTest isLead);

/// The edges the reports give: inside each report, each entry after the
/// one before it, the events' own entries and `others` alike.
std::vector<std::pair<size_t, size_t>> ReportEdges(const std::vector<Resolved>& events,
                                                   const std::vector<Place>& others,
                                                   LeadByteTest isLead);

}  // namespace tessark::tree
