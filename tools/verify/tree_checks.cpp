// One file: every check of the tree shares TreeChecks' state (the listing, each
// file traced back through its copies, the counts); the log reading is tree_log.
#include "tree_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/report_text.h"
#include "plan/plan.h"
#include "subversion/svn_client.h"

namespace verify {

namespace {

using tessark::ProjectAction;
using tessark::ProjectEvent;

// Paths in the log are UTF-8: lowering ASCII letters alone is safe.
std::string Fold(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// For UTF-8 paths from the log. Only ASCII letters are folded, so "Ö" and "ö" remain different
// names.
bool SameName(const std::string& a, const std::string& b) {
  return Fold(a) == Fold(b);
}

// "%20" and the like of a URL, as the log's paths are not encoded.
std::string DecodeUrl(const std::string& url) {
  std::string out;
  for (size_t i = 0; i < url.size(); ++i) {
    // Both digits must be inside the string and hexadecimal, otherwise the percent sign is copied
    // as it stands: "a%20b" becomes "a b", while "100%" and "%4" stay unchanged.
    if (url[i] == '%' && i + 2 < url.size() &&
        std::isxdigit(static_cast<unsigned char>(url[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
      out += static_cast<char>(std::strtol(url.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += url[i];
    }
  }
  return out;
}

// The actions are a set of letters, so "DR" accepts a deleted or a replaced path. The result
// points into the entry and is valid only as long as the entry is.
const ChangedPath* FindChange(const TracedEntry& entry, const std::string& path,
                              const std::string& actions) {
  for (const ChangedPath& changed : entry.changed) {
    if (actions.find(changed.action) != std::string::npos && SameName(changed.path, path)) {
      return &changed;
    }
  }
  return nullptr;
}

// A move shows up in two projects' reports. Only the half with the new parent is checked; the
// kMovedFrom half is used in CheckEvents to find that parent.
bool IsChecked(ProjectAction action) {
  switch (action) {
    case ProjectAction::kDeleted:
    case ProjectAction::kRecovered:
    case ProjectAction::kRenamed:
    case ProjectAction::kShared:
    case ProjectAction::kSharedPinned:
    case ProjectAction::kPinned:
    case ProjectAction::kMovedTo:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Counts the line as a difference. Where SourceSafe cannot be read, the line goes straight to
// print and sets unreadable_ instead, so that a failed read is not taken for a wrong migration.
void TreeChecks::Problem(const std::string& line) {
  clients_.print(line);
  ++problems_;
}

// Text that cannot be converted is returned unchanged, so the callers still have something to
// compare and print.
std::string TreeChecks::Utf8(const std::string& text) const {
  std::string utf8;
  return clients_.platform->ToUtf8(text, &utf8) ? utf8 : text;
}

std::string TreeChecks::RelativeUtf8(const std::string& projectPath) const {
  return Utf8(tessark::RelativePath(projectPath, vssProject_));
}

// The one added to the length skips the slash: with root_ "/trunk/P", "/trunk/P/src/a.c" gives
// "src/a.c". A path that is not below root_ gives an empty string, which UrlOf and CheckEvents
// read as the project's own folder.
std::string TreeChecks::RelativeOf(const std::string& fromRoot) const {
  return PathBelow(fromRoot, root_) ? fromRoot.substr(root_.size() + 1) : std::string();
}

std::string TreeChecks::UrlOf(const std::string& fromRoot) const {
  const std::string relative = RelativeOf(fromRoot);
  if (relative.empty()) return projectUrl_;
  std::string native;
  // The log's paths are UTF-8, but UrlPathPart is given the platform's encoding where the path can
  // be converted, and the UTF-8 text otherwise.
  return projectUrl_ + "/" +
         tessark::UrlPathPart(clients_.platform->FromUtf8(relative, &native) ? native : relative);
}

// The key for comparing names from SourceSafe, which are in the platform's encoding; Fold and
// SameName are for UTF-8. The lead-byte test is needed because the second byte of a double-byte
// character can look like an ASCII letter.
std::string TreeChecks::Native(const std::string& text) const {
  return tessark::LowerSingleBytes(text, clients_.platform->LeadByte());
}

bool TreeChecks::IsVssProject(const std::string& dir) const {
  std::string path = dir;
  while (path.size() > 2 && path.back() == '/') path.pop_back();
  // stem_ writes the root project as "$", while a listed folder keeps "$/", so the root is put
  // back into that form before the two are compared.
  return Native(path) == Native(stem_ == "$" ? "$/" : stem_);
}

bool TreeChecks::ListedNow(const std::string& projectPath) const {
  return listedFolded_.count(Native(projectPath)) != 0;
}

// Must run before the other checks, which use the stem, the root path, the listing and the
// projects filled in here. False means that Subversion did not answer for the project at all;
// trouble with a single folder only leaves that folder out.
bool TreeChecks::Begin(const std::vector<std::string>& dirs,
                       const std::vector<std::string>& files) {
  // Trailing slashes go, so "$/P/" becomes "$/P". The root project ends up as "$", the value that
  // CheckEvents and IsVssProject test for.
  stem_ = vssProject_;
  while (stem_.size() > 2 && stem_.back() == '/') stem_.pop_back();
  if (stem_ == "$/") stem_ = "$";
  dirs_ = dirs;
  files_ = files;
  // Folders and files share one folded set for lookups by name; dirs_ and files_ keep the spelling
  // for the comparison with the newest revision.
  for (const std::string& path : dirs) listedFolded_.insert(Native(path));
  for (const std::string& path : files) listedFolded_.insert(Native(path));
  std::string info;
  if (!clients_.svn("info --xml", tessark::PegSafe(projectUrl_), &info)) {
    Problem("cannot read " + projectUrl_ + " from Subversion");
    return false;
  }
  // The log writes paths from the repository's root and without encoding. Cutting the repository's
  // URL off the project's and decoding the rest gives that form: a rest of "/trunk/My%20P" becomes
  // "/trunk/My P". For a project at the repository's root nothing is left, and root_ is empty.
  const std::string url = XmlElement(info, "url"), repository = XmlElement(info, "root");
  root_ =
      DecodeUrl(url.compare(0, repository.size(), repository) == 0 ? url.substr(repository.size())
                                                                   : std::string());
  while (!root_.empty() && root_.back() == '/') root_.pop_back();

  for (const std::string& dir : dirs) {
    Project project;
    project.path = dir;
    std::string report;
    if (!clients_.projectReport(dir, &report)) {
      // The folder is not added to projects_, so its events go unchecked; the flag keeps that from
      // passing as a clean result.
      unreadable_ = true;
      continue;
    }
    project.history = tessark::ParseProjectHistory(report, clients_.platform->LeadByte());
    if (project.history.damaged) {
      clients_.print(dir + ": its SourceSafe project report holds a NUL byte");
      unreadable_ = true;
      continue;
    }
    const std::string relative = RelativeUtf8(dir);
    const std::string fromRoot = root_ + (IsVssProject(dir) ? "" : "/" + relative);
    std::string logXml;
    // A listed folder missing from Subversion: the newest revision's check names it.
    if (!clients_.svn("log -v --xml", tessark::PegSafe(UrlOf(fromRoot)), &logXml)) continue;
    project.log = TracedLog(logXml, fromRoot);
    // What stays pinned to this day: a pin not undone by an unpin, a branch,
    // a delete or a rename of its name.
    std::map<std::string, int> pins;
    // The events run from old to new, so the last one about a name decides: pinned at 3, then at
    // 5, gives 5, and a later unpin removes the entry.
    for (const ProjectEvent& event : project.history.events) {
      const std::string key = Native(event.name);
      if (event.action == ProjectAction::kSharedPinned || event.action == ProjectAction::kPinned) {
        pins[key] = event.version;
      } else if (event.action == ProjectAction::kUnpinned ||
                 event.action == ProjectAction::kBranched ||
                 event.action == ProjectAction::kDeleted ||
                 event.action == ProjectAction::kRenamed) {
        pins.erase(key);
      }
    }
    // The name was folded when it became a key, so only the folder is folded here. Together they
    // must equal the folded full path that PinnedToday looks up.
    for (const auto& [name, version] : pins) pinnedToday_[Native(dir + "/") + name] = version;
    projects_.push_back(std::move(project));
  }
  return true;
}

int TreeChecks::PinnedToday(const std::string& file) const {
  // Zero stands for a file that is not pinned today.
  const auto found = pinnedToday_.find(Native(file));
  return found == pinnedToday_.end() ? 0 : found->second;
}

// Entries and, if asked for, paths are filled in step, one for each traced revision. The paths may
// be null, the entries may not.
std::map<int, Carried> TreeChecks::ListedHistory(const std::string& file, const std::string& logXml,
                                                 std::vector<LogEntry>* entries,
                                                 std::vector<std::string>* paths) {
  std::map<int, Carried> carried;
  for (const TracedEntry& traced : TracedLog(logXml, root_ + "/" + RelativeUtf8(file))) {
    if (paths != nullptr) paths->push_back(UrlOf(traced.nodePath));
    int version;
    // The message names the file as it was called at that revision, so the traced path is used and
    // not today's.
    if (TreeVersionNamed(traced, RelativeOf(traced.nodePath), &version)) {
      // The log runs from new to old and emplace keeps what is there, so a version named by
      // several revisions stays with the newest of them.
      carried.emplace(version, Carried{traced.entry.revision, UrlOf(traced.nodePath)});
    }
    entries->push_back(traced.entry);
  }
  return carried;
}

// Needs the state that Begin set up. CheckEvents gets references into projects_ itself, which its
// search for the other half of a move depends on.
void TreeChecks::Finish() {
  CheckNewest();
  for (const Project& project : projects_) CheckEvents(project);
}

void TreeChecks::CheckNewest() {
  std::string listXml;
  if (!clients_.svn("list -R --xml", tessark::PegSafe(projectUrl_), &listXml)) {
    Problem("cannot list the newest revision of " + projectUrl_);
    return;
  }
  std::set<std::string> inSubversion;
  size_t at = 0;
  while ((at = listXml.find("<entry", at)) != std::string::npos) {
    const size_t end = listXml.find("</entry>", at);
    // An entry without its end means the listing was cut short; the search stops, and what is
    // missing is reported by the comparison below.
    if (end == std::string::npos) break;
    const std::string entry = listXml.substr(at, end - at);
    at = end;
    // Only the opening tag is searched, so text further inside the entry cannot be taken for the
    // attribute.
    const std::string kind = XmlAttribute(entry.substr(0, entry.find('>')), "kind");
    // Folders get a trailing slash on both sides, so a file that stands where a folder should be
    // shows up as two differences.
    inSubversion.insert(XmlElement(entry, "name") + (kind == "dir" ? "/" : ""));
  }
  std::set<std::string> listed;
  for (const std::string& dir : dirs_) {
    // The project's own folder is left out because Subversion's list does not name the folder it
    // was asked about.
    if (!IsVssProject(dir)) listed.insert(RelativeUtf8(dir) + "/");
  }
  for (const std::string& file : files_) listed.insert(RelativeUtf8(file));
  // The two sets are compared in both directions and with exact case, unlike the checks of events:
  // "A.txt" listed against "a.txt" in Subversion gives two lines.
  for (const std::string& path : listed) {
    if (inSubversion.count(path) == 0) {
      Problem(path + ": in the SourceSafe listing, not in the newest revision of " + projectUrl_);
    }
  }
  for (const std::string& path : inSubversion) {
    if (listed.count(path) == 0) {
      Problem(path + ": in the newest revision of " + projectUrl_ +
              ", not in the SourceSafe listing");
    }
  }
}

const ProjectEvent& TreeChecks::CarriedReading(const ProjectEvent& first,
                                               const TracedEntry& carrying,
                                               const std::string& base) const {
  // Tests whether the revision's changed paths show what a reading says, for example a rename
  // whose new path was added as a copy of the old one. Kinds that are not handled here count as
  // not carried out.
  auto carriedOut = [&](const ProjectEvent& e) {
    const std::string item = base + "/" + Utf8(e.name);
    switch (e.action) {
      case ProjectAction::kRenamed: {
        const ChangedPath* copy = FindChange(carrying, base + "/" + Utf8(e.newName), "AR");
        return copy != nullptr && SameName(copy->copyFromPath, item);
      }
      case ProjectAction::kDeleted:
        return FindChange(carrying, item, "DR") != nullptr;
      case ProjectAction::kAdded:
      case ProjectAction::kRecovered:
        return FindChange(carrying, item, "AR") != nullptr;
      default:
        return false;
    }
  };
  // The first reading is also the answer when none fits, so the problem is then reported in its
  // terms. The reference returned points into the event passed in.
  if (first.otherReadings.empty() || carriedOut(first)) return first;
  for (const ProjectEvent& other : first.otherReadings) {
    if (carriedOut(other)) return other;
  }
  return first;
}

void TreeChecks::CheckEvents(const Project& project) {
  const std::string vssUtf8 = Utf8(stem_ == "$" ? "$/" : stem_);
  // A revision carries each of its lines once: the same line twice (a file
  // deleted, recovered and deleted again) is two revisions.
  std::set<std::pair<long, std::string>> taken;
  const std::vector<ProjectEvent>& events = project.history.events;
  // The item the name `name` stands for after entry `at` is purged or
  // destroyed later, before the name comes back: the client can no longer
  // read it.
  auto purgedLater = [&](size_t at, const std::string& name) {
    // The nearest later event about the name decides. After a delete, a purge gives true; if the
    // name is added again first, a later purge concerns the new item and the answer is false.
    for (size_t i = at + 1; i < events.size(); ++i) {
      const ProjectEvent& e = events[i];
      if (Native(e.name) != Native(name)) continue;
      if (e.action == ProjectAction::kPurged || e.action == ProjectAction::kDestroyed) return true;
      if (e.action == ProjectAction::kAdded || e.action == ProjectAction::kRecovered ||
          e.action == ProjectAction::kRenamed) {
        return false;
      }
    }
    return false;
  };
  for (size_t i = 0; i < events.size(); ++i) {
    const ProjectEvent& first = events[i];
    if (!IsChecked(first.action)) continue;
    std::string movedTo;  // a move's new parent, from the other half of the pair
    if (first.action == ProjectAction::kMovedTo) {
      // The halves of a move are matched by name, date and time in another project's report. The
      // projects are told apart by address, so the one passed in must be an element of projects_.
      for (const Project& other : projects_) {
        for (const ProjectEvent& from : other.history.events) {
          if (from.action == ProjectAction::kMovedFrom && Native(from.name) == Native(first.name) &&
              from.date == first.date && from.time == first.time && &other != &project) {
            movedTo = other.path;
          }
        }
      }
      // Without the other half the new parent is unknown, because it lies outside the projects
      // read, and the move is not checked.
      if (movedTo.empty()) continue;
    }
    const bool shared =
        first.action == ProjectAction::kShared || first.action == ProjectAction::kSharedPinned;
    if (shared && stem_ != "$" && !PathBelow(Native(first.path), Native(stem_))) {
      continue;  // from outside the project: as if added
    }
    // A delete or rename of an item the same report purges later is of one
    // the client can no longer read: it has no revisions.
    if ((first.action == ProjectAction::kDeleted && purgedLater(i, first.name)) ||
        (first.action == ProjectAction::kRenamed && purgedLater(i, first.newName))) {
      continue;
    }
    // This one is UTF-8, to be compared with log messages; the next keeps the report's encoding
    // and begins the lines printed for this event.
    const std::string actionLine = Utf8(first.actionLine);
    const std::string line = project.path + ": " + first.actionLine;
    // The oldest revision not taken whose message carries the event's line,
    // under the project's path of that moment.
    const TracedEntry* carrying = nullptr;
    std::string base;  // the project's path then, from the root
    std::string wanted;
    // Walks the log backwards, from the oldest revision. The wanted line is built anew for each
    // revision because the folder may have had another name then: with stem_ "$/P", a folder at
    // "src" gives "$/P/src: " and the action line.
    for (auto it = project.log.rbegin(); it != project.log.rend() && carrying == nullptr; ++it) {
      const std::string relative = RelativeOf(it->nodePath);
      wanted = (relative.empty() ? vssUtf8
                : stem_ == "$"   ? "$/" + relative
                                 : vssUtf8 + "/" + relative) +
               ": " + actionLine;
      if (taken.count({it->entry.revision, wanted}) != 0) continue;
      for (const std::string& message : MessageLines(it->entry.message)) {
        // The line may also follow other text in the message. The space before it is required, so
        // that the end of a longer word or path does not match.
        const bool ends =
            message.size() > wanted.size() &&
            message.compare(message.size() - wanted.size(), wanted.size(), wanted) == 0 &&
            message[message.size() - wanted.size() - 1] == ' ';
        if (message == wanted || ends) {
          carrying = &*it;
          base = it->nodePath;
          break;
        }
      }
    }
    std::string resultName = first.action == ProjectAction::kRenamed ? first.newName : first.name;
    // Where the item would be today: under the new parent after a move, and under the new name
    // after a rename.
    const std::string today = (movedTo.empty() ? project.path : movedTo) + "/" + resultName;
    if (carrying == nullptr) {
      // An item gone since may be one the client cannot read, which has no revisions.
      if (ListedNow(today)) Problem(line + ": no revision carries it");
      continue;
    }
    // Names may hold the report's words: the reading of the line that the
    // revision carries out.
    const ProjectEvent& event = CarriedReading(first, *carrying, base);
    const long revision = carrying->entry.revision;
    const std::string at = " in revision " + std::to_string(revision);
    const std::string item = base + "/" + Utf8(event.name);
    switch (event.action) {
      case ProjectAction::kDeleted:
        if (FindChange(*carrying, item, "DR") == nullptr) {
          Problem(line + ": " + RelativeOf(item) + " is not deleted" + at);
        }
        break;
      case ProjectAction::kRecovered: {
        // Only the last part of the source path is compared, since the folder may have been
        // renamed since the delete. A plain add has no source path and does not match, so a
        // recovered item without its history is reported. The source must also be older than this
        // revision.
        const ChangedPath* copy = FindChange(*carrying, item, "AR");
        // From the same name, under the parent's name of the delete.
        if (copy == nullptr ||
            !SameName(copy->copyFromPath.substr(copy->copyFromPath.rfind('/') + 1),
                      item.substr(item.rfind('/') + 1)) ||
            copy->copyFromRevision >= revision) {
          Problem(line + ": " + RelativeOf(item) + " is not copied back from before its delete" +
                  at);
        }
        break;
      }
      case ProjectAction::kRenamed: {
        const std::string renamed = base + "/" + Utf8(event.newName);
        // Both halves are required, the new path as a copy of the old and the old path deleted.
        // For a rename that changes only case, the two paths are equal to SameName, and the action
        // letters tell them apart.
        const ChangedPath* copy = FindChange(*carrying, renamed, "AR");
        if (copy == nullptr || !SameName(copy->copyFromPath, item) ||
            FindChange(*carrying, item, "D") == nullptr) {
          Problem(line + ": " + RelativeOf(renamed) + " is not a copy of " + RelativeOf(item) +
                  " with history" + at);
        }
        break;
      }
      case ProjectAction::kMovedTo: {
        // The new parent's path at that revision is not worked out. A copy of the item under any
        // folder will do if its last part is the item's name, together with the delete of the old
        // path.
        bool copied = false;
        for (const ChangedPath& changed : carrying->changed) {
          const std::string last = changed.path.substr(changed.path.rfind('/') + 1);
          copied =
              copied || ((changed.action == 'A' || changed.action == 'R') &&
                         SameName(changed.copyFromPath, item) && SameName(last, Utf8(event.name)));
        }
        if (!copied || FindChange(*carrying, item, "D") == nullptr) {
          Problem(line + ": " + RelativeOf(item) + " is not moved with history" + at);
        }
        break;
      }
      case ProjectAction::kShared:
      case ProjectAction::kSharedPinned:
      case ProjectAction::kPinned: {
        // A pin is expected as a copy as well as a share, so a path that was merely modified to
        // the pinned text is reported.
        const ChangedPath* copy = FindChange(*carrying, item, "AR");
        if (copy == nullptr || copy->copyFromPath.empty()) {
          Problem(line + ": " + RelativeOf(item) + " is not a copy with history" + at);
          break;
        }
        if (event.action != ProjectAction::kShared) CheckPin(project, i, *carrying, item, line);
        break;
      }
      default:
        break;
    }
    // The revision is used up for this line whether or not a problem was found, so the next event
    // with the same line looks for a later revision.
    taken.insert({revision, wanted});
  }
}

// Checks a pin in two steps: the path holds the pinned version's bytes in the carrying revision,
// and no later revision modifies it while the pin lasts.
void TreeChecks::CheckPin(const Project& project, size_t index, const TracedEntry& carrying,
                          const std::string& fromRoot, const std::string& line) {
  const ProjectEvent& event = project.history.events[index];
  // The client reads the file by today's name only.
  const std::string file = project.path + "/" + event.name;
  if (!ListedNow(file)) return;
  const long revision = carrying.entry.revision;
  const std::string at = " in revision " + std::to_string(revision);
  std::string source, target;
  if (!clients_.get(file, event.version, &source)) {
    clients_.print(file + " version " + std::to_string(event.version) +
                   ": cannot be read from SourceSafe");
    unreadable_ = true;
    return;
  }
  // The revision after the "@" makes Subversion look up the path as it was then, which matters if
  // it has since been moved or deleted. A failed read and different bytes give the same line.
  if (!clients_.svn("cat", UrlOf(fromRoot) + "@" + std::to_string(revision), &target) ||
      source != target) {
    Problem(line + ": " + RelativeOf(fromRoot) + " does not hold version " +
            std::to_string(event.version) + at);
    return;
  }
  // A branch ends the pin without a revision: the path takes its own check-ins from then on.
  for (size_t later = index + 1; later < project.history.events.size(); ++later) {
    // The branch has no revision that would show where the pin ended, so a later branch of this
    // name ends the check for changes altogether.
    const ProjectEvent& next = project.history.events[later];
    if (next.action == ProjectAction::kBranched && Native(next.name) == Native(event.name)) {
      return;
    }
  }
  // Until the path is replaced (unpinned), moved or deleted, nothing changes it.
  for (auto it = project.log.rbegin(); it != project.log.rend(); ++it) {
    // From the oldest revision on, skipping everything up to the pin's own, whose copy is not a
    // change to the pinned file.
    if (it->entry.revision <= revision) continue;
    for (const ChangedPath& changed : it->changed) {
      if (!(SameName(changed.path, fromRoot) || PathBelow(Fold(fromRoot), Fold(changed.path))))
        continue;
      // The first later change to the path or to a folder above it decides. With a pin in revision
      // 8, a modification in 10 is reported; if the path is replaced in 9, the pin is over and 10
      // is not reached. A change to a folder above also ends the check.
      if (changed.action != 'M' || !SameName(changed.path, fromRoot)) return;
      Problem(line + ": " + RelativeOf(fromRoot) + " changes in revision " +
              std::to_string(it->entry.revision) + " while it is pinned to version " +
              std::to_string(event.version));
      return;
    }
  }
}

}  // namespace verify
