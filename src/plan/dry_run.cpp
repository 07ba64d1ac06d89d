/*
 * Rehearses a migration and prints what it would do: it reads the files' histories, builds the
 * plan a run or a sync would follow, and reports counts, dates, users, tags and an estimate of the
 * client time. BeginDryRun comes first, as it sets the environment; DryRun then does the work.
 * Gather condenses the histories into one HistoryFacts, CountRevisions adds to it from the plan,
 * and the print functions and the authors template read it afterwards. When no plan could be made,
 * the report falls back on the histories alone.
 */
#include "plan/dry_run.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/authors.h"
#include "base/report_text.h"
#include "plan/planning.h"
#include "plan/tag_plan.h"

namespace tessark {

namespace {

// Labels end at this column, so that every value starts in the same one.
constexpr int kLabelWidth = 30;

// The label is padded to the width but not cut, so a label longer than kLabelWidth would push its
// value out of the column.
void Fact(Platform& platform, const char* label, const std::string& value) {
  Print(platform, "%-*s %s\n", kLabelWidth, label, value.c_str());
}

void Fact(Platform& platform, const char* label, size_t value) {
  Fact(platform, label, std::to_string(value));
}

std::string Versions(size_t count) {
  return std::to_string(count) + (count == 1 ? " version" : " versions");
}

std::string DateText(const CivilTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute);
  return text;
}

// Compares from the year down to the minute, and the first difference decides: 2010-02-24 09:05 is
// earlier than 2010-02-24 09:30 by the minute alone. Equal times are not earlier, so Gather keeps
// the one it already has.
bool Earlier(const CivilTime& a, const CivilTime& b) {
  const int left[] = {a.year, a.month, a.day, a.hour, a.minute};
  const int right[] = {b.year, b.month, b.day, b.hour, b.minute};
  return std::lexicographical_compare(left, left + 5, right, right + 5);
}

std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = LowerAscii(c);
  return folded;
}

// A project is listed twice, as its parent's subproject and as its own
// block's header with a "/" after it.
size_t CountFolders(const ProjectDirs& dirs) {
  std::set<std::string> folders;
  // Copied so that its trailing slashes can be cut. The size test leaves the root "$/" whole,
  // while "$/app" and "$/app/" both become "$/app" and count once in the set.
  for (std::string dir : dirs) {
    while (dir.size() > 2 && dir.back() == '/') dir.pop_back();
    folders.insert(std::move(dir));
  }
  return folders.size();
}

struct User {
  std::string name;  ///< as the first of its versions (or revisions) writes it
  size_t versions = 0;
  size_t events = 0;  ///< revisions of the tree's events
  size_t labels = 0;  ///< tag revisions
};

std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What a user did: "12 versions", and the events and labels when any.
std::string Deeds(const User& user) {
  std::string text = Versions(user.versions);
  if (user.events > 0) text += ", " + Counted(user.events, "event", "events");
  if (user.labels > 0) text += ", " + Counted(user.labels, "label", "labels");
  return text;
}

// What the histories say, as the report shows it.
struct HistoryFacts {
  size_t versions = 0;
  size_t filesWithout = 0;
  bool datesRead = false;  ///< the date fields fit an order
  std::string unfitDate;
  bool anyDate = false;
  CivilTime first, last;
  std::vector<std::string> unreadable;  ///< "<path> version N"
  std::map<std::string, User> users;    ///< by the name with ASCII letters lowered
};

