/*
 * Leads from the histories read out of SourceSafe to the signed list of commits. Pins trim the
 * histories first; then one order of date fields is settled for versions, events and labels alike,
 * since times read in different orders could not be compared. The versions are then either grouped
 * by time or handed to a planner that follows the projects' own histories, and tags are worked in
 * last, at places found from the label moments. Outcomes are merged so that the worse one is
 * returned.
 */
#include "plan/planning.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "plan/tag_labels.h"
#include "plan/tag_plan.h"
#include "plan/tag_steps.h"
#include "sourcesafe/checkin_times.h"

namespace tessark {

namespace {

// The plan before's order of date fields where it is known (a later run),
// else ChooseDateOrder's.
bool PlanDateOrder(Run& run, const std::vector<ListedHistory>& files, const PlanCut* cut,
                   DateOrder* order, const std::vector<FileHistory>& projects = {}) {
  // A later run must read the dates as the run before did: 03/04 is March 4 in one order and April
  // 3 in another, and the steps would no longer match. A cut without a known order falls through
  // to the choice from the histories.
  if (cut != nullptr && cut->hasOrder) {
    *order = cut->order;
    return true;
  }
  return ChooseDateOrder(run, files, order, projects);
}

// "Branched at version N": the version a branched file left its share
// group at.
bool ReadBranchedAt(const std::string& action, int32_t* from) {
  constexpr std::string_view kBranched = "Branched at version ";
  if (action.compare(0, kBranched.size(), kBranched) != 0) return false;
  int64_t value = 0;
  for (size_t i = kBranched.size(); i < action.size(); ++i) {
    // The bound is tested before each further digit, so the value reaches at most 1000000009 and
    // fits an int32_t. Any character that is not a digit makes the whole text no branch entry.
    if (action[i] < '0' || action[i] > '9' || value > 100000000) return false;
    value = value * 10 + (action[i] - '0');
  }
  // A prefix without digits leaves the value 0 and is refused like a written 0.
  if (value <= 0) return false;
  *from = static_cast<int32_t>(value);
  return true;
}

// One line for each line of AUTHORS that names no user of the plan's
// revisions: a misspelt name leaves its user's revisions unmapped.
void NameUnusedAuthors(Run& run, const std::vector<PlanStep>& plan) {
  if (run.settings.authors.empty()) return;
  Authors authors;
  std::map<std::string, int> lineOf;
  int badLine = 0;
  bool notUtf8 = false;
  ParseAuthors(run.settings.authorsText, &authors, &badLine, &notUtf8, &lineOf);
  // Each user found strikes out its line, so what stays in lineOf names nobody in the plan. The
  // lookup is made in UTF-8 with ASCII letters lowered and counts on keys of that form.
  for (const PlanStep& step : plan) {
    std::string utf8;
    if (!run.platform.ToUtf8(step.user, &utf8)) continue;
    for (char& c : utf8) c = LowerAscii(c);
    lineOf.erase(utf8);
  }
  std::vector<std::pair<int, std::string>> unused;
  // The line number goes first in the pair, so that sorting puts the messages in the order of the
  // text.
  for (const auto& [name, line] : lineOf) unused.push_back({line, name});
  std::sort(unused.begin(), unused.end());
  // The line as written, for the message.
  std::vector<std::string> lines(1);
  for (char c : run.settings.authorsText) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r') {
      lines.back() += c;
    }
  }
  for (const auto& [line, name] : unused) {
    // Lines count from 1. A number past the end of the text falls back to the parsed name.
    std::string text = static_cast<size_t>(line) <= lines.size() ? lines[line - 1] : name;
    // A byte order mark belongs to the text's encoding and not to the first name, so the message
    // leaves it out.
    if (line == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    Print(run.platform,
          "AUTHORS line %d (%s) names no SourceSafe user of the project; it maps nothing\n", line,
          text.c_str());
  }
}

Outcome AuthorNotUtf8(Run& run, const std::string& user) {
  Print(run.platform, "The author %s cannot be converted to UTF-8; nothing was written\n",
        user.c_str());
  return Outcome::kFailed;
}

}  // namespace

