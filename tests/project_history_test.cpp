/*
 * Builds SourceSafe project reports as text, runs them through ParseProjectHistory and compares
 * the events, written out by Describe, with expected text. Own and Item each build one entry as a
 * list of lines, and Report joins entries under the opening line in the order given, newest first.
 * Cases that need a cut or a damaged report append raw text to what Report returns. The table
 * cases run under both lead-byte tests; two further tests look at the user line's fields and at
 * double-byte names.
 */
#include "sourcesafe/project_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"

namespace tessark {
namespace {

// Seventeen stars stand on both sides of a numbered header; twenty-two stand alone above a label
// that has no version number.
const std::string kStars17(17, '*');
const std::string kStars22(22, '*');
const std::string kOpening = "Building list for $/Product/src.........";

// The default date and time begin with a blank of their own, so the line reads "Date:  1/02/05"
// with two blanks, as for a one-digit month.
std::string User(const std::string& name = "Admin", const std::string& date = " 1/02/05",
                 const std::string& time = " 3:04p") {
  std::string field = name;
  // Pads to twelve columns and never cuts: "Admin" gains seven blanks, while a name longer than
  // twelve keeps its length.
  field.resize(std::max<size_t>(name.size(), 12), ' ');
  return "User: " + field + " Date: " + date + "   Time: " + time;
}

// An entry of the project's own, as the client writes it: the header, the
// user line, the action line and any further lines, then a blank line.
std::vector<std::string> Own(int number, const std::string& action,
                             std::vector<std::string> more = {}) {
  std::string padded = std::to_string(number);
  // The number fills four columns, so 3 gives "3   " before the stars; a number of five digits
  // would be kept whole.
  padded.resize(std::max<size_t>(padded.size(), 4), ' ');
  std::vector<std::string> lines = {kStars17 + "  Version " + padded + kStars17, User(), action};
  // Further lines go before the closing blank line, so a comment passed here still belongs to the
  // entry.
  lines.insert(lines.end(), more.begin(), more.end());
  lines.push_back("");
  return lines;
}

// An entry of a file in the project.
std::vector<std::string> Item(const std::string& name, int number, std::vector<std::string> lines) {
  std::vector<std::string> entry = {"*****  " + name + "  *****",
                                    "Version " + std::to_string(number), User("Jane")};
  entry.insert(entry.end(), lines.begin(), lines.end());
  entry.push_back("");
  return entry;
}

// Nothing follows the last entry, so a case can add a cut tail with "+". Entries go in newest
// first while the expected texts run oldest first, so the parser has to turn the order round.
std::string Report(std::vector<std::vector<std::string>> entries) {
  std::string text = kOpening + "\r\n\r\n";
  for (const auto& entry : entries) {
    for (const std::string& line : entry) text += line + "\r\n";
  }
  return text;
}

// The switch has no default, so a compiler can warn when an enumerator is added without a name
// here. "?" is left for a value outside the enumeration.
const char* ActionName(ProjectAction action) {
  switch (action) {
    case ProjectAction::kCreated:
      return "created";
    case ProjectAction::kAdded:
      return "added";
    case ProjectAction::kDeleted:
      return "deleted";
    case ProjectAction::kRecovered:
      return "recovered";
    case ProjectAction::kDestroyed:
      return "destroyed";
    case ProjectAction::kPurged:
      return "purged";
    case ProjectAction::kRenamed:
      return "renamed";
    case ProjectAction::kShared:
      return "shared";
    case ProjectAction::kSharedPinned:
      return "shared-pinned";
    case ProjectAction::kBranched:
      return "branched";
    case ProjectAction::kMovedFrom:
      return "moved-from";
    case ProjectAction::kMovedTo:
      return "moved-to";
    case ProjectAction::kPinned:
      return "pinned";
    case ProjectAction::kUnpinned:
      return "unpinned";
    case ProjectAction::kLabeled:
      return "labeled";
    case ProjectAction::kOther:
      return "other";
  }
  return "?";
}

// One line per event, oldest first, so that a difference shows as text:
//   #3 added $sub [name] ->[new] path;2 "comment" label "name" "comment" above
std::string Describe(const ProjectHistory& h) {
  std::string text;
  for (const ProjectEvent& e : h.events) {
    text += "#" + std::to_string(e.number) + " " + ActionName(e.action);
    // The raw line goes between angle brackets so that blanks at its ends show: a line " added"
    // prints as "< added>".
    if (e.action == ProjectAction::kOther) text += " <" + e.actionLine + ">";
    if (!e.name.empty()) text += std::string(" ") + (e.subproject ? "$" : "") + "[" + e.name + "]";
    if (!e.newName.empty()) text += " ->[" + e.newName + "]";
    if (!e.path.empty()) text += " " + e.path;
    // Version 0 means that the event names no version, so a plain share prints its path without
    // ";N".
    if (e.version != 0) text += ";" + std::to_string(e.version);
    if (!e.comment.empty()) text += " \"" + e.comment + "\"";
    if (e.action == ProjectAction::kLabeled) {
      // Both label texts are printed even when empty, unlike the optional parts above.
      text += " label \"" + e.labelName + "\" \"" + e.labelComment + "\"";
    }
    if (e.fromAbove) text += " above";
    text += "\n";
  }
  // The count only decides whether the line appears; the numbers printed come from the list.
  if (h.missingCount > 0) {
    text += "missing";
    for (int32_t n : h.missing) text += " " + std::to_string(n);
    text += "\n";
  }
  if (h.damaged) text += "damaged\n";
  return text;
}

// The initialisers in the table depend on this field order. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits or underscores.
struct ProjectCase {
  const char* name;
  std::string report;
  std::string expected;  ///< as Describe writes it
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of the whole report.
void PrintTo(const ProjectCase& c, std::ostream* os) {
  *os << c.name;
}

// Objects at namespace scope in one file are initialised in the order they are defined, so this
// one and the star strings must stay above the table that copies them.
const std::vector<std::string> kCreated = Own(1, "Created");

// A few rules run through the table. "$/Lib/util.c;4 shared" splits into a name, a path and
// version 4, but ";x" is no number and leaves the whole line as "other". An entry cut off before
// its action line is dropped and its number counts as missing: with 3 whole and 2 cut, "missing 1
// 2" follows. Numbers skipped between two whole entries are not missing. Comment text keeps the
// blank after its colon, and its lines are joined with one blank.
const ProjectCase kProjectCases[] = {
    {"EveryAction",
     Report({Own(17, "$/Product/build.xml unpinned"),
             Own(16, "$/Product/build.xml pinned to version 3"), Own(15, "$/Lib/util.c;4 shared"),
             Own(14, "$/Lib/io.c shared"), Own(13, "$lib moved to $/Product/lib"),
             Own(12, "$old lib moved from $/Old"), Own(11, "$tools renamed to $Tools 2"),
             Own(10, "read me.txt renamed to README.txt"), Own(9, "io.c branched"),
             Own(8, "gone.c purged"), Own(7, "x.c destroyed"), Own(6, "a.c recovered"),
             Own(5, "a.c deleted"), Own(4, "$sub added"),
             Own(3, "main.v1.c added", {"Comment: first file"}), Own(2, "a.c added"), kCreated}),
     "#1 created\n#2 added [a.c]\n#3 added [main.v1.c] \" first file\"\n#4 added $[sub]\n"
     "#5 deleted [a.c]\n#6 recovered [a.c]\n#7 destroyed [x.c]\n#8 purged [gone.c]\n"
     "#9 branched [io.c]\n#10 renamed [read me.txt] ->[README.txt]\n"
     "#11 renamed $[tools] ->[Tools 2]\n#12 moved-from $[old lib] $/Old\n"
     "#13 moved-to $[lib] $/Product/lib\n#14 shared [io.c] $/Lib/io.c\n"
     "#15 shared-pinned [util.c] $/Lib/util.c;4\n#16 pinned [build.xml] $/Product/build.xml;3\n"
     "#17 unpinned [build.xml] $/Product/build.xml\n"},
    // Names hold blanks and dots, and words of the actions: the keyword at
    // the line's end decides, and a name holds no "/" or "$".
    {"NamesThatHoldKeywords",
     Report({Own(6, "a renamed to b deleted"), Own(5, "notes added.txt added"),
             Own(4, "$/P/new added shared"), Own(3, "$sub moved to $/P/new added"),
             Own(2, "$a renamed to b"), kCreated}),
     "#1 created\n#2 other <$a renamed to b>\n#3 moved-to $[sub] $/P/new added\n"
     "#4 shared [new added] $/P/new added\n#5 added [notes added.txt]\n"
     "#6 deleted [a renamed to b]\n"},
    {"OtherActionsAreKeptAsWritten",
     Report({Own(6, "Rolled back"), Own(5, "a.c archived to version 2"), Own(4, "a.c restored"),
             Own(3, "$/P/a.c;x shared"), Own(2, " added"), kCreated}),
     "#1 created\n#2 other < added>\n#3 other <$/P/a.c;x shared>\n#4 other <a.c restored>\n"
     "#5 other <a.c archived to version 2>\n#6 other <Rolled back>\n"},
    // The files' own entries are passed over, wrapped "Checked in" lines and
    // labels included.
    {"ItemEntriesArePassedOver",
     Report({Item("main.c", 3,
                  {"Checked in", "$/Product/src/a/very/long/path/that/wraps", "Comment: fix"}),
             Own(3, "main.c added"),
             Item("main.c", 2, {"Label: \"1.0\"", "Labeled", "Label comment: x"}),
             Item("main.c", 1, {"Created"}), Own(2, "$lib added"), kCreated}),
     "#1 created\n#2 added $[lib]\n#3 added [main.c]\n"},
    // A file's label block in a project report has no "Version N" line.
    {"ItemLabelBlocksArePassedOver",
     Report({Own(3, "b.c added"),
             {"*****  main.c  *****", "Label: \"Release 3.1\"", User("Jane"), "Labeled",
              "Label comment: for QA", ""},
             Item("main.c", 1, {"Created"}),
             Own(2, "main.c added"),
             kCreated}),
     "#1 created\n#2 added [main.c]\n#3 added [b.c]\n"},
    // A file's label entry: its `Label:` line between "Version N" and the
    // user line, as in the file's own report.
    {"ItemLabelEntriesArePassedOver",
     Report({Own(3, "b.c added"),
             {"*****  main.c  *****", "Version 2", "Label: \"Release 3.1\"", User("Jane"),
              "Labeled", "Label comment: for QA", ""},
             Item("main.c", 1, {"Created"}),
             Own(2, "main.c added"),
             kCreated}),
     "#1 created\n#2 added [main.c]\n#3 added [b.c]\n"},
    {"LabelsOwnAndFromAbove",
     Report({{kStars22, "Label: \"Build 7\"", User(), "Labeled", "Label comment: nightly", ""},
             Own(3, "a.c added"),
             {kStars17 + "  Version 2   " + kStars17, "Label: \"1.0\"", User(), "Labeled",
              "Label comment: first", "release", ""},
             kCreated}),
     "#1 created\n#2 labeled label \"1.0\" \" first release\"\n#3 added [a.c]\n"
     "#0 labeled label \"Build 7\" \" nightly\" above\n"},
    // Comment lines that look like headers stay comment text.
    {"CommentsThatLookLikeHeaders",
     Report({Own(2, "a.c added",
                 {"Comment: see", "*****  b.c  *****", "Version 3", kStars22, "Label: \"x\"",
                  User(), kStars17 + "  Version 9   " + kStars17 + " "}),
             kCreated}),
     "#1 created\n#2 added [a.c] \" see *****  b.c  ***** Version 3 " + kStars22 +
         " Label: \"x\" " + User() + " " + kStars17 + "  Version 9   " + kStars17 + " \"\n"},
    // Numbers and cuts as in a file's report.
    {"GapIsNoLoss", Report({Own(5, "b.c added"), Own(2, "a.c added"), kCreated}),
     "#1 created\n#2 added [a.c]\n#5 added [b.c]\n"},
    {"OldestNotOne", Report({Own(5, "b.c added"), Own(4, "a.c added")}),
     "#4 added [a.c]\n#5 added [b.c]\nmissing 1 2 3\n"},
    {"CutInsideAnEntry",
     Report({Own(3, "b.c added"), Own(2, "a.c added")}) + kStars17 + "  Version 1   " + kStars17 +
         "\r\nUser: Adm",
     "#2 added [a.c]\n#3 added [b.c]\nmissing 1\n"},
    {"CutAfterAUserLine",
     Report({Own(3, "b.c added"), {kStars17 + "  Version 2   " + kStars17, User()}}),
     "#3 added [b.c]\nmissing 1 2\n"},
    {"CutInsideAFileEntry",
     Report({Own(3, "b.c added")}) + "*****  b.c  *****\r\nVersion 1\r\n" + User() + "\r\nCrea",
     "#3 added [b.c]\nmissing 1 2\n"},
    {"NulByte", Report({Own(2, "a.c added")}) + std::string(1, '\0') + Report({kCreated}),
     "#2 added [a.c]\nmissing 1\ndamaged\n"},
    {"OpeningOnly", kOpening + "\r\n\r\n", ""},
    {"Empty", "", ""},
};

class ProjectCases : public ::testing::TestWithParam<ProjectCase> {};

TEST_P(ProjectCases, ReadsTheProjectsOwnEvents) {
  const ProjectCase& c = GetParam();
  // The reports of the table hold no byte above 0x7F, so treating some high bytes as lead bytes
  // must not change any result.
  for (LeadByteTest isLead : {NoLeadBytes, ShiftJisLeadByte}) {
    EXPECT_EQ(Describe(ParseProjectHistory(c.report, isLead)), c.expected);
  }
}

// The lambda names each test after its case; without it GoogleTest would number them.
INSTANTIATE_TEST_SUITE_P(ProjectHistory, ProjectCases, ::testing::ValuesIn(kProjectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The name has seventeen characters, more than the twelve-column field, and the date uses dots.
// Both must come through as plain text, since the date is not interpreted.
TEST(ProjectHistory, KeepsTheUserLineAsWritten) {
  const ProjectHistory h = ParseProjectHistory(
      Report({{kStars17 + "  Version 2   " + kStars17,
               "User: Mary Ann Smithson Date: 24.02.10   Time: 14:50", "a.c added", ""},
              kCreated}),
      NoLeadBytes);
  // Stops the test before events[1] is read from a list that is too short. Index 1 is version 2,
  // because events run oldest first.
  ASSERT_EQ(h.events.size(), 2u);
  const ProjectEvent& e = h.events[1];
  EXPECT_TRUE(e.hasUserLine);
  EXPECT_EQ(e.user, "Mary Ann Smithson");
  EXPECT_EQ(e.date, "24.02.10");
  EXPECT_EQ(e.time, "14:50");
  EXPECT_EQ(e.actionLine, "a.c added");
}

// "\x95$" is one double-byte character: no "$" marks a subproject inside a
// name, and no "/" ends one.
TEST(ProjectHistory, ReadsDoubleByteNames) {
  // The hex escape ends at "/" or "$" because neither is a hex digit. A letter from a to f
  // straight after \x95 would be taken into the escape.
  const std::string report =
      Report({Own(3, "\x95/a.c added"), Own(2, "\x95$ renamed to \x95/"), kCreated});
  EXPECT_EQ(Describe(ParseProjectHistory(report, ShiftJisLeadByte)),
            "#1 created\n#2 renamed [\x95$] ->[\x95/]\n#3 added [\x95/a.c]\n");
  // Without lead bytes the same "$" and "/" count as characters of their own. A name may not hold
  // them, so both lines fall back to "other" and are kept byte for byte.
  EXPECT_EQ(Describe(ParseProjectHistory(report, NoLeadBytes)),
            "#1 created\n#2 other <\x95$ renamed to \x95/>\n#3 other <\x95/a.c added>\n");
}

}  // namespace
}  // namespace tessark