// One pass over all versions. An unreadable version is listed but counts for no user; a readable
// one counts even when the dates fit no order, and then only the first and last check-in stay
// unset.
HistoryFacts Gather(Run& run, const std::vector<ListedHistory>& files) {
  HistoryFacts facts;
  const DateOrderGuess order = ProjectDateOrder(run, files);
  facts.datesRead = order.fits;
  facts.unfitDate = order.unfit;
  for (const ListedHistory& file : files) {
    const std::vector<HistoryVersion>& versions = file.history.versions;
    facts.versions += versions.size();
    if (versions.empty()) ++facts.filesWithout;
    for (const HistoryVersion& version : versions) {
      CivilTime time;
      // Without a date order, only the user line itself can be judged.
      const bool readable =
          order.fits ? ReadCheckIn(version, order.order, &time) : version.hasUserLine;
      if (!readable) {
        facts.unreadable.push_back(*file.projectPath + " version " +
                                   std::to_string(version.number));
        continue;
      }
      // The key is the folded name, so "Anna" and "ANNA" share one entry. The spelling shown is
      // that of the first version counted, taken while `versions` is still 0.
      User& user = facts.users[Folded(version.user)];
      if (user.versions++ == 0) user.name = version.user;
      if (!order.fits) continue;
      // The first readable date sets both ends, since `anyDate` is still false. `first` and `last`
      // mean nothing until it is true, which PrintReport tests before it shows them.
      if (!facts.anyDate || Earlier(time, facts.first)) facts.first = time;
      if (!facts.anyDate || Earlier(facts.last, time)) facts.last = time;
      facts.anyDate = true;
    }
  }
  return facts;
}

// Takes two passes, as the column widths must be known before the first line is printed. The
// author mapping is shown only in time order; otherwise all revisions share one author, which is
// printed once below.
void PrintUsers(Run& run, const HistoryFacts& facts, bool timeOrder) {
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  Fact(platform, "Users:", facts.users.size());
  size_t nameWidth = 0, countWidth = 0;
  for (const auto& entry : facts.users) {
    nameWidth = std::max(nameWidth, entry.second.name.size());
    countWidth = std::max(countWidth, Deeds(entry.second).size());
  }
  for (const auto& entry : facts.users) {
    const User& user = entry.second;
    // Names are padded on the right and counts on the left. With "Al" and "Barbara" the name width
    // is 7, so "Al" gets 7 blanks and "Barbara" 2. The unsigned subtractions cannot wrap, because
    // both widths are maxima over this same map.
    std::string line = "  " + user.name + std::string(nameWidth - user.name.size() + 2, ' ') +
                       std::string(countWidth - Deeds(user).size(), ' ') + Deeds(user);
    if (timeOrder) {
      std::string author;
      bool mapped = false;
      if (!MapAuthor(platform, s.authors, user.name, &author, &mapped)) {
        line += "  (cannot be converted to UTF-8)";
      } else {
        line += "  -> " + author;
        if (!mapped) line += "  (not in AUTHORS)";
      }
    }
    Print(platform, "%s\n", line.c_str());
  }
  if (!timeOrder) {
    Fact(platform, "Author of every revision:",
         s.svnUser.empty() ? std::string("the Subversion client's user (SVNUSER is empty)")
                           : s.svnUser + " (SVNUSER)");
  } else if (!facts.unreadable.empty()) {
    Fact(platform, "Author without a user line:",
         s.svnUser.empty() ? std::string("the Subversion client's user (SVNUSER is empty)")
                           : s.svnUser + " (SVNUSER)");
  }
}

// TREE=history: what the projects' own histories add.
void PrintTree(Platform& platform, const TreePlan& tree) {
  Fact(platform, "Folders in the import:", tree.importFolders.size());
  // The total goes above the kinds, so it is summed in a pass of its own.
  size_t events = 0;
  for (const auto& kind : tree.eventCounts) events += kind.second;
  Fact(platform, "Project events:", events);
  for (const auto& [kind, count] : tree.eventCounts) {
    // The indent takes two columns and the width is two less, 2 + 28 = 30, so these counts line up
    // with the values Fact prints.
    Print(platform, "  %-*s %s\n", kLabelWidth - 2, kind.c_str(), std::to_string(count).c_str());
  }
  Fact(platform, "Items that cannot be migrated:", tree.notMigrated.size());
  for (const std::string& path : tree.notMigrated) Print(platform, "  %s\n", path.c_str());
}