// Cuts the history of each pinned file off after the version its pin holds, in place: versions,
// labels and blocks alike. The version of the pin itself stays. Calling it again on the same files
// changes nothing more.
void HoldPinnedVersions(const Run& run, std::vector<ListedHistory>* files) {
  if (run.settings.order != MigrationOrder::kTime || run.settings.tree == TreeShape::kHistory) {
    return;
  }
  for (ListedHistory& file : *files) {
    const auto pin = run.pinnedFiles.find(*file.projectPath);
    if (pin == run.pinnedFiles.end()) continue;
    std::vector<HistoryVersion>& versions = file.history.versions;
    versions.erase(std::remove_if(versions.begin(), versions.end(),
                                  [&](const HistoryVersion& v) { return v.number > pin->second; }),
                   versions.end());
    std::vector<HistoryLabel>& labels = file.history.labels;
    // The blocks keep their places among the own labels that stay.
    std::vector<uint32_t> keptBefore(labels.size() + 1, 0);
    // Must run before the labels are erased. With a pin at 3 and labels of versions 5, 2 and 4,
    // keptBefore becomes 0, 0, 1, 1, so a block that had two own labels before it now has one. The
    // extra element serves a block that comes after all labels.
    for (size_t i = 0; i < labels.size(); ++i) {
      keptBefore[i + 1] = keptBefore[i] + (labels[i].version > pin->second ? 0 : 1);
    }
    labels.erase(std::remove_if(labels.begin(), labels.end(),
                                [&](const HistoryLabel& l) { return l.version > pin->second; }),
                 labels.end());
    std::vector<BlockRun>& blocks = file.blocks;
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [&](const BlockRun& b) { return b.version > pin->second; }),
                 blocks.end());
    // `run` is a block here and hides the parameter of that name. Its ownBefore must not exceed
    // the old number of labels.
    for (BlockRun& run : blocks) run.ownBefore = keptBefore[run.ownBefore];
  }
}

Outcome PlanTimeOrder(Run& run, std::vector<PlanStep>* plan, int64_t* firstTime,
                      std::vector<std::string>* importFolders, DateOrder* dateOrder) {
  std::vector<ListedHistory> files;
  const Outcome read = ReadHistories(run, &files);
  // An incomplete read does not stop the planning; the worse of the two outcomes is returned.
  return Worse(
      read, PlanWhole(run, std::move(files), plan, firstTime, importFolders, dateOrder, nullptr));
}

Outcome PlanWhole(Run& run, std::vector<ListedHistory> files, std::vector<PlanStep>* plan,
                  int64_t* firstTime, std::vector<std::string>* importFolders, DateOrder* dateOrder,
                  const PlanCut* cut, TreePlan* tree, TagPlan* tags) {
  HoldPinnedVersions(run, &files);
  Outcome read = Outcome::kDone;
  const bool history = run.settings.tree == TreeShape::kHistory;
  const bool tagging = !run.settings.tags.empty();
  std::vector<ProjectReport> reports;
  // The reports serve both uses: their events shape the tree, and their labels can become tags.
  if (history || tagging) read = Worse(read, ReadProjectHistories(run, &reports));
  // Collected before `files` is moved into a planner, and after the pins were applied, so labels
  // of versions above a pin are already gone.
  const std::vector<SeenLabel> labels =
      tagging ? LabelsOf(files, reports, run.settings.vssProject, run.isLead)
              : std::vector<SeenLabel>();
  // A tag is made between changesets: none spans a label.
  PlanCut breaks = cut != nullptr ? *cut : PlanCut();
  // Added to a copy, which leaves the caller's cut as it was. Without tagging the caller's pointer
  // is passed on unchanged, null included.
  for (const SeenLabel& label : labels) breaks.labels.push_back(label.entry);
  cut = tagging ? &breaks : cut;
  Outcome planned = Outcome::kDone;
  TreePlan own;
  if (history) {
    // The label places are needed further down even when the caller asks for no tree, so a local
    // one holds them. The steps are then moved into `plan`; a caller that gave a tree finds them
    // there and no longer in the tree.
    if (tree == nullptr) tree = &own;
    planned =
        PlanTreeFromHistories(run, std::move(files), reports, tree, firstTime, dateOrder, cut);
    *plan = std::move(tree->steps);
    *importFolders = tree->importFolders;
  } else {
    planned = PlanFromHistories(run, std::move(files), plan, firstTime, dateOrder, cut,
                                tagging ? &reports : nullptr, &own.labelPlaces);
  }
  if (planned != Outcome::kFailed && tagging) {
    TagPlan ownTags;
    if (tags == nullptr) tags = &ownTags;
    // Comes after the planning, as it works on the finished steps. The label places are those of
    // whichever branch ran above, and the import folders are given only where the tree follows the
    // histories.
    planned =
        Worse(planned, AddTagSteps(run, labels, *dateOrder, history ? importFolders : nullptr, plan,
                                   tags, history ? &tree->labelPlaces : &own.labelPlaces));
    for (const Tag& tag : tags->tags) {
      if (tag.steps == 0) run.notMigrated.Add("label that made no tag", "\"" + tag.label + "\"");
    }
  }
  // Runs after the tag steps were added, so that it sees the final plan, and is skipped after a
  // failure, when the plan may be unfinished.
  if (planned != Outcome::kFailed) NameUnusedAuthors(run, *plan);
  return Worse(read, planned);
}

