#include "history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace tessark {
namespace {

const std::string kStars17(17, '*');
const std::string kTitle = "History of $/Product/src/main.c ...";

// A version header as the client writes it.
std::string Version(const std::string& number) {
  return kStars17 + "  Version " + number + "   " + kStars17;
}
std::string Version(int number) {
  return Version(std::to_string(number));
}

// Lines joined with `eol`, each line followed by it.
std::string Report(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  return text;
}

// A label block: the line of 22 asterisks, then the label line.
const std::vector<std::string> kLabelBlock = {std::string(22, '*'), "Label: \"Release 1\"",
                                              "User: Admin        Date:  1/01/05   Time:  2:00p",
                                              "Labeled", "Label comment: first cut"};

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct HistoryCase {
  const char* name;
  std::string report;
  FileHistory expected;
};

void PrintTo(const HistoryCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kTwoVersions =
    Report({kTitle, "", Version(2), "User: Admin", "Checked in $/Product",
            "Comment: Fixed the parser", "second line", "", Version(1), "User: Admin", "Created"});
const FileHistory kTwoVersionsParsed = {{1, ""}, {2, " Fixed the parser second line"}};

// Where the 32-bit narrowing of a saturated long lands on this platform.
constexpr bool kLongIs64 = sizeof(long) == 8;

const HistoryCase kHistoryCases[] = {
    {"NewestFirstComesOutAscending", kTwoVersions, kTwoVersionsParsed},
    {"LfOnly",
     Report({kTitle, Version(2), "Comment: Fixed the parser", "second line", Version(1)}, "\n"),
     kTwoVersionsParsed},
    {"CrOnlyAndBlankLines",
     "\r\r" + Report({kTitle, Version(2), "Comment: Fixed the parser", "second line", Version(1)},
                     "\r\r\n\n"),
     kTwoVersionsParsed},
    {"TwoCommentLinesKeepTheSecond",
     Report({kTitle, Version(4), "Comment: first", "lost", "Comment: second", "kept"}),
     {{4, " second kept"}}},
    {"CommentPrefixesInAnyCase",
     Report({kTitle, Version(1), "COMMENT:upper", Version(2), "comment: lower", Version(3),
             "Comment:", Version(4), "Comment: x", " Comment: indented"}),
     {{1, "upper"}, {2, " lower"}, {3, ""}, {4, " x  Comment: indented"}}},
    {"IgnoredLines",
     Report({kTitle, Version(5), "user: x", "CHECKED IN $/P", "Rolled back to version 2", "created",
             "User:no blank", " User: indented", "Created later"}),
     {{5, " User:no blank  User: indented"}}},
    {"LabelBlockWithCrLf",
     Report(Concat(
         {{kTitle, Version(3), "Comment: three"}, kLabelBlock, {Version(2), "Comment: two"}})),
     {{2, " two"}, {3, " three"}}},
    {"LabelBlockWithLfOnlyIsNotJoined",
     Report(
         Concat(
             {{kTitle, Version(3), "Comment: three"}, kLabelBlock, {Version(2), "Comment: two"}}),
         "\n"),
     {{2, " two"},
      {3, " three " + std::string(22, '*') +
              " Label: \"Release 1\" Labeled Label comment: first cut"}}},
    {"LabelHeaderLast",
     Report({kTitle, Version(1), "Comment: one", std::string(22, '*'), "Label: \"last\""}),
     {{1, " one"}}},
    {"LabelSkipStopsAtTheNextHeader",
     Report({kTitle, std::string(21, '*'), "Label: x", "Comment: not a comment", Version(7)}),
     {{7, ""}}},
    {"JoinedLabelLineWithTooFewAsterisksIsText",
     Report({kTitle, Version(1), std::string(20, '*'), "Label: x", "User: A"}),
     {{1, " " + std::string(15, '*') + "  Label: x"}}},
    {"DuplicateVersionLaterWins",
     Report({kTitle, Version(2), "Comment: earlier", Version(2), "Comment: later"}),
     {{2, " later"}}},
    {"TextBeforeTheFirstHeaderGoesToTheNextVersion",
     Report(
         {kTitle, "stray one", "stray two", Version(1), "User: Admin", Version(2), "Comment: own"}),
     {{1, " stray one stray two"}, {2, " own"}}},
    {"CommentLineReplacesEarlierText",
     Report({kTitle, "stray", Version(1), "Comment: own"}),
     {{1, " own"}}},
    {"FirstLineIsAHeader",
     Report({Version(2), "Comment: lost header", Version(1), "User: A"}),
     {{1, " lost header"}}},
    {"SignAndTrailingText",
     Report({kTitle, Version("-3"), "Comment: minus", Version("12abc"), Version("+8")}),
     {{-3, " minus"}, {8, ""}, {12, ""}}},
    {"NoNumberIsNoVersion",
     Report({kTitle, Version(""), "Comment: gathered", Version(6)}),
     {{6, " gathered"}}},
    {"NumbersBeyond32Bits",
     Report({kTitle, Version("2147483647"), Version("99999999999"), Version("-99999999999"),
             Version("99999999999999999999")}),
     {{std::numeric_limits<int32_t>::max(), ""},
      {kLongIs64 ? 1215752191 : std::numeric_limits<int32_t>::max(), ""},
      {kLongIs64 ? -1215752191 : std::numeric_limits<int32_t>::min(), ""},
      {kLongIs64 ? -1 : std::numeric_limits<int32_t>::max(), ""}}},
    {"DetailLineThatIsAVersionHeader",
     Report({kTitle, Version(1), std::string(16, '*') + " version 9 was here"}),
     {{1, ""}, {9, ""}}},
    {"NulEndsTheText",
     std::string("T\r\n") + Version(1) + "\r\nComment: a" + std::string(1, '\0') + "b\r\n" +
         Version(2),
     {{1, " a"}}},
    {"Empty", "", {}},
    {"TitleOnly", kTitle, {}},
    {"NoVersionHeader", Report({kTitle, "Comment: orphan"}), {}},
};

class HistoryCases : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryCases, ParsesVersionsAndComments) {
  const HistoryCase& c = GetParam();
  // The reports are ASCII, so a double-byte table reads them the same.
  for (LeadByteTest isLead : {NoLeadBytes, ShiftJisLeadByte}) {
    FileHistory history = {{99, "left over"}};
    std::string stopLine;
    ASSERT_TRUE(ParseHistory(c.report, isLead, &history, &stopLine)) << stopLine;
    EXPECT_EQ(history, c.expected);
    EXPECT_EQ(stopLine, "");
  }
}

INSTANTIATE_TEST_SUITE_P(History, HistoryCases, ::testing::ValuesIn(kHistoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(History, StopsAtAHeaderOfUnknownKind) {
  const std::string stars16(16, '*');
  struct Case {
    std::string report;
    std::string stopLine;  // as in the text after label lines are joined
  } cases[] = {
      {Report({kTitle, Version(1), stars16 + " Branched version 3"}),
       stars16 + " Branched version 3"},
      {Report({kTitle, Version(1), "Comment: " + stars16 + " see version 2"}),
       "Comment: " + stars16 + " see version 2"},
      {Report({kTitle, "odd " + std::string(21, '*'), "Label: x"}),
       "odd " + stars16 + "  Label: x"},
  };
  for (const Case& c : cases) {
    for (LeadByteTest isLead : {NoLeadBytes, ShiftJisLeadByte}) {
      FileHistory history;
      std::string stopLine;
      EXPECT_FALSE(ParseHistory(c.report, isLead, &history, &stopLine));
      EXPECT_EQ(stopLine, c.stopLine);
    }
  }
}

TEST(History, HeaderNeedsSixteenAsterisksAndAKeyword) {
  const std::string stars15(15, '*');
  struct Case {
    std::string line;
    bool single;  // read byte by byte
    bool dbcs;    // with the Shift-JIS lead bytes
  } cases[] = {
      {stars15 + "*Version 1", true, true},
      {stars15 + " VERSION 1", false, false},
      {"*" + stars15 + "xVERSION", false, false},
      {"**x**x**x**x**x**x**x**x LaBeL:", true, true},
      {stars15 + "*label", false, false},
      // 0x95 'V' is one character, so "version " does not start at a
      // character there.
      {stars15 + "*\x95Version 1", true, false},
      {stars15 + "*\x95version 1", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHistoryHeader(c.line, NoLeadBytes), c.single) << c.line;
    EXPECT_EQ(IsHistoryHeader(c.line, ShiftJisLeadByte), c.dbcs) << c.line;
  }
}

}  // namespace
}  // namespace tessark