// TAGS: each tag with the label it stands for, when its name differs.
void PrintTags(Platform& platform, const TagPlan& tags) {
  // A tag without steps makes no revision, so it is neither counted nor listed here; PrintUntagged
  // names its label at the end of the report.
  size_t count = 0;
  for (const Tag& tag : tags.tags) count += tag.steps > 0 ? 1 : 0;
  Fact(platform, "Tags:", count);
  for (const Tag& tag : tags.tags) {
    if (tag.steps == 0) continue;
    std::string line = "  " + tag.name;
    if (tag.name != tag.label) line += "  (label \"" + tag.label + "\")";
    Print(platform, "%s\n", line.c_str());
  }
}

// The users of the revisions that are no check-ins: the tree's events and
// the labels become authors too.
void CountRevisions(const std::vector<PlanStep>& plan, HistoryFacts* facts) {
  for (const PlanStep& step : plan) {
    // A step counts as a tag when its first operation lies in the tags, the same test PrintReport
    // and PrintCutover use; the three must agree or their counts drift apart. Plain check-ins are
    // skipped, as Gather has already counted their versions.
    const bool tag = !step.operations.empty() && step.operations.front().inTags;
    if (!tag && step.events.empty()) continue;
    User& user = facts->users[Folded(step.user)];
    // Users known from the histories keep the spelling Gather gave them; only someone who solely
    // made events or labels is named here.
    if (user.name.empty()) user.name = step.user;
    if (tag) {
      ++user.labels;
    } else {
      user.events += step.events.size();
    }
  }
  facts->users.erase(std::string());  // a revision without a user line
}

// WORKDIR/authors-template.txt: every user, mapped as AUTHORS maps it now
// (or to itself), with what each did, ready to edit into the AUTHORS file.
void WriteAuthorsTemplate(Run& run, const HistoryFacts& facts) {
  Platform& platform = run.platform;
  std::string workDir = run.settings.workDir;
  // Cuts the last path component, so a work folder "C:\work\dry" puts the template in "C:\work".
  // Without a separator the folder is used as it is.
  const size_t separator = workDir.find_last_of("/\\");
  if (separator != std::string::npos) workDir.resize(separator);  // above the dry run's folder
  const std::string path = platform.JoinPath(workDir, "authors-template.txt");
  std::string text =
      "# SourceSafe user = Subversion author (edit the right side; AUTHORS=" + path + ")\r\n";
  for (const auto& [folded, user] : facts.users) {
    std::string name, author;
    bool mapped = false;
    // A user whose name or author cannot be converted is left out of the template, as the file
    // holds UTF-8 names on both sides.
    if (!platform.ToUtf8(user.name, &name) ||
        !MapAuthor(platform, run.settings.authors, user.name, &author, &mapped)) {
      continue;
    }
    // Each user takes two lines, such as "# 12 versions, 1 label" and below it "anna = asmith".
    text += "# " + Deeds(user) + "\r\n" + name + " = " + author + "\r\n";
  }
  if (!platform.WriteWholeFile(path, text)) {
    Print(platform, "Cannot write %s\n", path.c_str());
    return;
  }
  Fact(platform, "Authors template:", path);
}

