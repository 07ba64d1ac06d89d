/*
 * Feeds small hand-made histories through changeset planning, then checks the message text for a
 * planned step and the mapping of user names to authors. The grouping table passes through one
 * helper, which builds dated versions, plans them and flattens each step into a string, so both
 * the order of steps and the order of files inside a step are compared. The message tests build
 * their steps by hand and do not depend on the planner. The author tests parse one good file first
 * and look names up in it before turning to broken input.
 */
#include "plan/plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/authors.h"
#include "base/multibyte.h"
#include "fake_platform.h"

namespace tessark {
namespace {

// One check-in: file, version, user, comment, seconds.
struct CheckIn {
  const char* file;
  int number;
  const char* user;
  const char* comment;
  // The tables use small offsets such as 0 or 120, since grouping depends on the distance and
  // order between times.
  int64_t time;
};

// A changeset as "file:version file:version ...", files in path order.
std::vector<std::string> Changesets(const std::vector<CheckIn>& checkIns, int64_t window = 120,
                                    const std::vector<int64_t>& breaks = {}) {
  std::vector<DatedVersion> versions;
  for (const CheckIn& c : checkIns) {
    // The prefix "$/P/" is four characters long, which is what substr(4) below takes off again;
    // change both together.
    versions.push_back({std::string("$/P/") + c.file, c.number, c.user, c.comment, c.time});
  }
  std::vector<std::string> result;
  for (const PlanStep& step : PlanChangesets(versions, window, NoLeadBytes, breaks)) {
    std::string text;
    for (const FileVersion& v : step.versions) {
      if (!text.empty()) text += ' ';
      text += v.projectPath.substr(4) + ":" + std::to_string(v.number);
    }
    result.push_back(text);
  }
  return result;
}

TEST(PlanChangesets, GroupsCheckInsAsTheyHappened) {
  struct Case {
    const char* name;
    std::vector<CheckIn> checkIns;
    std::vector<std::string> expected;
    // Cases are filled by position, so one that gives breaks must also write out the window, even
    // when it is 120.
    int64_t window = 120;
    // A break parts times t1 and t2 when t1 <= break < t2. With a break at 60, the check-in at 60
    // stays with the one at 0 and the one at 61 starts anew.
    std::vector<int64_t> breaks = {};  // a label's moment
  };
  // In the blocking case, y:2 at 100 matches x:1 at 0 in user and comment and lies within 120
  // seconds. Joining them would put y:2 ahead of y:1, which sits in the changeset at 50, so y:2
  // gets its own step. In the case that counts from the last version, c at 200 is 200 seconds
  // after a but only 100 after b, so it joins.
  const Case cases[] = {
      {"same minute, same user and comment",
       {{"b", 1, "Ann", " c", 10}, {"a", 1, "Ann", " c", 0}},
       {"a:1 b:1"}},
      {"user names differ only in case",
       {{"a", 1, "ANN", " c", 0}, {"b", 1, "ann", " c", 30}},
       {"a:1 b:1"}},
      {"at the window's edge", {{"a", 1, "Ann", " c", 0}, {"b", 1, "Ann", " c", 120}}, {"a:1 b:1"}},
      {"past the window's edge",
       {{"a", 1, "Ann", " c", 0}, {"b", 1, "Ann", " c", 121}},
       {"a:1", "b:1"}},
      {"the window counts from the last version",
       {{"a", 1, "Ann", " c", 0}, {"b", 1, "Ann", " c", 100}, {"c", 1, "Ann", " c", 200}},
       {"a:1 b:1 c:1"}},
      {"a zero window joins only the same second",
       {{"a", 1, "Ann", " c", 0}, {"b", 1, "Ann", " c", 0}, {"c", 1, "Ann", " c", 1}},
       {"a:1 b:1", "c:1"},
       0},
      {"another user in between still joins",
       {{"a", 1, "Ann", " c", 0}, {"x", 1, "Bob", " d", 10}, {"b", 1, "Ann", " c", 20}},
       {"a:1 b:1", "x:1"}},
      {"different comments", {{"a", 1, "Ann", " c", 0}, {"b", 1, "Ann", " d", 0}}, {"a:1", "b:1"}},
      {"a comment differing in case",
       {{"a", 1, "Ann", " c", 0}, {"b", 1, "Ann", " C", 0}},
       {"a:1", "b:1"}},
      {"different users", {{"a", 1, "Ann", " c", 0}, {"b", 1, "Bob", " c", 0}}, {"a:1", "b:1"}},
      {"the same file twice", {{"a", 1, "Ann", " c", 0}, {"a", 2, "Ann", " c", 5}}, {"a:1", "a:2"}},
      {"a file's version in a later changeset blocks the earlier one",
       {{"x", 1, "Ann", " c", 0}, {"y", 1, "Bob", " d", 50}, {"y", 2, "Ann", " c", 100}},
       {"x:1", "y:1", "y:2"}},
      {"ties by path, then by number",
       {{"b", 2, "Ann", " e", 0}, {"b", 1, "Ann", " d", 0}, {"a", 1, "Bob", " f", 0}},
       {"a:1", "b:1", "b:2"}},
      {"the newest open changeset takes it",
       {{"a", 1, "Ann", " c", 0}, {"a", 2, "Ann", " c", 10}, {"b", 1, "Ann", " c", 20}},
       {"a:1", "a:2 b:1"}},
      {"a break between two check-ins parts them",
       {{"a", 1, "Ann", " c", 0}, {"b", 1, "Ann", " c", 60}, {"c", 1, "Ann", " c", 61}},
       {"a:1 b:1", "c:1"},
       120,
       {60}},
      {"a break before or after every check-in parts nothing",
       {{"a", 1, "Ann", " c", 10}, {"b", 1, "Ann", " c", 20}},
       {"a:1 b:1"},
       120,
       {5, 20, 90}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Changesets(c.checkIns, c.window, c.breaks), c.expected) << c.name;
  }
}

TEST(PlanChangesets, DatesAndUsersComeFromTheVersions) {
  std::vector<DatedVersion> versions = {{"$/P/a", 1, "Ann", " c", 100},
                                        {"$/P/b", 1, "ANN", " c", 130}};
  std::vector<PlanStep> plan = PlanChangesets(versions, 120, NoLeadBytes);
  // Asserted rather than expected, because the lines below index plan[0].
  ASSERT_EQ(plan.size(), 1u);
  // The step takes the later time, 130 rather than 100, but the user's spelling from the earlier
  // version.
  EXPECT_EQ(plan[0].date, 130);
  EXPECT_EQ(plan[0].user, "Ann");
  EXPECT_EQ(plan[0].comment, " c");
}

TEST(StepMessage, OneVersionOrALineForEachFile) {
  PlanStep one;
  one.comment = " Fixed it";
  one.versions = {{"$/Product/src/a.c", 3}};
  // A single version is noted on the comment's own line, without its path.
  EXPECT_EQ(StepMessage(one, "$/Product"), " Fixed it (vss 3)");

  PlanStep several = one;
  several.versions = {{"$/Product/a.c", 2}, {"$/Product/src/b.c", 10}};
  EXPECT_EQ(StepMessage(several, "$/Product"), " Fixed it\n\na.c (vss 2)\nsrc/b.c (vss 10)");
  // The project as typed may end in "/" or differ in case from the listing.
  EXPECT_EQ(StepMessage(several, "$/product/"), " Fixed it\n\na.c (vss 2)\nsrc/b.c (vss 10)");
  // An empty comment still leaves the blank line before the list. A project that doesn't contain
  // the files takes nothing but "$/" off their paths.
  several.comment.clear();
  EXPECT_EQ(StepMessage(several, "$/Other"), "\n\nProduct/a.c (vss 2)\nProduct/src/b.c (vss 10)");
}

TEST(Authors, MapsNamesIgnoringCase) {
  FakePlatform platform;  // the reports' code page is Latin-1 there
  Authors authors;
  int bad = 0;
  bool notUtf8 = false;
  // The text mixes a byte order mark, a comment line, a blank line, both kinds of line ending and
  // stray spaces around names; none of these may end up in a name or an author.
  ASSERT_TRUE(
      ParseAuthors("\xEF\xBB\xBF# team\r\n  Mary Ann Smithson =  mary \r\n\r\nBOB=bob\n"
                   "J\xC3\xBCrgen = j\xC3\xBCrgen.m\xC3\xBCller\n",
                   &authors, &bad, &notUtf8));
  // User names as the reports write them; authors in UTF-8.
  const struct {
    const char* user;
    const char* author;
    bool mapped;
  } names[] = {
      {"mary ann smithson", "mary", true},
      {"Bob", "bob", true},
      {"Jane", "Jane", false},
      {"j\xFCrgen", "j\xC3\xBCrgen.m\xC3\xBCller", true},
      {"J\xDCRGEN", "J\xC3\x9CRGEN", false},  // only ASCII letters ignore their case
      {"Ren\xE9", "Ren\xC3\xA9", false},
  };
  for (const auto& name : names) {
    std::string author;
    // Starts as the opposite of the expected value, so a call that never sets it fails the check.
    bool mapped = !name.mapped;
    EXPECT_TRUE(MapAuthor(platform, authors, name.user, &author, &mapped)) << name.user;
    EXPECT_EQ(author, name.author);
    EXPECT_EQ(mapped, name.mapped) << name.user;
  }
  std::string author;
  bool mapped;
  EXPECT_FALSE(MapAuthor(platform, authors, "\x81", &author, &mapped)) << "no UTF-8 form";

  const struct {
    const char* text;
    int line;
    bool notUtf8;
  } broken[] = {
      {"a = b\nno equals sign\n", 2, false},
      {"= nobody\n", 1, false},
      {"a = b\r\nc =  \r\n", 2, false},
      {"a = b\nJ\xFCrgen = juergen\n", 2, true},  // Latin-1, not UTF-8
      {"# J\xFCrgen's line\n", 1, true},          // a comment too
      {"a = \xC3\n", 1, true},                    // a sequence cut off
      {"a = \xC0\xAE\n", 1, true},                // an overlong form
      {"a = \xED\xA0\x80\n", 1, true},            // a surrogate
  };
  // The same bad and notUtf8 variables serve each case, so a failing parse has to set both;
  // otherwise a value from the case before would show through.
  for (const auto& c : broken) {
    EXPECT_FALSE(ParseAuthors(c.text, &authors, &bad, &notUtf8)) << c.text;
    EXPECT_EQ(bad, c.line) << c.text;
    EXPECT_EQ(notUtf8, c.notUtf8) << c.text;
  }
}

}  // namespace
}  // namespace tessark
