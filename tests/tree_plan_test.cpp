/*
 * Checks how PlanTree turns project reports and file versions into an ordered list of steps that
 * rebuild the tree's history. The inputs are made by writing report text and parsing it with
 * ParseProjectHistory, so the planner sees events in the form the parser gives them. Event makes
 * one entry at a time, while ReadReport makes a whole report in which the order of entries counts.
 * Render then flattens the plan to one string per step, and the tests compare those strings along
 * with the lists of entries the planner could not use. StepMessage, which words a step's message,
 * is tested on its own at the end.
 */
#include "plan/tree_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"

namespace tessark {
namespace {

// Tells the parser that no byte begins a two-byte character, so each byte of the test names stands
// alone.
bool NoLeadBytes(unsigned char) {
  return false;
}

// One entry of a project's own report, parsed as the client writes it,
// `minute` minutes into the history.
DatedEvent Event(const std::string& project, int minute, const std::string& action,
                 const std::string& user = "Admin") {
  // Pads the user name to at least 12 columns, so "Admin" gets seven spaces; the max keeps a
  // longer name from being cut.
  std::string name = user;
  name.resize(std::max<size_t>(name.size(), 12), ' ');
  // Date, time and version number are the same in each text. The minute never appears in it and
  // reaches the planner only through the last field of the result.
  const std::string text = "Building list for " + project + "..\r\n\r\n" + std::string(17, '*') +
                           "  Version 2    " + std::string(17, '*') + "\r\nUser: " + name +
                           " Date:  1/02/05   Time:  3:04p\r\n" + action + "\r\n\r\n";
  const ProjectHistory history = ParseProjectHistory(text, NoLeadBytes);
  EXPECT_EQ(history.events.size(), 1u) << action;
  // The empty event stands in when nothing was parsed, so that a failed expectation above does not
  // lead to reading events[0] of an empty list. Minutes become seconds here.
  return {project, history.events.empty() ? ProjectEvent() : history.events[0], minute * 60};
}

// User and comment are the same for each version, which leaves path, number and time as the only
// differences between them.
DatedVersion Version(const std::string& path, int number, int minute) {
  return {path, number, "Jane", "work", minute * 60};
}

// Every step in one line: its operations, versions with where they land,
// and the events it carries.
std::vector<std::string> Render(const TreePlan& plan) {
  // One line per step in plan order, so the number after "@" counts these lines from zero. In
  // "copy $/P/new.c from $/P/old.c@0" the source is old.c as the first line left it. A source at
  // "@-1" stood there before any step.
  std::vector<std::string> lines;
  for (const PlanStep& step : plan.steps) {
    std::string line;
    // The separator goes only between parts, so a step with a single part has no stray "; ".
    auto add = [&](const std::string& part) { line += (line.empty() ? "" : "; ") + part; };
    for (const TreeOperation& o : step.operations) {
      switch (o.kind) {
        case TreeOperationKind::kMakeFolder:
          add("mkdir " + o.path);
          break;
        case TreeOperationKind::kDelete:
          add("delete " + o.path);
          break;
        case TreeOperationKind::kCopy:
          add("copy " + o.path + " from " + o.fromPath + "@" + std::to_string(o.fromStep));
          break;
        // A replace also tells which version's content it puts in place: "from $/P/a.c@0 #1" is
        // version 1, found at $/P/a.c after the first step.
        case TreeOperationKind::kReplace:
          add("replace " + o.path + " from " + o.fromPath + "@" + std::to_string(o.fromStep) +
              " #" + std::to_string(o.version));
          break;
      }
    }
    // landings[i] belongs to versions[i], so both lists must run in parallel. The version carries
    // the file's present path and the landing the path it had then: "$/P/new.c#1 at $/P/old.c" is
    // a check-in made before the rename.
    for (size_t i = 0; i < step.versions.size(); ++i) {
      std::string at;
      for (const Landing& l : step.landings[i]) at += (at.empty() ? "" : ",") + l.path;
      add(step.versions[i].projectPath + "#" + std::to_string(step.versions[i].number) + " at " +
          at);
    }
    // Events are written last whatever the step holds, so the text shows operations, versions and
    // events in a fixed order.
    for (const std::string& event : step.events) add("[" + event + "]");
    lines.push_back(line);
  }
  return lines;
}

struct Case {
  const char* name;
  // The tree as it stands at the end of the history. A file renamed on the way is listed under its
  // last name only, and its versions use that name too.
  std::vector<std::string> dirs, files;
  std::vector<DatedEvent> events;
  std::vector<DatedVersion> versions;
  // What Render must give, line for line; a missing, extra or reordered step fails the case.
  std::vector<std::string> steps;
};

// The pin case shows how the steps hang together. Version 1 lands at $/P/a.c in step 0, the share
// copies it to $/P/Q/a.c in step 1, and the pin puts version 1 there again in step 2. Version 2
// then lands at $/P/a.c alone in step 3, because the other path is pinned. The unpin in step 4
// fetches version 2 from $/P/a.c@3, where it landed.
TEST(PlanTree, EachActionChangesTheTreeAtItsMoment) {
  // A shared file has its versions listed under each of its paths, yet a check-in is planned once,
  // with all the paths it reaches as landings. Events are applied under the names of their moment:
  // "x.c renamed to y.c" comes from the report of $/P/Lib 2, but at minute 5 that folder is still
  // $/P/Lib, so the copy is made there, and the folder itself moves at minute 10.
  const Case cases[] = {
      {"an add travels with the first version of the same minute",
       {"$/P"},
       {"$/P/a.c"},
       {Event("$/P", 0, "a.c added")},
       {Version("$/P/a.c", 1, 0), Version("$/P/a.c", 2, 10)},
       {"$/P/a.c#1 at $/P/a.c", "$/P/a.c#2 at $/P/a.c"}},
      {"a rename between two versions moves the file with its history",
       {"$/P"},
       {"$/P/new.c"},
       {Event("$/P", 0, "old.c added"), Event("$/P", 10, "old.c renamed to new.c")},
       {Version("$/P/new.c", 1, 0), Version("$/P/new.c", 2, 20)},
       {"$/P/new.c#1 at $/P/old.c",
        "copy $/P/new.c from $/P/old.c@0; delete $/P/old.c; [$/P: old.c renamed to new.c]",
        "$/P/new.c#2 at $/P/new.c"}},
      {"a rename of the letter case alone is a move too",
       {"$/P"},
       {"$/P/A.c"},
       {Event("$/P", 0, "a.c added"), Event("$/P", 10, "a.c renamed to A.c")},
       {Version("$/P/A.c", 1, 0)},
       {"$/P/A.c#1 at $/P/a.c",
        "copy $/P/A.c from $/P/a.c@0; delete $/P/a.c; [$/P: a.c renamed to A.c]"}},
      {"a delete and a recover: copied back from the revision before the delete",
       {"$/P"},
       {"$/P/a.c"},
       {Event("$/P", 0, "a.c added"), Event("$/P", 10, "a.c deleted"),
        Event("$/P", 20, "a.c recovered")},
       {Version("$/P/a.c", 1, 0), Version("$/P/a.c", 2, 30)},
       {"$/P/a.c#1 at $/P/a.c", "delete $/P/a.c; [$/P: a.c deleted]",
        "copy $/P/a.c from $/P/a.c@0; [$/P: a.c recovered]", "$/P/a.c#2 at $/P/a.c"}},
      {"a file moved as share plus delete after its last version there: one revision",
       {"$/P", "$/P/Q"},
       {"$/P/Q/a.c"},
       {Event("$/P", 0, "a.c added"), Event("$/P", 10, "a.c deleted"),
        Event("$/P/Q", 10, "$/P/a.c shared")},
       {Version("$/P/Q/a.c", 1, 0), Version("$/P/Q/a.c", 2, 10), Version("$/P/Q/a.c", 3, 20)},
       {"$/P/Q/a.c#1 at $/P/a.c", "$/P/Q/a.c#2 at $/P/a.c",
        "copy $/P/Q/a.c from $/P/a.c@1; delete $/P/a.c; [$/P/Q: $/P/a.c shared]; [$/P: a.c "
        "deleted]",
        "$/P/Q/a.c#3 at $/P/Q/a.c"}},
      {"a rename of what the same minute's rename made is a revision of its own",
       {"$/P"},
       {"$/P/c.c"},
       {Event("$/P", 0, "a.c added"), Event("$/P", 5, "a.c renamed to b.c"),
        Event("$/P", 5, "b.c renamed to c.c")},
       {Version("$/P/c.c", 1, 0)},
       {"$/P/c.c#1 at $/P/a.c",
        "copy $/P/b.c from $/P/a.c@0; delete $/P/a.c; [$/P: a.c renamed to b.c]",
        "copy $/P/c.c from $/P/b.c@1; delete $/P/b.c; [$/P: b.c renamed to c.c]"}},
      {"a pin holds the share across check-ins until the unpin",
       {"$/P", "$/P/Q"},
       {"$/P/Q/a.c", "$/P/a.c"},
       {Event("$/P", 0, "a.c added"), Event("$/P/Q", 5, "$/P/a.c shared"),
        Event("$/P/Q", 6, "$/P/Q/a.c pinned to version 1", "Jane"),
        Event("$/P/Q", 20, "$/P/Q/a.c unpinned")},
       {Version("$/P/a.c", 1, 0), Version("$/P/a.c", 2, 10), Version("$/P/Q/a.c", 1, 0),
        Version("$/P/Q/a.c", 2, 10)},
       {"$/P/Q/a.c#1 at $/P/a.c", "copy $/P/Q/a.c from $/P/a.c@0; [$/P/Q: $/P/a.c shared]",
        "replace $/P/Q/a.c from $/P/a.c@0 #1; [$/P/Q: $/P/Q/a.c pinned to version 1]",
        "$/P/Q/a.c#2 at $/P/a.c",
        "replace $/P/Q/a.c from $/P/a.c@3 #2; [$/P/Q: $/P/Q/a.c unpinned]"}},
      {"a check-in made outside while the only path is pinned reaches it at the unpin",
       {"$/P"},
       {"$/P/a.c"},
       {Event("$/P", 0, "$/Lib/a.c;1 shared"), Event("$/P", 5, "$/P/a.c pinned to version 1"),
        Event("$/P", 20, "$/P/a.c unpinned")},
       {Version("$/P/a.c", 1, 0), Version("$/P/a.c", 2, 10)},
       {"$/P/a.c#1 at $/P/a.c; [$/P: $/Lib/a.c;1 shared]",
        "replace $/P/a.c from $/P/a.c@0 #1; [$/P: $/P/a.c pinned to version 1]",
        "$/P/a.c#2 at $/P/a.c; [$/P: $/P/a.c unpinned]"}},
      {"a shared file's check-ins land at every path that shares it",
       {"$/P", "$/P/Q"},
       {"$/P/Q/a.c", "$/P/a.c"},
       {Event("$/P", 0, "a.c added"), Event("$/P/Q", 5, "$/P/a.c shared")},
       {Version("$/P/a.c", 1, 0), Version("$/P/a.c", 2, 10), Version("$/P/Q/a.c", 1, 0),
        Version("$/P/Q/a.c", 2, 10)},
       {"$/P/Q/a.c#1 at $/P/a.c", "copy $/P/Q/a.c from $/P/a.c@0; [$/P/Q: $/P/a.c shared]",
        "$/P/Q/a.c#2 at $/P/a.c,$/P/Q/a.c"}},
      {"a same-named file in two projects is renamed in its own only",
       {"$/P", "$/P/Q"},
       {"$/P/Q/b.c", "$/P/a.c"},
       {Event("$/P", 0, "a.c added"), Event("$/P/Q", 0, "a.c added"),
        Event("$/P/Q", 10, "a.c renamed to b.c")},
       {Version("$/P/a.c", 1, 0), Version("$/P/Q/b.c", 1, 0), Version("$/P/a.c", 2, 20)},
       {"$/P/Q/b.c#1 at $/P/Q/a.c; $/P/a.c#1 at $/P/a.c",
        "copy $/P/Q/b.c from $/P/Q/a.c@0; delete $/P/Q/a.c; [$/P/Q: a.c renamed to b.c]",
        "$/P/a.c#2 at $/P/a.c"}},
      {"a subproject appears before the check-ins of its minute in it",
       {"$/P", "$/P/S"},
       {"$/P/S/x.c"},
       {Event("$/P", 5, "$S added"), Event("$/P/S", 5, "x.c added")},
       {Version("$/P/S/x.c", 1, 5)},
       {"mkdir $/P/S; [$/P: $S added]", "$/P/S/x.c#1 at $/P/S/x.c"}},
      {"a subproject appears at its add, a renamed one moves with what it holds",
       {"$/P", "$/P/New", "$/P/Lib 2"},
       {"$/P/Lib 2/x.c"},
       {Event("$/P", 5, "$New added"), Event("$/P", 10, "$Lib renamed to $Lib 2")},
       {Version("$/P/Lib 2/x.c", 1, 0), Version("$/P/Lib 2/x.c", 2, 20)},
       {"$/P/Lib 2/x.c#1 at $/P/Lib/x.c", "mkdir $/P/New; [$/P: $New added]",
        "copy $/P/Lib 2 from $/P/Lib@1; delete $/P/Lib; [$/P: $Lib renamed to $Lib 2]",
        "$/P/Lib 2/x.c#2 at $/P/Lib 2/x.c"}},
      {"a subproject's report names its items under the name the subproject had then",
       {"$/P", "$/P/Lib 2"},
       {"$/P/Lib 2/y.c"},
       {Event("$/P", 0, "$Lib added"), Event("$/P/Lib 2", 1, "x.c added"),
        Event("$/P/Lib 2", 5, "x.c renamed to y.c"), Event("$/P", 10, "$Lib renamed to $Lib 2")},
       {Version("$/P/Lib 2/y.c", 1, 1)},
       {"mkdir $/P/Lib; [$/P: $Lib added]", "$/P/Lib 2/y.c#1 at $/P/Lib/x.c",
        "copy $/P/Lib/y.c from $/P/Lib/x.c@1; delete $/P/Lib/x.c; [$/P/Lib: x.c renamed to y.c]",
        "copy $/P/Lib 2 from $/P/Lib@2; delete $/P/Lib; [$/P: $Lib renamed to $Lib 2]"}},
      {"a subproject moved: the pair of entries gives both parents",
       {"$/P", "$/P/A", "$/P/B", "$/P/B/S"},
       {},
       {Event("$/P/A", 10, "$S moved to $/P/B/S"), Event("$/P/B", 10, "$S moved from $/P/B/S")},
       {},
       {"copy $/P/B/S from $/P/A/S@-1; delete $/P/A/S; [$/P/A: $S moved to $/P/B/S]"}},
  };
  for (const Case& c : cases) {
    // `placed` and `branches` stay empty here, and each event was parsed from a text of its own.
    // Nothing but the minutes and the planner's own rules can therefore order these entries.
    TreeInput input;
    input.vssProject = "$/P";
    input.dirs = c.dirs;
    input.files = c.files;
    input.events = c.events;
    input.versions = c.versions;
    EXPECT_EQ(Render(PlanTree(input, NoLeadBytes)), c.steps) << c.name;
  }
}

// A whole project report, entries oldest first as the true order has them:
// the project's own ("a.c added") and its files' ("=name#N"), each at a
// minute. The client writes only the minute, so the report's order is all
// that orders entries of one minute.
struct ReportEntry {
  int minute;
  // A leading '=' marks a file's entry, as in "=a.c#2" for version 2 of a.c; other texts are the
  // project's own actions.
  std::string action;
};

// Both lists come from one parsed text, so the positions in `events` and in `placed` count along
// the same sequence and can be compared.
struct Report {
  std::vector<DatedEvent> events;
  std::vector<PlacedEntry> placed;
};

Report ReadReport(const std::string& project, const std::vector<ReportEntry>& entries) {
  std::string text = "Building list for " + project + "..\r\n\r\n";
  // Numbers for the project's own entries, handed out downwards as the text runs from newest to
  // oldest. File entries use none, so the numbers start higher than needed when there are some:
  // with one own entry among three, it gets 4. They never fall below 2.
  int32_t own = static_cast<int32_t>(entries.size()) + 1;
  // Walks backwards because the report has the newest entry first. The test comes before the
  // decrement, so the unsigned index ends at 0 without wrapping.
  for (size_t i = entries.size(); i-- > 0;) {
    const std::string& action = entries[i].action;
    const std::string user = "User: Admin        Date:  1/02/05   Time:  3:04p\r\n";
    if (action[0] == '=') {
      // The first '#' ends the name, so a file name in these entries must not hold one. In
      // "=a.c#2" it is at index 4, which gives the name "a.c" and the version "2".
      const size_t hash = action.find('#');
      text += "*****  " + action.substr(1, hash - 1) + "  *****\r\nVersion " +
              action.substr(hash + 1) + "\r\n" + user + "Checked in " + project + "\r\n\r\n";
      continue;
    }
    std::string number = std::to_string(own--);
    // Fills the number to four columns, as the header's width is fixed; a number of more than four
    // digits would be cut.
    number.resize(4, ' ');
    text += std::string(17, '*') + "  Version " + number + std::string(17, '*') + "\r\n" + user +
            action + "\r\n\r\n";
  }
  const ProjectHistory history = ParseProjectHistory(text, NoLeadBytes);
  Report report;
  // Each entry's minute by its place.
  for (const ProjectEvent& e : history.events) {
    // Relies on the parser counting positions from the oldest entry, starting at zero, which is
    // the order of `entries`. The text has the same time everywhere, so this lookup is the only
    // source of the minute.
    report.events.push_back({project, e, entries[e.position].minute * 60});
  }
  for (const ItemEntry& item : history.items) {
    // A file's entry is passed on with its version and position but without its minute from
    // `entries`; the minute is given with the version in `versions`.
    report.placed.push_back({project, item.name, item.version, item.position, item.label, 0});
  }
  return report;
}

struct OrderCase {
  const char* name;
  // The present names also settle lines that can be read in several ways. "p renamed to q renamed
  // to r" is taken as "p renamed to q" becoming "r", because $/P/r is listed and "$/P/q renamed to
  // r" is not.
  std::vector<std::string> dirs, files;
  // One report per project. Order is known inside a report only; between two reports it has to
  // come from the minutes and the version numbers.
  std::vector<std::pair<std::string, std::vector<ReportEntry>>> reports;
  // May include versions older than the file's arrival in the project. With "$/Lib/a.c shared" at
  // minute 10, versions 1 and 2 date from minutes 0 and 5, so the file appears as version 2 and
  // version 1 gets no step.
  std::vector<DatedVersion> versions;
  // In {"$/P/Q/a.c", 2, 1} the last number is the version the file was branched at. Version 2 of
  // that path is the branch itself and makes no step; its next check-in, version 3, lands there
  // alone.
  std::vector<BranchEntry> branches;
  std::vector<std::string> steps;
};

// In the case of a share and a check-in in one minute, the report of $/P/Q has the share before
// "=a.c#2". The copy is therefore made from $/P/a.c@0, with version 1, and version 2 then lands at
// both paths. In the opposite order version 2 would land at $/P/a.c alone and the share would copy
// it from there.
TEST(PlanTree, InsideAMinuteTheReportsOrderAndTheVersionNumbersDecide) {
  // A recovered path may have missed check-ins. In the shared file's case $/P/Q/a.c is deleted in
  // step 2 and version 2 lands at $/P/a.c in step 3. The recover copies the path from @1, the last
  // step that still had it, and lands version 2 on top in the same step. A purged file is
  // different: the first a.c of the purge case leaves no step at all.
  const OrderCase cases[] = {
      {"a delete, purge and add of one name in one minute keeps the new file",
       {"$/P"},
       {"$/P/a.c"},
       {{"$/P",
         {{0, "a.c added"},
          {10, "a.c deleted"},
          {10, "a.c purged"},
          {10, "a.c added"},
          {10, "=a.c#1"}}}},
       {Version("$/P/a.c", 1, 10)},
       {},
       {"$/P/a.c#1 at $/P/a.c"}},
      {"a rename away and an add of the same name in one minute: two files",
       {"$/P"},
       {"$/P/a.c", "$/P/b.c"},
       {{"$/P",
         {{0, "a.c added"},
          {0, "=b.c#1"},
          {10, "a.c renamed to b.c"},
          {10, "a.c added"},
          {10, "=a.c#1"}}}},
       {Version("$/P/b.c", 1, 0), Version("$/P/a.c", 1, 10), Version("$/P/b.c", 2, 20)},
       {},
       {"$/P/b.c#1 at $/P/a.c",
        "copy $/P/b.c from $/P/a.c@0; delete $/P/a.c; [$/P: a.c renamed to b.c]",
        "$/P/a.c#1 at $/P/a.c", "$/P/b.c#2 at $/P/b.c"}},
      {"a share and a check-in through the new path in one minute: the share first",
       {"$/P", "$/P/Q"},
       {"$/P/a.c", "$/P/Q/a.c"},
       {{"$/P", {{0, "a.c added"}, {0, "=a.c#1"}, {10, "=a.c#2"}}},
        {"$/P/Q", {{0, "=a.c#1"}, {10, "$/P/a.c shared"}, {10, "=a.c#2"}}}},
       {Version("$/P/a.c", 1, 0), Version("$/P/a.c", 2, 10), Version("$/P/Q/a.c", 1, 0),
        Version("$/P/Q/a.c", 2, 10)},
       {},
       {"$/P/a.c#1 at $/P/a.c", "copy $/P/Q/a.c from $/P/a.c@0; [$/P/Q: $/P/a.c shared]",
        "$/P/a.c#2 at $/P/a.c,$/P/Q/a.c"}},
      {"a branch and a later version through the other path in one minute: only there",
       {"$/P", "$/P/Q"},
       {"$/P/a.c", "$/P/Q/a.c"},
       {{"$/P", {{0, "a.c added"}, {0, "=a.c#1"}, {10, "=a.c#2"}}},
        {"$/P/Q", {{5, "$/P/a.c shared"}, {10, "a.c branched"}}}},
       {Version("$/P/a.c", 1, 0), Version("$/P/a.c", 2, 10), Version("$/P/Q/a.c", 1, 0),
        Version("$/P/Q/a.c", 2, 10), Version("$/P/Q/a.c", 3, 20)},
       {{"$/P/Q/a.c", 2, 1}},
       {"$/P/a.c#1 at $/P/a.c", "copy $/P/Q/a.c from $/P/a.c@0; [$/P/Q: $/P/a.c shared]",
        "$/P/a.c#2 at $/P/a.c", "$/P/Q/a.c#3 at $/P/Q/a.c"}},
      {"a pin written as a share of the project's own path",
       {"$/P"},
       {"$/P/a.c"},
       {{"$/P", {{0, "a.c added"}, {10, "$/P/a.c;1 shared"}}}},
       {Version("$/P/a.c", 1, 0), Version("$/P/a.c", 2, 5), Version("$/P/a.c", 3, 20)},
       {},
       {"$/P/a.c#1 at $/P/a.c", "$/P/a.c#2 at $/P/a.c",
        "replace $/P/a.c from $/P/a.c@0 #1; [$/P: $/P/a.c;1 shared]"}},
      {"a recovered path of a shared file takes the version of its group",
       {"$/P", "$/P/Q"},
       {"$/P/a.c", "$/P/Q/a.c"},
       {{"$/P", {{0, "a.c added"}}},
        {"$/P/Q", {{5, "$/P/a.c shared"}, {10, "a.c deleted"}, {30, "a.c recovered"}}}},
       {Version("$/P/a.c", 1, 0), Version("$/P/a.c", 2, 20), Version("$/P/Q/a.c", 1, 0),
        Version("$/P/Q/a.c", 2, 20)},
       {},
       {"$/P/a.c#1 at $/P/a.c", "copy $/P/Q/a.c from $/P/a.c@0; [$/P/Q: $/P/a.c shared]",
        "delete $/P/Q/a.c; [$/P/Q: a.c deleted]", "$/P/a.c#2 at $/P/a.c",
        "copy $/P/Q/a.c from $/P/Q/a.c@1; $/P/a.c#2 at $/P/Q/a.c; [$/P/Q: a.c recovered]"}},
      {"a recover after its parent was renamed: where the parent stands then",
       {"$/P", "$/P/Lib2"},
       {"$/P/Lib2/a.c"},
       {{"$/P", {{0, "$Lib added"}, {10, "$Lib renamed to $Lib2"}}},
        {"$/P/Lib2", {{1, "a.c added"}, {5, "a.c deleted"}, {20, "a.c recovered"}}}},
       {Version("$/P/Lib2/a.c", 1, 1)},
       {},
       {"mkdir $/P/Lib; [$/P: $Lib added]", "$/P/Lib2/a.c#1 at $/P/Lib/a.c",
        "delete $/P/Lib/a.c; [$/P/Lib: a.c deleted]",
        "copy $/P/Lib2 from $/P/Lib@2; delete $/P/Lib; [$/P: $Lib renamed to $Lib2]",
        "copy $/P/Lib2/a.c from $/P/Lib/a.c@1; [$/P/Lib2: a.c recovered]"}},
      {"a name holding the report's words: the reading that fits today's names",
       {"$/P"},
       {"$/P/r", "$/P/new deleted"},
       {{"$/P",
         {{0, "p renamed to q added"},
          {0, "old added added"},
          {10, "p renamed to q renamed to r"},
          {20, "old added renamed to new deleted"}}}},
       {Version("$/P/r", 1, 0), Version("$/P/new deleted", 1, 0)},
       {},
       {"$/P/new deleted#1 at $/P/old added; $/P/r#1 at $/P/p renamed to q",
        "copy $/P/r from $/P/p renamed to q@0; delete $/P/p renamed to q; [$/P: p renamed to q "
        "renamed to r]",
        "copy $/P/new deleted from $/P/old added@1; delete $/P/old added; [$/P: old added "
        "renamed to new deleted]"}},
      {"a subproject moved in from outside appears with what it holds then",
       {"$/P", "$/P/S"},
       {"$/P/S/x.c"},
       {{"$/P", {{10, "$S moved from $/Out/S"}}}, {"$/P/S", {{0, "x.c added"}}}},
       {Version("$/P/S/x.c", 1, 0), Version("$/P/S/x.c", 2, 20)},
       {},
       {"mkdir $/P/S; $/P/S/x.c#1 at $/P/S/x.c; [$/P: $S moved from $/Out/S]",
        "$/P/S/x.c#2 at $/P/S/x.c"}},
      {"a subproject moved out and back: gone meanwhile, back with what it holds then",
       {"$/P", "$/P/S"},
       {"$/P/S/x.c"},
       {{"$/P", {{0, "$S added"}, {10, "$S moved to $/Out/S"}, {20, "$S moved from $/Out/S"}}},
        {"$/P/S", {{1, "x.c added"}}}},
       {Version("$/P/S/x.c", 1, 1), Version("$/P/S/x.c", 2, 15)},
       {},
       {"mkdir $/P/S; [$/P: $S added]", "$/P/S/x.c#1 at $/P/S/x.c",
        "delete $/P/S; [$/P: $S moved to $/Out/S]",
        "copy $/P/S from $/P/S@1; $/P/S/x.c#2 at $/P/S/x.c; [$/P: $S moved from $/Out/S]"}},
      {"a file shared in from outside appears at the share with the version it has then",
       {"$/P"},
       {"$/P/a.c"},
       {{"$/P", {{10, "$/Lib/a.c shared"}}}},
       {Version("$/P/a.c", 1, 0), Version("$/P/a.c", 2, 5), Version("$/P/a.c", 3, 20)},
       {},
       {"$/P/a.c#2 at $/P/a.c; [$/P: $/Lib/a.c shared]", "$/P/a.c#3 at $/P/a.c"}},
      {"a file shared in from outside at a version holds it: later check-ins stay outside",
       {"$/P"},
       {"$/P/a.c"},
       {{"$/P", {{10, "$/Lib/a.c;1 shared"}}}},
       {Version("$/P/a.c", 1, 0), Version("$/P/a.c", 2, 5), Version("$/P/a.c", 3, 20)},
       {},
       {"$/P/a.c#1 at $/P/a.c; [$/P: $/Lib/a.c;1 shared]"}},
  };
  for (const OrderCase& c : cases) {
    TreeInput input;
    input.vssProject = "$/P";
    input.dirs = c.dirs;
    input.files = c.files;
    // The reports are pooled into one input; each entry keeps its project, which tells the planner
    // whose positions belong together.
    for (const auto& [project, entries] : c.reports) {
      Report report = ReadReport(project, entries);
      input.events.insert(input.events.end(), report.events.begin(), report.events.end());
      input.placed.insert(input.placed.end(), report.placed.begin(), report.placed.end());
    }
    input.versions = c.versions;
    input.branches = c.branches;
    const TreePlan plan = PlanTree(input, NoLeadBytes);
    EXPECT_EQ(Render(plan), c.steps) << c.name;
    // Right steps are not enough: an entry that could not be read or placed must fail the case
    // even if the steps match.
    EXPECT_TRUE(plan.unreadable.empty() && plan.strays.empty()) << c.name;
  }
}

// Two kinds of trouble are kept apart: a line whose names cannot be settled goes to `unreadable`,
// and a line with an action the planner does not know goes to `unknownActions`.
TEST(PlanTree, ALineOfNamesThatFitsTwoWaysOrAnUnknownOneIsNamed) {
  TreeInput input;
  input.vssProject = "$/P";
  input.dirs = {"$/P"};
  // Both names are listed so that "a renamed to b renamed to c" stays open: either "a" became "b
  // renamed to c", or "a renamed to b" became "c". The report adds both possible sources as well,
  // so neither end decides it.
  input.files = {"$/P/b renamed to c", "$/P/c"};
  const Report report = ReadReport("$/P", {{0, "a added"},
                                           {0, "a renamed to b added"},
                                           {10, "a renamed to b renamed to c"},
                                           {20, "c archived"}});
  input.events = report.events;
  input.versions = {Version("$/P/c", 1, 0), Version("$/P/b renamed to c", 1, 0)};
  const TreePlan plan = PlanTree(input, NoLeadBytes);
  // Once one line cannot be read, the names before it fit no reading either.
  EXPECT_EQ(plan.unreadable, (std::vector<std::string>{"$/P: a renamed to b added",
                                                       "$/P: a renamed to b renamed to c"}));
  EXPECT_EQ(plan.unknownActions, std::vector<std::string>{"$/P: c archived"});
}

// Real reports disagree at times: what fits no tree is named and left out,
// the rest planned.
TEST(PlanTree, EntriesThatFitNoTreeAreNamed) {
  TreeInput input;
  input.vssProject = "$/P";
  input.dirs = {"$/P"};
  input.files = {"$/P/a.c"};
  // The unpin follows the delete in the same minute, when a.c is gone, and no entry ever pinned
  // it.
  const Report report = ReadReport(
      "$/P", {{0, "a.c added"}, {5, "a.c deleted"}, {5, "$/P/a.c unpinned"}, {8, "a.c recovered"}});
  input.events = report.events;
  input.versions = {Version("$/P/a.c", 1, 0), Version("$/P/a.c", 2, 10)};
  // Nothing in the report shares or branches a.c, so this entry has no other path to part from.
  // Version 2 is then planned as an ordinary check-in instead of being taken for the branch.
  input.branches = {{"$/P/a.c", 2, 1}};
  const TreePlan plan = PlanTree(input, NoLeadBytes);
  EXPECT_EQ(Render(plan),
            (std::vector<std::string>{"$/P/a.c#1 at $/P/a.c", "delete $/P/a.c; [$/P: a.c deleted]",
                                      "copy $/P/a.c from $/P/a.c@0; [$/P: a.c recovered]",
                                      "$/P/a.c#2 at $/P/a.c"}));
  // The order of the list is checked too: the branch entry comes before the unpin.
  EXPECT_EQ(plan.inconsistent,
            (std::vector<std::string>{"$/P/a.c: Branched at version 1", "$/P: $/P/a.c unpinned"}));
}

// Only one of the seven events leaves a mark in the steps. An item that was deleted and is missing
// from `files` and `dirs` has no versions to plan, so its add, delete and purge are dropped
// together and its path is reported instead.
TEST(PlanTree, DeletedItemsNotListedAreNamedAndLeaveNoTrace) {
  TreeInput input;
  input.vssProject = "$/P";
  input.dirs = {"$/P"};
  input.files = {"$/P/a.c"};
  input.events = {Event("$/P", 0, "a.c added"),      Event("$/P", 0, "old.c added"),
                  Event("$/P", 10, "old.c deleted"), Event("$/P", 12, "$Gone added"),
                  Event("$/P", 15, "$Gone deleted"), Event("$/P", 16, "a.c archived"),
                  Event("$/P", 20, "old.c purged")};
  input.versions = {Version("$/P/a.c", 1, 0)};
  const TreePlan plan = PlanTree(input, NoLeadBytes);
  EXPECT_EQ(Render(plan), std::vector<std::string>{"$/P/a.c#1 at $/P/a.c"});
  // Each lost item is named once, although old.c has both a delete and a purge. "$Gone" becomes
  // the path $/P/Gone, without the sign that marks a subproject in the report.
  EXPECT_EQ(plan.notMigrated, (std::vector<std::string>{"$/P/old.c", "$/P/Gone"}));
  EXPECT_EQ(plan.unknownActions, std::vector<std::string>{"$/P: a.c archived"});
}

// $/P/New is left out because its add gives the moment it appears, while no entry says when
// $/P/Old came. The project's own root is not listed either, though it has no add.
TEST(PlanTree, OnlyFoldersWithoutAnAddAreImported) {
  TreeInput input;
  input.vssProject = "$/P";
  input.dirs = {"$/P", "$/P/Old", "$/P/New"};
  input.events = {Event("$/P", 5, "$New added")};
  EXPECT_EQ(PlanTree(input, NoLeadBytes).importFolders, std::vector<std::string>{"$/P/Old"});
}

// A version adds its file where it is new and changes it elsewhere; a
// share at a version copies from where that version landed, under the
// name it had then.
TEST(PlanTree, LandingsAddWhereNewAndSharesCopyTheVersionWhereItLanded) {
  TreeInput input;
  input.vssProject = "$/P";
  input.dirs = {"$/P", "$/P/Q"};
  input.files = {"$/P/Q/b.c", "$/P/b.c"};
  // The share names b.c at version 1, but that version landed when the file was still a.c. The
  // copy is therefore taken from $/P/a.c@0 and not from the newer $/P/b.c. Being shared at a
  // version, $/P/Q/b.c also stays out of version 3, which lands at $/P/b.c alone.
  input.events = {Event("$/P", 0, "a.c added"), Event("$/P", 15, "a.c renamed to b.c"),
                  Event("$/P/Q", 20, "$/P/b.c;1 shared")};
  // Three check-ins listed under two paths; the plan must hold each of them once.
  input.versions = {Version("$/P/b.c", 1, 0),    Version("$/P/b.c", 2, 10),
                    Version("$/P/b.c", 3, 30),   Version("$/P/Q/b.c", 1, 0),
                    Version("$/P/Q/b.c", 2, 10), Version("$/P/Q/b.c", 3, 30)};
  const TreePlan plan = PlanTree(input, NoLeadBytes);
  EXPECT_EQ(
      Render(plan),
      (std::vector<std::string>{
          "$/P/Q/b.c#1 at $/P/a.c", "$/P/Q/b.c#2 at $/P/a.c",
          "copy $/P/b.c from $/P/a.c@1; delete $/P/a.c; [$/P: a.c renamed to b.c]",
          "copy $/P/Q/b.c from $/P/a.c@0; [$/P/Q: $/P/b.c;1 shared]", "$/P/Q/b.c#3 at $/P/b.c"}));
  // Collects the flags in step order. Copies are operations and not landings, so they add nothing
  // to this list.
  std::vector<bool> adds;
  for (const PlanStep& step : plan.steps) {
    for (const auto& landings : step.landings) {
      for (const Landing& l : landings) adds.push_back(l.adds);
    }
  }
  // Version 1 creates a.c and version 2 changes it. Version 3 is the first to land at b.c, yet it
  // adds nothing, because the rename's copy has already put the file there.
  EXPECT_EQ(adds, (std::vector<bool>{true, false, false}));
}

// Comment, events and landing paths are joined differently: a single event follows the comment
// after a space, while the paths come after a blank line, one per line.
TEST(StepMessage, EventsAndLandingPaths) {
  PlanStep one;
  one.comment = "tidy";
  one.events = {"$/Product/src: old.c renamed to new.c"};
  EXPECT_EQ(StepMessage(one, "$/Product"), "tidy $/Product/src: old.c renamed to new.c");
  PlanStep shared;
  shared.comment = "fix";
  shared.versions = {{"$/Product/a.c", 3}};
  // The two landings differ in their flag, yet their lines have the same form: the flag does not
  // show in the message. Paths are written relative to the project, so $/Product/lib/a.c becomes
  // lib/a.c, whereas events keep their full paths.
  shared.landings = {{{"$/Product/a.c", false}, {"$/Product/lib/a.c", true}}};
  EXPECT_EQ(StepMessage(shared, "$/Product"), "fix\n\na.c (vss 3)\nlib/a.c (vss 3)");
  // Events without a comment begin the message.
  PlanStep bare;
  // Two events take a line each, and with no comment before them the message starts without a
  // space or an empty line.
  bare.events = {"$/Product: a.c deleted", "$/Product/lib: $/Product/a.c shared"};
  EXPECT_EQ(StepMessage(bare, "$/Product"),
            "$/Product: a.c deleted\n$/Product/lib: $/Product/a.c shared");
}

}  // namespace
}  // namespace tessark
