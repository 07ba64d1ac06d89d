#include "plan/tag_plan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plan/tag_labels.h"

namespace tessark {
namespace {

bool NoLeadBytes(unsigned char) {
  return false;
}

// A step of versions at `minute`, each "path#N".
PlanStep Versions(int minute, std::vector<FileVersion> versions) {
  PlanStep step;
  step.versions = std::move(versions);
  step.date = minute * 60;
  step.user = "Jane";
  return step;
}

// A version other than 0 makes this a label on a file, naming the version it was put on. Left at
// 0, it is a label on a project.
TagLabel Label(const std::string& path, const std::string& name, int minute, int32_t version = 0) {
  TagLabel label;
  label.path = path;
  label.file = version != 0;
  label.name = name;
  label.user = "Build";
  label.comment = " cut";
  label.time = minute * 60;
  label.version = version;
  return label;
}

// Every step in one line: its minute, then its operations (tag paths in
// brackets) or its versions.
std::vector<std::string> Render(const std::vector<PlanStep>& plan) {
  std::vector<std::string> lines;
  for (const PlanStep& step : plan) {
    std::string line = std::to_string(step.date / 60) + ":";
    auto path = [](const TreeOperation& o) { return o.inTags ? "[" + o.path + "]" : o.path; };
    for (const TreeOperation& o : step.operations) {
      const std::string from = " from " + o.fromPath + "@" + std::to_string(o.fromStep);
      switch (o.kind) {
        case TreeOperationKind::kMakeFolder:
          line += " mkdir " + path(o) + ";";
          break;
        case TreeOperationKind::kDelete:
          line += " delete " + path(o) + ";";
          break;
        case TreeOperationKind::kCopy:
          line += " copy " + path(o) + from + ";";
          break;
        case TreeOperationKind::kReplace:
          line += " replace " + path(o) + from + " #" + std::to_string(o.version) + ";";
          break;
      }
    }
    for (const FileVersion& v : step.versions) {
      line += " " + v.projectPath + "#" + std::to_string(v.number);
    }
    for (const std::string& e : step.events) line += " " + e;
    lines.push_back(line);
  }
  return lines;
}

// Today's tree: $/P with a.c (versions at minutes 1 and 5), lib/b.c
// (minute 3), lib/c.c (minute 8).
std::vector<PlanStep> CurrentPlan() {
  // Indexes 0 to 3 hold minutes 1, 3, 5 and 8, and the numbers after @ in the expected lines count
  // from there. A label at minute 4 copies from @1, the last step before it.
  return {Versions(1, {{"$/P/a.c", 1}}), Versions(3, {{"$/P/lib/b.c", 1}}),
          Versions(5, {{"$/P/a.c", 2}}), Versions(8, {{"$/P/lib/c.c", 1}})};
}

TEST(PlanTags, PutsEachLabelAtItsMomentAsACopyWithHistory) {
  struct Case {
    const char* name;
    std::vector<TagLabel> labels;
    std::vector<std::string> steps;  // the tag steps, in plan order, with the step before each
    std::vector<std::string> lines = {};
  } cases[] = {
      {"a project label copies the whole tree as it was",
       {Label("$/P", "1.0", 4)},
       {"3: $/P/lib/b.c#1", "4: mkdir []; copy [1.0] from $/P@1; (label \"1.0\")"}},
      {"a label before any check-in copies the import's tree",
       {Label("$/P", "start", 0)},
       {"0: mkdir []; copy [start] from $/P@-1; (label \"start\")"}},
      {"a subproject label fills its part, parents made",
       {Label("$/P/lib", "lib 1", 9)},
       {"8: $/P/lib/c.c#1",
        "9: mkdir []; mkdir [lib 1]; copy [lib 1/lib] from $/P/lib@3; (label \"lib 1\")"}},
      {"a file label copies the version it names from where it landed",
       {Label("$/P/a.c", "fix", 6, 2)},
       {"5: $/P/a.c#2",
        "6: mkdir []; mkdir [fix]; copy [fix/a.c] from $/P/a.c@2; (label \"fix\")"}},
      {"a label on an older check-in copies that version",
       {Label("$/P/a.c", "old", 1, 1)},
       {"1: $/P/a.c#1",
        "1: mkdir []; mkdir [old]; copy [old/a.c] from $/P/a.c@0; (label \"old\")"}},
      {"a file label below a project label of its name replaces the file after it",
       {Label("$/P/a.c", "Rel", 2, 1), Label("$/p", "rel", 6)},
       {"5: $/P/a.c#2", "6: mkdir []; copy [Rel] from $/p@2; (label \"rel\")",
        "6: replace [Rel/a.c] from $/P/a.c@0 #1; (label \"Rel\")"}},
      {"a subproject label below a project label of its name replaces that part",
       {Label("$/P/lib", "R", 4), Label("$/P", "R", 9)},
       {"8: $/P/lib/c.c#1", "9: mkdir []; copy [R] from $/P@3; (label \"R\")",
        "9: delete [R/lib]; copy [R/lib] from $/P/lib@1; (label \"R\")"}},
      {"a file that had no version at the label's moment is not in the tag",
       {Label("$/P", "early", 2), Label("$/P/lib/b.c", "early", 4, 1)},
       {"1: $/P/a.c#1", "2: mkdir []; copy [early] from $/P@0; (label \"early\")",
        "3: $/P/lib/b.c#1", "4: copy [early/lib/b.c] from $/P/lib/b.c@2; (label \"early\")"}},
      {"a file label without a version makes no step", {Label("$/P/lib/c.c", "none", 4, 3)}, {}},
      {"a name that cannot stand as a path segment is mapped, two that meet are numbered",
       {Label("$/P", " Build/7", 2), Label("$/P", "Build_7", 6), Label("$/P", "..", 7)},
       {"1: $/P/a.c#1", "2: mkdir []; copy [_Build_7] from $/P@0; (label \" Build/7\")",
        "5: $/P/a.c#2", "6: copy [Build_7] from $/P@3; (label \"Build_7\")",
        "7: copy [__] from $/P@3; (label \"..\")"},
       {"Label \" Build/7\" is tagged as \"_Build_7\"", "Label \"..\" is tagged as \"__\""}},
      {"two names that map to one folder: the later takes a number",
       {Label("$/P", "a/b", 2), Label("$/P", "a_b", 6), Label("$/P", "A\\b", 7)},
       {"1: $/P/a.c#1", "2: mkdir []; copy [a_b] from $/P@0; (label \"a/b\")", "5: $/P/a.c#2",
        "6: copy [a_b (2)] from $/P@3; (label \"a_b\")",
        "7: copy [A_b (3)] from $/P@3; (label \"A\\b\")"},
       {"Label \"a/b\" is tagged as \"a_b\"",
        "Label \"a_b\" is tagged as \"a_b (2)\": \"a_b\" is the tag of an earlier label",
        "Label \"A\\b\" is tagged as \"A_b\"",
        "Label \"A\\b\" is tagged as \"A_b (3)\": \"A_b\" is the tag of an earlier label"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PlanStep> plan = CurrentPlan();
    TagInput input{"$/P", {"$/P/lib"}, c.labels, {}};
    const TagPlan tags = PlanTags(input, &plan, NoLeadBytes);
    const std::vector<std::string> all = Render(plan);
    // Each tag step, and the step just before it in the plan.
    std::vector<std::string> shown;
    for (size_t i = 0; i < plan.size(); ++i) {
      if (plan[i].operations.empty()) continue;
      if (i > 0 && plan[i - 1].operations.empty() &&
          (shown.empty() || shown.back() != all[i - 1])) {
        shown.push_back(all[i - 1]);
      }
      shown.push_back(all[i]);
    }
    EXPECT_EQ(shown, c.steps);
    EXPECT_EQ(tags.lines, c.lines);
  }
}

// A project label whose source is spelt with a final slash (here the root,
// "$/"): a file label of its name after it replaces the file at its place
// in that tag.
TEST(PlanTags, ARootProjectLabelHoldsItsFilesBelowTheTag) {
  std::vector<PlanStep> plan = CurrentPlan();
  TagInput input{"$/", {"$/P", "$/P/lib"}, {Label("$/P/a.c", "R", 2, 1), Label("$/", "R", 6)}, {}};
  PlanTags(input, &plan, NoLeadBytes);
  std::vector<std::string> tagSteps;
  for (const std::string& line : Render(plan)) {
    if (line.find('[') != std::string::npos) tagSteps.push_back(line);
  }
  EXPECT_EQ(tagSteps,
            (std::vector<std::string>{"6: mkdir []; copy [R] from $/@2; (label \"R\")",
                                      "6: replace [R/P/a.c] from $/P/a.c@0 #1; (label \"R\")"}));
}

// A label's place: the first of its minute in the reports' order that names
// it or names none; without one, after every step dated not later than it.
TEST(PlanTags, PlacesALabelByTheReportsOrderElseByTheStepsDates) {
  std::vector<PlanStep> plan = CurrentPlan();
  plan.insert(plan.begin() + 3, Versions(5, {{"$/P/lib/b.c", 2}}));
  TagInput input{"$/P",
                 {"$/P/lib"},
                 {Label("$/P", "A", 5), Label("$/P", "B", 5), Label("$/P", "C", 5),
                  Label("$/P", "D", 6), Label("$/P", "E", 3)},
                 {{"b", 5 * 60, 1}, {"", 5 * 60 + 30, 3}, {"A", 5 * 60 + 59, 2}}};
  PlanTags(input, &plan, NoLeadBytes);
  EXPECT_EQ(Render(plan),
            (std::vector<std::string>{
                "1: $/P/a.c#1", "5: mkdir []; copy [B] from $/P@0; (label \"B\")",
                "3: $/P/lib/b.c#1", "3: copy [E] from $/P@2; (label \"E\")", "5: $/P/a.c#2",
                "5: copy [A] from $/P@4; (label \"A\")", "5: copy [C] from $/P@4; (label \"C\")",
                "5: $/P/lib/b.c#2", "6: copy [D] from $/P@7; (label \"D\")", "8: $/P/lib/c.c#1"}));
}

// The tree as it was: the subproject was renamed after the label, and a
// later copy names a step before the tag steps go in.
TEST(PlanTags, CopiesFromTheTreeAsItWasAndKeepsEveryCopySource) {
  std::vector<PlanStep> plan = {Versions(1, {{"$/P/new/a.c", 1}}), Versions(5, {}),
                                Versions(7, {})};
  plan[0].landings = {{{"$/P/old/a.c", true}}};
  plan[1].operations = {{TreeOperationKind::kCopy, "$/P/new", "$/P/old", 0},
                        {TreeOperationKind::kDelete, "$/P/old", "", kImportStep}};
  plan[2].operations = {{TreeOperationKind::kCopy, "$/P/again", "$/P/new", 1}};
  TagInput input{"$/P", {"$/P/old"}, {Label("$/P/new", "sub", 2), Label("$/P", "all", 6)}, {}};
  PlanTags(input, &plan, NoLeadBytes);
  EXPECT_EQ(Render(plan),
            (std::vector<std::string>{
                "1: $/P/new/a.c#1",
                "2: mkdir []; mkdir [sub]; copy [sub/old] from $/P/old@0; (label \"sub\")",
                "5: copy $/P/new from $/P/old@0; delete $/P/old;",
                "6: copy [all] from $/P@2; (label \"all\")",
                "7: copy $/P/again from $/P/new@2;",
            }));
}

// A shared file's versions are read through one path and land at both; the
// other path's report names the label too, and its folder was renamed since.
TEST(PlanTags, TagsAShareMemberAtItsOwnPath) {
  std::vector<PlanStep> plan = {Versions(1, {{"$/P/a/m.c", 1}}), Versions(3, {{"$/P/a/m.c", 2}}),
                                Versions(6, {})};
  plan[0].landings = {{{"$/P/a/m.c", true}, {"$/P/old/m.c", true}}};
  plan[1].landings = {{{"$/P/a/m.c", false}, {"$/P/old/m.c", false}}};
  plan[2].operations = {{TreeOperationKind::kCopy, "$/P/new", "$/P/old", 1},
                        {TreeOperationKind::kDelete, "$/P/old", "", kImportStep}};
  TagInput input{"$/P",
                 {"$/P/a", "$/P/old"},
                 {Label("$/P/a/m.c", "r1", 4, 2), Label("$/P/new/m.c", "r1", 4, 2)},
                 {}};
  PlanTags(input, &plan, NoLeadBytes);
  EXPECT_EQ(Render(plan),
            (std::vector<std::string>{
                "1: $/P/a/m.c#1",
                "3: $/P/a/m.c#2",
                "4: mkdir []; mkdir [r1]; mkdir [r1/a]; copy [r1/a/m.c] from $/P/a/m.c@1; (label "
                "\"r1\")",
                "4: mkdir [r1/old]; copy [r1/old/m.c] from $/P/old/m.c@1; (label \"r1\")",
                "6: copy $/P/new from $/P/old@1; delete $/P/old;",
            }));
}

// With the tree as it was a file label is tagged where its version landed:
// a path the file was shared to after the label has no part in it, though
// its report names the label too.
TEST(PlanTags, APathSharedAfterTheLabelHasNoPartInIt) {
  std::vector<PlanStep> plan = {Versions(1, {{"$/P/b/m.c", 1}}), Versions(6, {})};
  plan[0].landings = {{{"$/P/a/m.c", true}}};
  plan[1].operations = {{TreeOperationKind::kCopy, "$/P/b/m.c", "$/P/a/m.c", 0}};
  plan[1].events = {"$/P/b: $/P/a/m.c shared"};
  TagInput input{"$/P",
                 {"$/P/a", "$/P/b"},
                 {Label("$/P/a/m.c", "r1", 4, 1), Label("$/P/b/m.c", "r1", 4, 1)},
                 {}};
  PlanTags(input, &plan, NoLeadBytes);
  EXPECT_EQ(Render(plan), (std::vector<std::string>{
                              "1: $/P/b/m.c#1",
                              "4: mkdir []; mkdir [r1]; mkdir [r1/a]; copy [r1/a/m.c] from "
                              "$/P/a/m.c@0; (label \"r1\")",
                              "6: copy $/P/b/m.c from $/P/a/m.c@0; $/P/b: $/P/a/m.c shared",
                          }));
}

// A label block in a file's report is a project's label seen from below
// when a project above the file carries that name at that moment, else the
// file's own label, tagged (and promoted over a project label) as a
// numbered one is.
TEST(LabelsOf, AFileBlockIsTheFilesOwnUnlessAProjectAboveCarriesIt) {
  auto block = [](const std::string& name, const std::string& time) {
    HistoryLabel label;
    label.name = name;
    label.user = "Build";
    label.date = "1/02/05";
    label.time = time;
    label.version = 1;
    return label;
  };
  auto projectLabel = [](const std::string& name, const std::string& time, bool fromAbove) {
    ProjectEvent e;
    e.action = ProjectAction::kLabeled;
    e.labelName = name;
    e.fromAbove = fromAbove;
    e.hasUserLine = true;
    e.user = "Build";
    e.date = "1/02/05";
    e.time = time;
    return e;
  };
  // The file's own numbered label keeps its place among the blocks; a
  // second file shows the same blocks, kept once.
  HistoryLabel mine = block("mine", "3:00p");
  mine.number = 2;
  const std::string path = "$/P/lib/a.c", other = "$/P/lib/b.c";
  const auto table = std::make_shared<LabelBlocks>();
  std::vector<ListedHistory> files;
  for (const std::string* item : {&path, &other}) {
    FileHistory history;
    history.labels = {block("own", "3:00p"),   mine,
                      block("lib 1", "3:01p"), block("top", "3:02p"),
                      block("above", "3:03p"), block("R", "3:09p")};
    files.push_back(ListHistory(item, std::move(history), table));
  }
  ASSERT_EQ(files[1].blocks.size(), 2u);
  EXPECT_EQ(files[1].blocks[1].first, files[0].blocks[1].first);
  EXPECT_EQ(files[1].blocks[1].count, 4u);
  std::vector<ProjectReport> reports(2);
  reports[0].projectPath = "$/P";
  reports[0].history.events = {projectLabel("top", "3:02p", false),
                               projectLabel("above", "3:03p", true),
                               projectLabel("R", "3:04p", false)};
  reports[1].projectPath = "$/P/lib";
  reports[1].history.events = {projectLabel("lib 1", "3:01p", false),
                               projectLabel("top", "3:02p", true)};
  std::vector<std::string> seen;
  for (const SeenLabel& label : LabelsOf(files, reports, "$/P", NoLeadBytes)) {
    seen.push_back(label.name + " on " + label.path);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "top on $/P", "above on $/P", "R on $/P", "lib 1 on $/P/lib",
                      "own on $/P/lib/a.c", "mine on $/P/lib/a.c", "R on $/P/lib/a.c",
                      "own on $/P/lib/b.c", "mine on $/P/lib/b.c", "R on $/P/lib/b.c"}));
}

}  // namespace
}  // namespace tessark