// A null `plan`, `tree` or `tags` means that part was not planned or does not apply, and its lines
// are left out instead of being shown as zeros.
void PrintReport(Run& run, const HistoryFacts& facts, const std::vector<PlanStep>* plan,
                 const TreePlan* tree, const TagPlan* tags) {
  Platform& platform = run.platform;
  Print(platform, "##### Dry run report\n");
  Fact(platform, "Folders:", CountFolders(run.projectDirs));
  Fact(platform, "Files:", run.projectFiles.size());
  Fact(platform, "Versions:", facts.versions);
  Fact(platform, "Files without versions:", facts.filesWithout);
  Fact(platform, "Names skipped as unsafe:", static_cast<size_t>(run.skippedNames));
  if (!run.settings.exclude.empty()) {
    Fact(platform, "Items excluded:", static_cast<size_t>(run.excludedItems));
  }
  if (plan != nullptr) {
    // Steps of 3, 5 and 0 versions, the last one a tag, give 2 changesets and a largest of 5
    // versions. Steps made of project events count as changesets too.
    size_t largest = 0, changesets = 0;
    for (const PlanStep& step : *plan) {
      largest = std::max(largest, step.versions.size());
      // A tag's steps are no changesets.
      if (step.operations.empty() || !step.operations.front().inTags) ++changesets;
    }
    Fact(platform, "Changesets:", changesets);
    Fact(platform, "Largest changeset:", Versions(largest));
  }
  if (tree != nullptr) PrintTree(platform, *tree);
  if (tags != nullptr) PrintTags(platform, *tags);
  if (!facts.datesRead) {
    Fact(platform, "Check-in dates:",
         "unknown: " + facts.unfitDate + " fits no order of month, day and year");
  } else if (!facts.anyDate) {
    Fact(platform, "Check-in dates:", "none readable");
  } else {
    Fact(platform, "First check-in:", DateText(facts.first));
    Fact(platform, "Last check-in:", DateText(facts.last));
  }
  Fact(platform, "Versions without a user line:", facts.unreadable.size());
  for (const std::string& version : facts.unreadable) Print(platform, "  %s\n", version.c_str());
  PrintUsers(run, facts, run.settings.order == MigrationOrder::kTime);
}

}  // namespace

namespace {

// Minutes are rounded to the nearest: 90 s gives (90 + 30) / 60 = 2 min. Above an hour the
// rounding comes before the split into hours, so the minutes stay below 60: 7199 s becomes 120
// minutes and reads "2 h 0 min", not "1 h 60 min".
std::string Duration(int64_t seconds) {
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) return std::to_string((seconds + 30) / 60) + " min";
  const int64_t minutes = (seconds + 30) / 60;
  return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

// What the run would make, and how long its client calls would take at the
// pace the dry run's own history calls went on this share.
void PrintCutover(Run& run, const HistoryFacts& facts, const std::vector<PlanStep>* plan, bool sync,
                  int64_t historiesMs) {
  Platform& platform = run.platform;
  size_t checkIns = 0, events = 0, tags = 0, gets = 0;
  if (plan == nullptr) {
    checkIns = gets = facts.versions;  // one revision a version
  } else {
    for (const PlanStep& step : *plan) {
      // Each version in a step costs one client call to fetch, whatever kind of revision the step
      // makes. The step itself counts as exactly one revision: a tag, else an event when it has
      // any, else a check-in.
      gets += step.versions.size();
      if (!step.operations.empty() && step.operations.front().inTags) {
        ++tags;
      } else if (!step.events.empty()) {
        ++events;
      } else {
        ++checkIns;
      }
    }
  }
  // The extra one is the import revision, which a sync does not make again.
  const size_t revisions = checkIns + events + tags + (sync ? 0 : 1);
  std::string kinds = std::to_string(checkIns) + " of check-ins";
  if (events > 0) kinds += ", " + std::to_string(events) + " of the projects' events";
  if (tags > 0) kinds += ", " + std::to_string(tags) + " of tags";
  if (!sync) kinds += ", the import";
  Fact(platform, sync ? "Revisions a sync makes:" : "Revisions:",
       std::to_string(revisions) + " (" + kinds + ")");
  const size_t histories = run.projectFiles.size();
  // Without files there is no pace to measure, and the division below would be by zero.
  if (histories == 0) return;
  // Four histories in 9000 ms give 2250 ms a call. With 10 versions to fetch that makes 14 calls,
  // 31500 ms, shown as "31 s" because the division by 1000 drops the rest.
  const int64_t perCall = historiesMs / static_cast<int64_t>(histories);
  const size_t calls = histories + gets;
  Fact(platform, "Estimated client time:",
       Duration(perCall * static_cast<int64_t>(calls) / 1000) + " (" + std::to_string(calls) +
           " client calls at " + std::to_string(perCall) +
           " ms each, as the histories took here; Subversion's time is not in it)");
}

// TAGS: the labels whose tag would be empty.
void PrintUntagged(Platform& platform, const TagPlan& tags) {
  std::vector<std::string> untagged;
  for (const Tag& tag : tags.tags) {
    if (tag.steps == 0) untagged.push_back(tag.label);
  }
  if (untagged.empty()) return;
  Fact(platform, "Labels without a tag:", untagged.size());
  for (const std::string& label : untagged) Print(platform, "  %s\n", label.c_str());
}

}  // namespace