namespace {

// Each step's author from its user: UTF-8, as Subversion keeps them.
Outcome Sign(Run& run, std::vector<PlanStep>* plan) {
  std::string svnUser;
  // Converted once, ahead of the loop, so a name that fails stops the plan even where every step
  // has a user of its own.
  if (!run.platform.ToUtf8(run.settings.svnUser, &svnUser)) {
    return AuthorNotUtf8(run, run.settings.svnUser);
  }
  for (PlanStep& step : *plan) {
    bool mapped;
    // A step without a SourceSafe user is signed with the Subversion user of the settings.
    if (step.user.empty()) {
      step.author = svnUser;
    } else if (!MapAuthor(run.platform, run.settings.authors, step.user, &step.author, &mapped)) {
      return AuthorNotUtf8(run, step.user);
    }
  }
  return Outcome::kDone;
}

// The moments no changeset may span, in order, under the plan's order of
// date fields.
std::vector<int64_t> Breaks(Run& run, const PlanCut* cut, DateOrder order) {
  std::vector<int64_t> times;
  if (cut == nullptr) return times;
  // The largest value stands for no cut and adds no break.
  if (cut->time != std::numeric_limits<int64_t>::max()) times.push_back(cut->time);
  // Each label is dated as a history of one entry, in the order the versions are read in, so that
  // its time can be compared with theirs.
  for (const HistoryVersion& entry : cut->labels) {
    FileHistory one;
    one.versions.push_back(entry);
    times.push_back(CheckInTimes(one, order, run.platform).front().time);
  }
  // PlanChangesets walks the breaks forward once and needs them ascending, while the cut was put
  // first and labels may come in any order.
  std::sort(times.begin(), times.end());
  return times;
}

// The check-ins a report puts after a project label of their own minute:
// the client orders a report's entries by their seconds, so these came
// after the label although the minute is the same. By folded listed path
// and number.
std::set<std::pair<std::string, int32_t>> AfterLabels(Run& run,
                                                      const std::vector<ProjectReport>& reports,
                                                      DateOrder order) {
  std::set<std::pair<std::string, int32_t>> after;
  for (const ProjectReport& report : reports) {
    const std::vector<int64_t> eventTimes = EntryTimes(run, report.history.events, order);
    const std::vector<int64_t> itemTimes = EntryTimes(run, report.history.items, order);
    // Both lists are oldest first; walk them by place.
    int64_t labelMinute = -1;
    // Not set back for each item: places ascend in both lists, so events passed for one item also
    // lie before the next.
    size_t e = 0;
    for (size_t i = 0; i < report.history.items.size(); ++i) {
      const ItemEntry& item = report.history.items[i];
      // Brings labelMinute up to the last label placed before this item. With a label at place 3
      // and check-ins at places 2 and 4, all at 10:05, only the check-in at place 4 counts as
      // after the label.
      for (; e < report.history.events.size() && report.history.events[e].position < item.position;
           ++e) {
        if (report.history.events[e].action == ProjectAction::kLabeled) {
          labelMinute = eventTimes[e] / 60;
        }
      }
      // An entry of version 0 has no version number to be looked up by. Before the first label,
      // labelMinute is -1, which matches no minute from 1970 on.
      if (item.version == 0 || itemTimes[i] / 60 != labelMinute) continue;
      std::string path = report.projectPath;
      if (path.back() != '/') path += '/';
      // The lookups fold their paths the same way; with one side unfolded, a name in other letter
      // case would not be found.
      after.insert({LowerSingleBytes(path + item.name, run.isLead), item.version});
    }
  }
  return after;
}

}  // namespace

// The last stage for versions in time order, shared by the whole plan and by a later run's.
// `breaks` must ascend. No versions give an empty plan and still kDone, provided the Subversion
// user can be converted.
Outcome SignedChangesets(Run& run, std::vector<DatedVersion> dated, std::vector<PlanStep>* plan,
                         const std::vector<int64_t>& breaks) {
  // Counted before `dated` is moved away.
  const int versionCount = static_cast<int>(dated.size());
  *plan = PlanChangesets(std::move(dated), run.settings.changesetWindow, run.isLead, breaks);
  if (Sign(run, plan) == Outcome::kFailed) return Outcome::kFailed;
  Print(run.platform, "%d versions in %d changesets\n", versionCount,
        static_cast<int>(plan->size()));
  return Outcome::kDone;
}

