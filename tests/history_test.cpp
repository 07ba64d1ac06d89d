/*
 * Feeds ParseHistory with history reports built in memory and compares what it returns. Small
 * builders write header lines and join lines with a chosen line end, and a describing function
 * turns a parsed history into text, so that a table row needs just a report and the expected text.
 * The table is run with two lead-byte tests. The separate tests after it check what that text
 * leaves out: the user line, the action, who made a label and when, and the limit on listed
 * missing numbers.
 */
#include "sourcesafe/history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace tessark {
namespace {

// These strings are built at start-up in the order they stand in, and the tables below are made
// from them. They must stay above the tables, or the tables would read strings not yet
// constructed.
const std::string kStars17(17, '*');
// The asterisk line that opens a label block. The length is exact: the table has lines of 21 and
// 23 asterisks before a "Label:" line, and both stay comment text.
const std::string kStars22(22, '*');
const std::string kTitle = "History of $/Product/src/main.c ...";
// The month and the hour are padded with a second space. The parser is expected to drop it: the
// date comes back as "1/02/05" and the time as "3:04p".
const std::string kUser = "User: Admin        Date:  1/02/05   Time:  3:04p";

// A version header as the client writes it: the number padded to four
// columns, at least none.
std::string Version(const std::string& number) {
  std::string padded = number;
  // The maximum keeps long numbers whole: "2" becomes "2" and three spaces, while "12345" stays as
  // it is. Resizing to four alone would cut it to "1234".
  padded.resize(std::max<size_t>(number.size(), 4), ' ');
  return kStars17 + "  Version " + padded + kStars17;
}
std::string Version(int number) {
  return Version(std::to_string(number));
}

// Lines joined with `eol`, each line followed by it.
std::string Report(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string text;
  // The last line gets its line end too. A report that stops in mid-line is made by adding text
  // after the result, as in Report(...) + "Crea".
  for (const std::string& line : lines) text += line + eol;
  return text;
}

// What a parse gave, one line per item, so that a difference shows as text:
//   3 " comment"                       a version and its comment
//   label "name" #4 @3 " comment"      a label, its entry number and version
//   missing 1 2                        absent entry numbers: the first ten
//                                      listed, then "...", and the count
//                                      when not all are listed
//   damaged
std::string Describe(const FileHistory& h) {
  // Expected texts must keep this order: versions, labels, missing numbers, damage. An empty
  // history gives an empty string. User, date, time and action are not written, so a difference in
  // them does not show here.
  std::string text;
  // Nothing is sorted here. The entries come out in the order the parser left them, so a wrong
  // order fails the comparison.
  for (const HistoryVersion& v : h.versions) {
    text += std::to_string(v.number) + " \"" + v.comment + "\"\n";
  }
  for (const HistoryLabel& l : h.labels) {
    // A label block without a number shows as #0 and points to the next older version: between
    // versions 3 and 2 it gives @2, and below the last version @0. A check-in labelled in its own
    // entry has the same number twice, as in #2 @2.
    text += "label \"" + l.name + "\" #" + std::to_string(l.number) + " @" +
            std::to_string(l.version) + " \"" + l.comment + "\"\n";
  }
  // The count decides, not the list, because the list is limited in length and the count is not.
  if (h.missingCount > 0) {
    text += "missing";
    for (size_t i = 0; i < h.missing.size() && i < 10; ++i) {
      text += " " + std::to_string(h.missing[i]);
    }
    if (h.missing.size() > 10) text += " ...";
    // The total is added just when the list was cut off. With 2147483647 as the sole version,
    // 2147483646 numbers are missing but fewer are listed, so the total follows in brackets; with
    // 9999 as the oldest, the list is complete and no total appears. The count is above zero here,
    // so the cast keeps its value.
    if (static_cast<size_t>(h.missingCount) != h.missing.size()) {
      text += " (" + std::to_string(h.missingCount) + ")";
    }
    text += "\n";
  }
  // Damage is reported beside what could be read. In the row with a NUL byte, version 2 keeps the
  // comment text before that byte, and version 1, which stands after it, counts as missing.
  if (h.damaged) text += "damaged\n";
  return text;
}

struct HistoryCase {
  // Also becomes the test's name, so it must be unique in the table and hold just letters, digits
  // and underscores, as GoogleTest demands.
  const char* name;
  std::string report;
  std::string expected;  ///< as Describe writes it
};

// GoogleTest finds this function by the argument's namespace, so it has to stay beside the type.
// Without it a failure would dump the raw bytes of the struct.
void PrintTo(const HistoryCase& c, std::ostream* os) {
  *os << c.name;
}

// The "User: Admin" lines have no date or time, but they still take the user line's place, so the
// action and the comment after them are found.
const std::string kTwoVersions =
    Report({kTitle, "", Version(2), "User: Admin", "Checked in $/Product",
            "Comment: Fixed the parser", "second line", "", Version(1), "User: Admin", "Created"});
// The text after "Comment:" keeps its leading space, the following line is joined with one space,
// and the blank line vanishes: " Fixed the parser second line". Version 1 comes first although the
// report lists it last.
const std::string kTwoVersionsParsed = "1 \"\"\n2 \" Fixed the parser second line\"\n";

// The label entries of the client: a label block without number, a label
// entry with a number of its own, and a check-in labelled in the same entry.
const std::vector<std::string> kLabelBlock = {kStars22, "Label: \"Release 1\"",
                                              "User: Admin        Date:  1/01/05   Time:  2:00p",
                                              "Labeled", "Label comment: first cut"};

// Lets a row put a ready-made block such as kLabelBlock between its own lines, since Report takes
// a single flat list. The parts keep their order.
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Reports run from newest to oldest, so what is lost lies at the low end. With versions 9 and 5
// the missing numbers are 1 to 4; 6 to 8 are a gap and do not count. An entry that was cut off
// counts as missing together with those below it: versions 5 and 4 followed by a broken 3 give
// "missing 1 2 3". If the same number was already read whole, as in the row with version 1 twice,
// the broken copy changes nothing.
const HistoryCase kHistoryCases[] = {
    // The client's ordinary reports.
    {"NewestFirstComesOutAscending", kTwoVersions, kTwoVersionsParsed},
    {"LfOnly",
     Report({kTitle, Version(2), "Comment: Fixed the parser", "second line", Version(1), "Created"},
            "\n"),
     kTwoVersionsParsed},
    {"CrOnlyAndBlankLines",
     "\r\r" + Report({kTitle, Version(2), "Comment: Fixed the parser", "second line", Version(1),
                      "Created"},
                     "\r\r\n\n"),
     kTwoVersionsParsed},
    {"CommentPrefixInAnyCase",
     Report({kTitle, Version(4), "COMMENT:upper", Version(3), "comment: lower", Version(2),
             "Comment:", Version(1), "Created", "Comment: x", " Comment: indented"}),
     "1 \" x  Comment: indented\"\n2 \"\"\n3 \" lower\"\n4 \"upper\"\n"},
    {"PaddingShrinksAsTheNumberGrows",
     Report({kTitle, Version(12345), kUser, "Checked in $/P", Version(9999), kUser, "Created"}),
     "9999 \"\"\n12345 \"\"\nmissing 1 2 3 4 5 6 7 8 9 10 ...\n"},

    // Every line from "Comment:" on is comment text, whatever it begins
    // with; only the exact header shapes open an entry.
    {"CommentLinesThatLookLikeOtherLines",
     Report({kTitle, Version(2), kUser, "Checked in $/P", "Comment: first", "Created here",
             "User: Jane", "Checked in by hand", "Rolled back to version 1", "Comment: again",
             Version(1), kUser, "Created"}),
     "1 \"\"\n2 \" first Created here User: Jane Checked in by hand Rolled back to version 1 "
     "Comment: again\"\n"},
    {"CommentLinesThatLookLikeHeaders",
     Report({kTitle, Version(1), kUser, "Created", "Comment: **** bump version to 2.0 ****",
             kStars17 + " Version 2  " + kStars17, kStars17 + "  version 2   " + kStars17,
             kStars17 + "*  Version 2   " + kStars17, kStars17 + "  Version 2   " + kStars17 + "*",
             kStars17 + "  Version 2   " + kStars17 + " ", kStars17 + "  Version 2x  " + kStars17,
             kStars17 + "  Version -2  " + kStars17, kStars17 + "  Version 0   " + kStars17,
             kStars17 + "  Version     " + kStars17, kStars17 + "  Version 99999999999" + kStars17,
             std::string(16, '*') + " label: x"}),
     "1 \" **** bump version to 2.0 **** " + kStars17 + " Version 2  " + kStars17 + " " + kStars17 +
         "  version 2   " + kStars17 + " " + kStars17 + "*  Version 2   " + kStars17 + " " +
         kStars17 + "  Version 2   " + kStars17 + "* " + kStars17 + "  Version 2   " + kStars17 +
         "  " + kStars17 + "  Version 2x  " + kStars17 + " " + kStars17 + "  Version -2  " +
         kStars17 + " " + kStars17 + "  Version 0   " + kStars17 + " " + kStars17 +
         "  Version     " + kStars17 + " " + kStars17 + "  Version 99999999999" + kStars17 + " " +
         std::string(16, '*') + " label: x\"\n"},
    {"AsterisksWithoutALabelLineAreText",
     Report({kTitle, Version(1), kUser, "Created", "Comment: a", kStars22, "not a label",
             std::string(21, '*'), "Label: x", kStars22 + "*", "Label: y"}),
     "1 \" a " + kStars22 + " not a label " + std::string(21, '*') + " Label: x " + kStars22 +
         "* Label: y\"\n"},
    {"LargestNumber", Report({kTitle, Version("2147483647"), kUser, "Checked in $/P"}),
     "2147483647 \"\"\nmissing 1 2 3 4 5 6 7 8 9 10 ... (2147483646)\n"},

    // Label entries (a label block between versions, one with a number of
    // its own, a check-in labelled in the same entry).
    {"LabelBlockBetweenVersions",
     Report(Concat({{kTitle, Version(3), kUser, "Checked in $/P", "Comment: three"},
                    kLabelBlock,
                    {Version(2), kUser, "Checked in $/P", "Comment: two"}})),
     "2 \" two\"\n3 \" three\"\nlabel \"Release 1\" #0 @2 \" first cut\"\nmissing 1\n"},
    {"LabelBlockWithLfOnly",
     Report(Concat({{kTitle, Version(3), "Comment: three"},
                    kLabelBlock,
                    {Version(2), "Comment: two", Version(1), "Created"}}),
            "\n"),
     "1 \"\"\n2 \" two\"\n3 \" three\"\nlabel \"Release 1\" #0 @2 \" first cut\"\n"},
    {"LabelBlockLast",
     Report({kTitle, kStars22, "Label: \"last\"", kUser, "Labeled", Version(1), "Created",
             "Comment: one", kStars22, "Label: \"first\"", kUser, "Labeled"}),
     "1 \" one\"\nlabel \"first\" #0 @0 \"\"\nlabel \"last\" #0 @1 \"\"\n"},
    {"LabelEntryWithItsOwnNumber",
     Report({kTitle, Version(4), kUser, "Checked in $/P", "Comment: four", Version(3),
             "Label: \"1.2.3\"", kUser, "Labeled", "Label comment: shipped", "to the customer",
             Version(2), kUser, "Checked in $/P", Version(1), kUser, "Created"}),
     "1 \"\"\n2 \"\"\n4 \" four\"\nlabel \"1.2.3\" #3 @2 \" shipped to the customer\"\n"},
    {"LabelEntryWithoutComment",
     Report({kTitle, Version(2), "Label: \"v2\"", kUser, "Labeled", Version(1), kUser, "Created"}),
     "1 \"\"\nlabel \"v2\" #2 @1 \"\"\n"},
    {"CheckInLabelledInTheSameEntry",
     Report({kTitle, Version(2), "Label: \"2.0\"", kUser, "Checked in $/P", "Comment: two",
             "Label comment: x", "Label comment: release", "notes", Version(1), "Label: \"1.0\"",
             kUser, "Created", "Comment: one", "Label comment: "}),
     "1 \" one\"\n2 \" two Label comment: x\"\nlabel \"1.0\" #1 @1 \" \"\n"
     "label \"2.0\" #2 @2 \" release notes\"\n"},
    {"LabelCommentIsTextWithoutALabelLine",
     Report({kTitle, Version(1), kUser, "Created", "Comment: one", "Label comment: two"}),
     "1 \" one Label comment: two\"\n"},

    // Entries read by position.
    {"WrappedPathAfterCheckedIn",
     Report({kTitle, Version(2), kUser, "Checked in", "$/Product/a/very/long/path", "Comment: c",
             Version(1), kUser, "Created"}),
     "1 \"\"\n2 \" c\"\n"},
    {"EntryWithoutUserOrActionLine",
     Report({kTitle, Version(2), "Comment: no user line", Version(1), "Created"}),
     "1 \"\"\n2 \" no user line\"\n"},
    {"TextOutsideEveryEntryIsNoComment",
     Report({kTitle, "wrapped title", "stray", Version(1), kUser, "Created"}), "1 \"\"\n"},
    {"FirstLineIsAHeader", Report({Version(2), "Comment: own", Version(1), kUser, "Created"}),
     "1 \"\"\n2 \" own\"\n"},
    {"DuplicateVersionLaterWins",
     Report({kTitle, Version(2), "Comment: earlier", Version(1), Version(2), "Checked in $/P",
             "Comment: later"}),
     "1 \"\"\n2 \" later\"\n"},

    // What the report lacks, and damage.
    {"CutShort",
     Report({kTitle, Version(6), kUser, "Checked in $/P", Version(5), kUser, "Checked in $/P",
             Version(4), kUser, "Checked in $/P"}),
     "4 \"\"\n5 \"\"\n6 \"\"\nmissing 1 2 3\n"},
    // Moving a label removes its old entry: a gap between present entries
    // loses nothing.
    {"GapsInTheMiddleAreNoLoss",
     Report({kTitle, Version(9), Version(7), Version(3), "Label: \"x\"", kUser, "Labeled",
             Version(2), Version(1), kUser, "Created"}),
     "1 \"\"\n2 \"\"\n7 \"\"\n9 \"\"\nlabel \"x\" #3 @2 \"\"\n"},
    {"OldestEntryNotOne",
     Report({kTitle, Version(9), kUser, "Checked in $/P", Version(5), kUser, "Checked in $/P"}),
     "5 \"\"\n9 \"\"\nmissing 1 2 3 4\n"},
    // A report cut inside an entry: it ends without a line end, or its last
    // entry has no action line. That entry counts as lost with those below
    // it; the ones above stand.
    {"CutInsideAUserLine",
     Report({kTitle, Version(5), kUser, "Checked in $/P", Version(4), kUser, "Checked in $/P"}) +
         Version(3) + "\r\nUser: Adm",
     "4 \"\"\n5 \"\"\nmissing 1 2 3\n"},
    {"CutInsideAComment",
     Report({kTitle, Version(2), kUser, "Checked in $/P", "Comment: two", Version(1), kUser,
             "Created"}) +
         "Comment: Initial ver",
     "2 \" two\"\nmissing 1\n"},
    {"CutInsideTheActionLine", Report({kTitle, Version(1), kUser}) + "Crea", "missing 1\n"},
    {"CutAfterTheUserLine",
     Report({kTitle, Version(3), kUser, "Checked in $/P", Version(2), kUser}),
     "3 \"\"\nmissing 1 2\n"},
    {"CutInsideALabelComment",
     Report(Concat({{kTitle, Version(3), kUser, "Checked in $/P"}, kLabelBlock})) + "more",
     "3 \"\"\nmissing 1 2\n"},
    {"CutBelowALabel",
     Report(Concat({{kTitle}, kLabelBlock, {Version(2), kUser, "Checked in $/P", "Comment: t"}})) +
         "wo",
     "label \"Release 1\" #0 @0 \" first cut\"\nmissing 1 2\n"},
    {"CutInsideTheTitle", "History of $/Product/sr", ""},
    {"OldestEntryAfterADuplicate",
     Report({kTitle, Version(2), kUser, "Checked in $/P", Version(1), kUser, "Created", Version(1),
             kUser}),
     "1 \"\"\n2 \"\"\n"},

    // A label block has the whole shape the client writes; less is comment
    // text.
    {"PartsOfALabelBlockAreText",
     Report({kTitle,     Version(1),     kUser,         "Created",      "Comment: a",
             kStars22,   "Label: \"x\"", kStars22,      "Label: \"y\"", kUser,
             kStars22,   "Label: \"z\"", "User: Admin", "Labeled",      kStars22,
             "Label: w", kUser,          "Labeled",     kStars22,       "Label: \"v\"",
             kUser,      "Labeled here"}),
     "1 \" a " + kStars22 + " Label: \"x\" " + kStars22 + " Label: \"y\" " + kUser + " " +
         kStars22 + " Label: \"z\" User: Admin Labeled " + kStars22 + " Label: w " + kUser +
         " Labeled " + kStars22 + " Label: \"v\" " + kUser + " Labeled here\"\n"},
    {"NulByte",
     std::string("T\r\n") + Version(2) + "\r\nComment: a" + std::string(1, '\0') + "b\r\n" +
         Version(1),
     "2 \" a\"\nmissing 1\ndamaged\n"},
    {"Empty", "", ""},
    {"TitleOnly", kTitle, ""},
    {"NoHeader", Report({kTitle, "Comment: orphan"}), ""},
};

class HistoryCases : public ::testing::TestWithParam<HistoryCase> {};

// One instance runs per table row, and a row fails on its own without stopping the others.
TEST_P(HistoryCases, ReadsEntriesByPosition) {
  const HistoryCase& c = GetParam();
  // The reports are ASCII, so a double-byte table reads them the same.
  for (LeadByteTest isLead : {NoLeadBytes, ShiftJisLeadByte}) {
    // Comparing descriptions instead of fields makes a failure print both texts. The check does
    // not end the test, so the second lead-byte test runs even when the first one fails.
    EXPECT_EQ(Describe(ParseHistory(c.report, isLead)), c.expected);
  }
}

// The row's name replaces the running index, so a single row can be picked by a filter such as
// History/HistoryCases.ReadsEntriesByPosition/CutShort.
INSTANTIATE_TEST_SUITE_P(History, HistoryCases, ::testing::ValuesIn(kHistoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fields are found by the labels "Date:" and "Time:", not by columns: a long name like "Mary
// Ann Smithson" leaves a single space before the date and still reads right. The values are taken
// as text and not checked, so "6/20/:1" and "1/02/05 junk" come back unchanged apart from outer
// spaces.
TEST(History, ReadsTheUserLineByItsLabels) {
  struct Case {
    std::string line;
    // With the Shift-JIS test the user is "\x83" and "Date:x" together; without lead bytes the
    // first "Date:" counts, which leaves "\x83" as the user and "x Date:  1/02/05" as the date.
    // The rows split the literal after \x83 because "D" and "a" are hexadecimal digits and would
    // become part of the escape.
    LeadByteTest isLead;
    // False means that no "Date:" with a "Time:" after it was found. User, date and time are then
    // expected empty, even where a name was there, as in "User: Admin".
    bool readable;
    std::string user, date, time;
  } cases[] = {
      {kUser, NoLeadBytes, true, "Admin", "1/02/05", "3:04p"},
      {"User: Mary Ann Smithson Date: 12/31/04   Time: 11:40a", NoLeadBytes, true,
       "Mary Ann Smithson", "12/31/04", "11:40a"},
      {"User: Integration Build Date:  1/02/05   Time: 12:05a", NoLeadBytes, true,
       "Integration Build", "1/02/05", "12:05a"},
      {"User: Admin     Date: 24.02.10   Time: 14:50", NoLeadBytes, true, "Admin", "24.02.10",
       "14:50"},
      {"User: Jane         Date: 06-04-24   Time: 12:05p", NoLeadBytes, true, "Jane", "06-04-24",
       "12:05p"},
      {"User: Admin        Date:  6/20/:1   Time:  9:00p", NoLeadBytes, true, "Admin", "6/20/:1",
       "9:00p"},
      {"User:              Date:  1/02/05   Time:  3:04p", NoLeadBytes, true, "", "1/02/05",
       "3:04p"},
      {"User: Admin        Date:            Time:", NoLeadBytes, true, "Admin", "", ""},
      {"User: Admin        Date: 1/02/05 junk   Time: 3:04p junk", NoLeadBytes, true, "Admin",
       "1/02/05 junk", "3:04p junk"},
      // Not readable: a label is missing, or they stand the wrong way round.
      {"User: Admin", NoLeadBytes, false, "", "", ""},
      {"User: Admin        Date:  1/02/05", NoLeadBytes, false, "", "", ""},
      {"User: Admin        Time:  3:04p   Date:  1/02/05", NoLeadBytes, false, "", "", ""},
      // "\x83" "D" is one double-byte character, so no label starts there.
      {"User: \x83"
       "Date:x Date:  1/02/05   Time:  3:04p",
       ShiftJisLeadByte, true,
       "\x83"
       "Date:x",
       "1/02/05", "3:04p"},
      {"User: \x83"
       "Date:x Date:  1/02/05   Time:  3:04p",
       NoLeadBytes, true, "\x83", "x Date:  1/02/05", "3:04p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The line under test stands in its normal place, between a version header and an action line,
    // and a comment follows to show whether the later lines are still read properly.
    const FileHistory h =
        ParseHistory(Report({kTitle, Version(1), c.line, "Created", "Comment: c"}), c.isLead);
    // Stops this test on a wrong count, because the next line takes the first element.
    ASSERT_EQ(h.versions.size(), 1u);
    const HistoryVersion& v = h.versions[0];
    EXPECT_EQ(v.hasUserLine, c.readable);
    EXPECT_EQ(v.user, c.user);
    EXPECT_EQ(v.date, c.date);
    EXPECT_EQ(v.time, c.time);
    // Whatever the user line holds, the lines after it keep their places.
    EXPECT_EQ(v.action, "Created");
    EXPECT_EQ(v.comment, " c");
  }
}

// The three entries cover the three kinds: 3 is a check-in with a label, 2 is just a label, and 1
// is a plain version without a user line. They yield two versions and two labels.
TEST(History, KeepsTheFieldsOfEveryEntry) {
  const FileHistory h = ParseHistory(
      Report({kTitle, Version(3), "Label: \"Beta 2\"",
              "User: Jane Doe     Date:  1/03/05   Time: 10:15a", "Checked in",
              "$/Product/src/a/long/path", "Comment: c", "Label comment: lc", Version(2),
              "Label: \"1.0\"", "User: Build        Date:  1/02/05   Time:  4:00p", "Labeled",
              Version(1), "Created"}),
      NoLeadBytes);
  ASSERT_EQ(h.versions.size(), 2u);
  // Versions are in ascending order, and an index is not the number less one: entry 2 is a label,
  // so version 3 stands at index 1.
  const HistoryVersion& one = h.versions[0];
  EXPECT_EQ(one.number, 1);
  // The line after the header is "Created", which is no user line. It is taken as the action
  // instead of being skipped.
  EXPECT_FALSE(one.hasUserLine);
  EXPECT_EQ(one.action, "Created");
  const HistoryVersion& three = h.versions[1];
  EXPECT_EQ(three.number, 3);
  EXPECT_TRUE(three.hasUserLine);
  EXPECT_EQ(three.user, "Jane Doe");
  EXPECT_EQ(three.date, "1/03/05");
  EXPECT_EQ(three.time, "10:15a");
  // The client may wrap a long path onto its own line after "Checked in". The two lines are joined
  // with one space.
  EXPECT_EQ(three.action, "Checked in $/Product/src/a/long/path");
  // Because this entry has a "Label:" line, the version's comment ends at "Label comment:", and
  // the text after that goes to the label. Without a "Label:" line it would all be version
  // comment.
  EXPECT_EQ(three.comment, " c");

  ASSERT_EQ(h.labels.size(), 2u);
  const HistoryLabel& own = h.labels[0];  // oldest first
  EXPECT_EQ(own.name, "1.0");
  EXPECT_EQ(own.number, 2);
  // Entry 2 holds no file version of its own, so the label belongs to the next older one, version
  // 1.
  EXPECT_EQ(own.version, 1);
  EXPECT_EQ(own.user, "Build");
  EXPECT_EQ(own.date, "1/02/05");
  EXPECT_EQ(own.time, "4:00p");
  const HistoryLabel& same = h.labels[1];
  EXPECT_EQ(same.name, "Beta 2");
  EXPECT_EQ(same.number, 3);
  // Here the label shares its entry with a check-in, so it belongs to that very version and not to
  // the one below.
  EXPECT_EQ(same.version, 3);
  EXPECT_EQ(same.user, "Jane Doe");
  EXPECT_EQ(same.comment, " lc");
  // Number 2 has no version, but it is not lost: its entry is present as a label, and version 1 is
  // the oldest.
  EXPECT_TRUE(h.missing.empty());
}

TEST(History, ListsAtMostTheLowestLostNumbers) {
  struct Case {
    const char* name;
    std::string report;
    // A whole entry 2000000 leaves 1 to 1999999 missing. When that entry is itself cut off, its
    // number is added, which makes 2000000.
    int32_t count;
  } cases[] = {
      {"below the oldest", Report({kTitle, Version(2000000), kUser, "Checked in $/P"}), 1999999},
      // The cut entry's own number is lost too, beyond the listed ones.
      {"cut", Report({kTitle, Version(2000000), kUser}), 2000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileHistory h = ParseHistory(c.report, NoLeadBytes);
    EXPECT_EQ(h.missingCount, c.count);
    // The count above is exact, while the list stops at its limit. This has to hold before front
    // and back are read, since both need a list that is not empty.
    ASSERT_EQ(h.missing.size(), static_cast<size_t>(kMaxListedMissing));
    EXPECT_EQ(h.missing.front(), 1);
    // With 1 at the front and the limit at the back, the list holds the lowest numbers. In the
    // second case the lost entry's own number is therefore counted but not listed.
    EXPECT_EQ(h.missing.back(), kMaxListedMissing);
    // Neighbouring numbers are written as one range. The nine characters compared include the
    // space after "1-100000", which proves that the range ends there and that more text follows.
    EXPECT_EQ(MissingText(h).substr(0, 9), "1-100000 ");
  }
}

}  // namespace
}  // namespace tessark