void BeginDryRun(Run& run) {
  Platform& platform = run.platform;
  Print(platform, "Dry run: nothing is written to Subversion; work files in %s\n",
        run.settings.workDir.c_str());
  // SSDIR is the variable by which SourceSafe's command-line client finds its database, so it must
  // be set before any client call is made.
  platform.PutEnvironment("SSDIR=" + run.settings.ssDir);
}

// A null `earlier` rehearses a whole migration, any other a sync on top of that plan. `outcome` is
// only ever combined through Worse, so a later success cannot hide an earlier problem.
Outcome DryRun(Run& run, Outcome listed, const EarlierPlan* earlier) {
  Platform& platform = run.platform;
  Outcome outcome = listed;
  if (outcome != Outcome::kFailed) {
    std::vector<ListedHistory> files;
    // The clock spans ReadHistories alone, because PrintCutover divides this time by the number of
    // files to get the cost of one client call.
    const int64_t started = platform.MonotonicMs();
    outcome = Worse(outcome, ReadHistories(run, &files));
    const int64_t historiesMs = platform.MonotonicMs() - started;
    // Has to come before the planning below, which is handed `files` with std::move and may leave
    // it empty.
    HistoryFacts facts = Gather(run, files);
    std::vector<PlanStep> plan;
    bool planned = false;
    TreePlan tree;
    TagPlan tags;
    // The plan a run would make, as it would make it; a sync reports only
    // what it would add.
    const bool history = run.settings.tree == TreeShape::kHistory && earlier == nullptr;
    const bool tagging = !run.settings.tags.empty() && earlier == nullptr;
    if (run.settings.order == MigrationOrder::kTime) {
      int64_t firstTime = 0;
      std::vector<std::string> importFolders;
      // Decides which planner serves a sync: the whole one when the settings ask for project
      // history or tags, the versions-only one otherwise.
      const bool whole = run.settings.tree == TreeShape::kHistory || !run.settings.tags.empty();
      const Outcome dated = earlier == nullptr ? PlanWhole(run, std::move(files), &plan, &firstTime,
                                                           &importFolders, nullptr, &tree, &tags)
                            : whole ? PlanLaterWhole(run, std::move(files), *earlier, &plan)
                                    : PlanLaterVersions(run, std::move(files), *earlier, &plan);
      // Dates that fit no order stop a migration; here they only end the report.
      planned = dated != Outcome::kFailed;
      // A failed plan is lowered to kIncomplete, since the report below is still printed from the
      // histories. In any other order than by time this block is skipped, `planned` stays false
      // and the outcome is left alone.
      outcome = Worse(outcome, planned ? dated : Outcome::kIncomplete);
    }
    run.progress.End();
    if (earlier != nullptr && planned) {
      Print(platform, "A sync would add %d changesets checked in since %s\n",
            static_cast<int>(plan.size()), earlier->since.c_str());
    }
    // Must precede PrintReport and WriteAuthorsTemplate, or users who only made events or labels
    // would be missing from both. For a sync the users are those of the histories alone.
    if (planned && earlier == nullptr) CountRevisions(plan, &facts);
    PrintReport(run, facts, planned ? &plan : nullptr, planned && history ? &tree : nullptr,
                planned && tagging ? &tags : nullptr);
    PrintCutover(run, facts, planned ? &plan : nullptr, earlier != nullptr, historiesMs);
    if (planned && tagging) PrintUntagged(platform, tags);
    WriteAuthorsTemplate(run, facts);
  }
  // Reached on every path, also when the listing failed and no report was printed; the outcome is
  // returned only after the key is read.
  platform.Write("\n\nExiting.  Press any key to exit");
  platform.ReadKey();
  return outcome;
}

}  // namespace tessark