Outcome PlanFromHistories(Run& run, std::vector<ListedHistory> files, std::vector<PlanStep>* plan,
                          int64_t* firstTime, DateOrder* dateOrder, const PlanCut* cut,
                          const std::vector<ProjectReport>* reports,
                          std::vector<LabelPlace>* places) {
  DateOrder order;
  if (!PlanDateOrder(run, files, cut, &order)) return Outcome::kFailed;
  *dateOrder = order;
  std::vector<DatedVersion> dated;
  for (const ListedHistory& file : files) DateVersions(run, file, order, &dated);
  // The dated versions hold paths of their own, so the histories can be let go before the
  // grouping.
  files.clear();
  std::set<std::pair<std::string, int32_t>> after;
  if (reports != nullptr) after = AfterLabels(run, *reports, order);
  for (DatedVersion& v : dated) {
    v.afterBreak = after.count({LowerSingleBytes(v.projectPath, run.isLead), v.number}) != 0;
  }

  // The skeleton is dated with the first check-in (now, for a project
  // without versions).
  *firstTime = run.platform.CurrentTime();
  // The first version replaces the current time even if it is the later of the two, as when this
  // machine's clock runs behind.
  for (size_t i = 0; i < dated.size(); ++i) {
    if (i == 0 || dated[i].time < *firstTime) *firstTime = dated[i].time;
  }
  const std::vector<int64_t> breaks = Breaks(run, cut, order);
  const Outcome outcome = SignedChangesets(run, std::move(dated), plan, breaks);
  if (places == nullptr) return outcome;
  // Each label moment goes before the first step after it: one dated
  // later, or one of its minute that a report puts after a label.
  for (int64_t time : breaks) {
    // With a label at 600 and steps dated 540, 600 and 660, the place is 2, before the step of
    // 660. If the step of 600 holds a version put after a label, the place is 1. Since no
    // changeset spans a break, a step dated later lies wholly after it.
    size_t i = 0;
    for (; i < plan->size(); ++i) {
      const PlanStep& step = (*plan)[i];
      if (step.date > time) break;
      if (step.date == time &&
          std::any_of(step.versions.begin(), step.versions.end(), [&](const FileVersion& v) {
            return after.count({LowerSingleBytes(v.projectPath, run.isLead), v.number}) != 0;
          })) {
        break;
      }
    }
    // If no step comes after the moment, the place is the number of steps, which is the end of the
    // plan.
    places->push_back({std::string(), time, static_cast<int64_t>(i)});
  }
  return outcome;
}

Outcome PlanTreeFromHistories(Run& run, std::vector<ListedHistory> files,
                              const std::vector<ProjectReport>& reports, TreePlan* plan,
                              int64_t* firstTime, DateOrder* dateOrder, const PlanCut* cut) {
  // Each report's own entries, oldest first, join the guess of the order.
  std::vector<FileHistory> projects;
  // projects[i] belongs to reports[i]; the dating of the events below relies on the shared index.
  for (const ProjectReport& report : reports) projects.push_back(AsHistory(report.history.events));
  DateOrder order;
  if (!PlanDateOrder(run, files, cut, &order, projects)) return Outcome::kFailed;
  *dateOrder = order;
  TreeInput input;
  input.vssProject = run.settings.vssProject;
  for (const ListedHistory& file : files) DateVersions(run, file, order, &input.versions);
  // An event of an item EXCLUDE leaves out (by any name the line gives it)
  // changes nothing that is migrated.
  auto excluded = [&](const std::string& project, const ProjectEvent& e) {
    const Exclusions& x = run.settings.exclude;
    // The root project "$/" already ends in a slash and gets no second one.
    const std::string parent = project.back() == '/' ? project : project + "/";
    return !x.empty() && ((!e.name.empty() && IsExcluded(x, parent + e.name, run.isLead)) ||
                          (!e.newName.empty() && IsExcluded(x, parent + e.newName, run.isLead)) ||
                          (!e.path.empty() && IsExcluded(x, e.path, run.isLead)));
  };
  for (size_t i = 0; i < reports.size(); ++i) {
    const std::vector<CheckIn> times = CheckInTimes(projects[i], order, run.platform);
    // The times run parallel to the events, so an excluded event is dated as well and dropped only
    // here. Leaving it out earlier would shift the times of those after it.
    for (size_t j = 0; j < times.size(); ++j) {
      const ProjectEvent& e = reports[i].history.events[j];
      if (excluded(reports[i].projectPath, e)) continue;
      input.events.push_back({reports[i].projectPath, e, times[j].time});
    }
  }
  for (const ProjectReport& report : reports) {
    input.dirs.push_back(report.projectPath);
    const std::vector<int64_t> times = EntryTimes(run, report.history.items, order);
    for (size_t i = 0; i < report.history.items.size(); ++i) {
      const ItemEntry& item = report.history.items[i];
      input.placed.push_back(
          {report.projectPath, item.name, item.version, item.position, item.label, times[i]});
    }
  }
  for (const ListedHistory& file : files) {
    for (const HistoryVersion& v : file.history.versions) {
      int32_t from = 0;
      // A file whose version 5 has the action "Branched at version 4" gives a branch entry with
      // number 5 and source version 4. Other actions add nothing.
      if (ReadBranchedAt(v.action, &from))
        input.branches.push_back({*file.projectPath, v.number, from});
    }
  }
  input.files.assign(run.projectFiles.begin(), run.projectFiles.end());
  input.window = run.settings.changesetWindow;
  if (cut != nullptr) input.cut = cut->time;
  // The cut goes to the planner twice: by itself, and as one of the breaks unless it stands for
  // none.
  input.breaks = Breaks(run, cut, order);
  // Counted before `input` is moved into the planner.
  const int versionCount = static_cast<int>(input.versions.size());
  // The import is dated with the first check-in or event (now, for a
  // project with neither).
  *firstTime = run.platform.CurrentTime();
  // Tells whether a check-in or event has been seen yet. The first one replaces the current time
  // whatever it is, and after that the earliest wins. Excluded events were dropped above and do
  // not count.
  bool any = false;
  for (const DatedVersion& v : input.versions) {
    if (!any || v.time < *firstTime) *firstTime = v.time;
    any = true;
  }
  for (const DatedEvent& e : input.events) {
    if (!any || e.time < *firstTime) *firstTime = e.time;
    any = true;
  }
  *plan = PlanTree(std::move(input), run.isLead);
  // What the planner could not plan as the reports say, one line each; all
  // but an entry that fits no tree may leave the tree otherwise than it was.
  struct Named {
    const std::vector<std::string>* lines;
    const char* format;
    bool incomplete;
    const char* reason;  ///< in the list of what was not migrated; null: none
  };
  const Named named[] = {
      {&plan->unknownActions,
       "The project event %s is not one Tessark knows; nothing is planned for it, so the tree "
       "after it may differ\n",
       true, "project event Tessark does not know"},
      {&plan->unreadable,
       "The project event %s can be read in more than one way, or in none, that fits the tree "
       "then; nothing is planned for it, so the tree after it may differ\n",
       true, "project event read more than one way, or in none"},
      {&plan->inconsistent, "The entry %s fits no tree; it is left out\n", false,
       "entry that fits no tree"},
      {&plan->strays,
       "%s was checked in where the projects' histories hold no such file; it lands at that "
       "path\n",
       true, nullptr},
  };
  Outcome outcome = Outcome::kDone;
  // Each kind of trouble is printed line by line and the plan goes on. Only the kinds marked
  // incomplete lower the outcome, so an entry that fits no tree leaves it at kDone.
  for (const Named& n : named) {
    for (const std::string& line : *n.lines) {
      Print(run.platform, n.format, line.c_str());
      if (n.reason != nullptr) run.notMigrated.Add(n.reason, line);
      if (n.incomplete) outcome = Outcome::kIncomplete;
    }
  }
  // These are printed and recorded but leave the outcome as it is: a deleted file alone does not
  // make the plan incomplete.
  for (const std::string& path : plan->notMigrated) {
    Print(run.platform,
          "%s was deleted in SourceSafe; the client cannot read its versions (recover it in a "
          "copy of the database to migrate it)\n",
          path.c_str());
    run.notMigrated.Add("deleted in SourceSafe, the client cannot read it", path);
  }
  // An author that cannot be converted outranks an incomplete plan: the result is kFailed whatever
  // was gathered above.
  if (Sign(run, &plan->steps) == Outcome::kFailed) return Outcome::kFailed;
  Print(run.platform, "%d versions and the projects' events in %d revisions\n", versionCount,
        static_cast<int>(plan->steps.size()));
  return outcome;
}

}  // namespace tessark
