// The verifier's readers of the Subversion log and its checks of a
// migration in check-in order, on small made-up inputs.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/dates.h"
#include "plan/plan.h"
#include "platform/local_time.h"
#include "reports.h"
#include "time_checks.h"

namespace verify {
namespace {

// "name;N" is a file pinned at N in its project; other names stand as they are.
TEST(ListedFiles, ReadsAPinnedFileAsItsName) {
  // The last semicolon splits a name from its pin, and only where a positive number follows and a
  // name comes before: "a;b;12" is "a;b" pinned at 12. "semi;colon", "end;", ";4" and "z;0" each
  // fail one of those conditions and stay whole. The "$sub" line and the closing count of items
  // are not files, so neither may turn up in the set.
  const std::string listing =
      "$/P:\r\n$sub\r\nf.txt;3\r\na;b;12\r\nsemi;colon\r\nend;\r\n;4\r\nz;0\r\n\r\n"
      "$/P/sub:\r\ng;1\r\n\r\n9 item(s)\r\n";
  EXPECT_EQ(ListedFiles(listing),
            (std::set<std::string>{"$/P/;4", "$/P/a;b", "$/P/end;", "$/P/f.txt", "$/P/semi;colon",
                                   "$/P/sub/g", "$/P/z;0"}));
  // A file without a pin is missing from the map and does not appear with a zero, so "z;0" has no
  // entry here either.
  EXPECT_EQ(ListedPins(listing),
            (std::map<std::string, int>{{"$/P/a;b", 12}, {"$/P/f.txt", 3}, {"$/P/sub/g", 1}}));
}

TEST(LogEntries, ReadsRevisionAuthorDateAndMessage) {
  // Three entries, newest first as the log gives them. The revision attribute stands on a line of
  // its own, the second entry has no author and an empty message, and the third has neither date
  // nor message, so a reader that took a missing element from the next entry would fail here.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<log>\n"
      "<logentry\n   revision=\"12\">\n<author>M&amp;M</author>\n"
      "<date>2004-05-06T15:41:00.000000Z</date>\n<msg> a &lt;b&gt; \"c\"\n\nx.txt (vss 2)</msg>\n"
      "</logentry>\n"
      "<logentry\n   revision=\"7\">\n<date>2004-05-06T15:40:00.000000Z</date>\n<msg></msg>\n"
      "</logentry>\n"
      "<logentry\n   revision=\"3\">\n<author>ann</author>\n</logentry>\n</log>\n";
  const std::vector<LogEntry> entries = LogEntries(xml);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].revision, 12);
  EXPECT_EQ(entries[0].author, "M&M");
  EXPECT_EQ(entries[0].date, "2004-05-06T15:41:00.000000Z");
  // The leading space and the blank line are part of the message and must survive, because the
  // blank line is what separates a changeset's list of versions from the comment above it.
  EXPECT_EQ(entries[0].message, " a <b> \"c\"\n\nx.txt (vss 2)");
  EXPECT_EQ(entries[1].revision, 7);
  // A missing author and an empty one read alike, as the empty string; the time checks rely on
  // this to say that a revision has no author.
  EXPECT_EQ(entries[1].author, "");
  EXPECT_EQ(entries[1].message, "");
  EXPECT_EQ(entries[2].revision, 3);
  EXPECT_EQ(entries[2].date, "");
  // The default order's reading: only messages that end in "(vss N)".
  EXPECT_EQ(RevisionsByVersion(xml), (std::map<int, long>{{2, 12}}));
}

TEST(VersionNamed, FindsAFilesVersionInEitherMessageForm) {
  // Two forms are read. A single version ends the message as "(vss N)"; a changeset lists two or
  // more lines "path (vss N)" after the last blank line. A path that the list does not hold falls
  // back to the number that ends the message, which is why "c.txt" gets 5 and "x.txt" gets 4, not
  // 9.
  struct Case {
    const char* message;
    const char* path;
    int version;  ///< 0: none named
  } cases[] = {
      {" fix (vss 3)", "a.txt", 3},
      {"(vss 12)", "a.txt", 12},
      {" fix", "a.txt", 0},
      {" fix\n\na.txt (vss 3)\nsrc/b c.h (vss 5)", "a.txt", 3},
      {" fix\n\na.txt (vss 3)\nsrc/b c.h (vss 5)", "src/b c.h", 5},
      // A file the changeset does not name: the single form's reading.
      {" fix\n\na.txt (vss 3)\nsrc/b c.h (vss 5)", "c.txt", 5},
      // Only the lines after the last blank line are the changeset's.
      {" one\n\nx.txt (vss 9)\n\na.txt (vss 3)\nb.txt (vss 4)", "x.txt", 4},
      {"\n\na.txt (vss 3)\nb.txt (vss 4)", "b.txt", 4},
      // One line alone is a comment's, not a changeset's.
      {" fix\n\na.txt (vss 3) (vss 7)", "a.txt", 7},
      {" fix\n\na (vss 1).txt (vss 3)\nb.txt (vss 4)", "a (vss 1).txt", 3},
  };
  for (const Case& c : cases) {
    int version = 0;
    const bool named = VersionNamed(c.message, c.path, &version);
    // The message and path are printed with a failure, since the cases share one loop and the line
    // number alone would not tell them apart.
    EXPECT_EQ(named, c.version != 0) << c.message << " / " << c.path;
    // The number is compared only when a version was found; what the output holds after a false
    // result is not part of the test.
    if (named) {
      EXPECT_EQ(version, c.version) << c.message << " / " << c.path;
    }
  }
}

// Ties the reader to the writer: the message comes from StepMessage itself, so a change of its
// format that the reader does not follow fails here, and not first in a real check.
TEST(VersionNamed, ReadsWhatTheMigrationWrites) {
  tessark::PlanStep step;
  // The comment has a second line of its own, which must not be counted among the changeset's
  // lines: three versions have to give exactly three.
  step.comment = " Changeset 1:\n- two lines";
  // The names bring in spaces, letters outside ASCII and a project spelled "$/p" where the root is
  // "$/P"; each version must still be found under its relative path.
  step.versions = {{"$/P/Docs and Notes/Größe.txt", 4}, {"$/p/a.txt", 1}, {"$/P/src/x.c", 12}};
  const std::string message = tessark::StepMessage(step, "$/P");
  ASSERT_EQ(ChangesetLines(message).size(), 3u);
  for (const tessark::FileVersion& v : step.versions) {
    int version = 0;
    EXPECT_TRUE(VersionNamed(message, tessark::RelativePath(v.projectPath, "$/P"), &version));
    EXPECT_EQ(version, v.number) << v.projectPath;
  }
  // With one version left the writer uses the single form. There are then no changeset lines, yet
  // the version, 4, is still found from the end of the message.
  step.versions.resize(1);
  int version = 0;
  EXPECT_TRUE(ChangesetLines(tessark::StepMessage(step, "$/P")).empty());
  EXPECT_TRUE(
      VersionNamed(tessark::StepMessage(step, "$/P"), "Docs and Notes/Größe.txt", &version));
  EXPECT_EQ(version, 4);
}

TEST(ReadSvnDate, TakesSubversionsFormOnly) {
  // CivilSeconds counts seconds while ReadSvnDate gives microseconds, hence the factor; 7.25
  // seconds past the minute is base + 7250000.
  const int64_t base = tessark::CivilSeconds(2004, 5, 6, 15, 41) * 1000000;
  struct Case {
    const char* date;
    bool read;
    int64_t microseconds;
  } cases[] = {
      {"2004-05-06T15:41:00.000000Z", true, base},
      {"2004-05-06T15:41:07.250000Z", true, base + 7250000},
      {"2004-05-06T15:41:00Z", false, 0},
      {"2004-05-06 15:41:00.000000Z", false, 0},
      {"2004-02-30T15:41:00.000000Z", false, 0},
      {"2004-05-06T24:00:00.000000Z", false, 0},
      {"2004-05-06T15:41:60.000000Z", false, 0},
      {"", false, 0},
  };
  // The refused dates each break one thing: no fraction, a space for the "T", 30 February, hour
  // 24, second 60, and no text at all. A reader that normalised such values would return a
  // plausible but different moment.
  for (const Case& c : cases) {
    int64_t got = 0;
    EXPECT_EQ(ReadSvnDate(c.date, &got), c.read) << c.date;
    if (c.read) {
      EXPECT_EQ(got, c.microseconds) << c.date;
    }
  }
  int64_t got = 0;
  // What SvnDate writes must be readable again: 59 seconds past the minute come back as 59000000
  // microseconds more than the base.
  ASSERT_TRUE(ReadSvnDate(tessark::SvnDate(base / 1000000 + 59), &got));
  EXPECT_EQ(got, base + 59000000);
}

// Seconds after 2004-05-06 10:00 UTC, and that time in Subversion's form.
int64_t At(int64_t seconds) {
  return tessark::CivilSeconds(2004, 5, 6, 10, 0) + seconds;
}
std::string Date(int64_t seconds) {
  return tessark::SvnDate(At(seconds));
}

// One version: file index, number, check-in second, expected author,
// revision (0: none).
struct V {
  // Index into the test's list of paths. Rows of one file must be listed by ascending number, as
  // they are appended in this order and PromisedFile keeps its versions ascending.
  size_t file;
  int number;
  int64_t checkIn;
  const char* author;
  long revision;
  bool anyCase = false;
  bool bytesDiffer = false;
};

// One revision: number, author, date; the versions named are those V rows
// (file, number) listed.
struct R {
  long revision;
  const char* author;
  std::string date;
  // Pairs of file index and version number; the loop below turns the number into the version's
  // position, which is what SeenRevision holds.
  std::vector<std::pair<size_t, int>> names;
};

TEST(CheckTimeOrder, ChecksAuthorsDatesAndOrder) {
  // The expected lines are compared whole and in order, the files' lines before the revisions'.
  // The count defaults to 0, so a case with lines about revisions alone leaves it out.
  struct Case {
    const char* name;
    std::vector<V> versions;
    std::vector<R> revisions;
    std::vector<std::string> lines;
    int differ = 0;
  };
  // In the first case the earliest check-in is second 0, so revision 2 may be dated up to 1,
  // revision 3 up to 2, and revision 4 up to its own check-in at 300. All three dates sit exactly
  // on their limit, which shows that the limit itself is allowed.
  const Case cases[] = {
      {"as migrated",
       {{0, 1, 0, "ann", 2}, {0, 2, 300, "ann", 4}, {1, 1, 0, "bob", 3}},
       {{2, "ann", Date(1), {{0, 1}}},
        {3, "bob", Date(2), {{1, 1}}},
        {4, "ann", Date(300), {{0, 2}}}},
       {}},
      {"a wrong author, none, or another letter case of an unmapped name",
       {{0, 1, 0, "anna", 2},
        {0, 2, 60, "anna", 3},
        {0, 3, 120, "Ann", 4, true},
        {0, 4, 180, "Ann", 5}},
       {{2, "Ann", Date(0), {{0, 1}}},
        {3, "", Date(60), {{0, 2}}},
        {4, "ANN", Date(120), {{0, 3}}},
        {5, "ANN", Date(180), {{0, 4}}}},
       {"$/P/a.txt version 1: revision 2 is by \"Ann\", not \"anna\"",
        "$/P/a.txt version 2: revision 3 has no author, not \"anna\"",
        "$/P/a.txt version 4: revision 5 is by \"ANN\", not \"Ann\""},
       3},
      {"no author expected: a version without user line and no SVNUSER",
       {{0, 1, 0, "", 2}},
       {{2, "root", Date(1), {{0, 1}}}},
       {}},
      {"dated before the check-in minute",
       {{0, 1, 0, "ann", 2}, {0, 2, 300, "ann", 3}},
       {{2, "ann", Date(0), {{0, 1}}}, {3, "ann", Date(299), {{0, 2}}}},
       {"$/P/a.txt version 2: revision 3 is dated " + Date(299) + ", before its check-in at " +
        Date(300)},
       1},
      {"dates that would not increase move on a second each, and no further",
       {{0, 1, 60, "ann", 2}, {1, 1, 60, "bob", 3}, {2, 1, 60, "cy", 4}},
       {{2, "ann", Date(60), {{0, 1}}},
        {3, "bob", Date(61), {{1, 1}}},
        {4, "cy", Date(64), {{2, 1}}}},
       // The import took 60, its first changeset may take 61, the next 62, 63.
       {"revision 4: dated " + Date(64) + ", later than its changeset allows (" + Date(63) + ")"}},
      {"the import takes the earliest check-in, the first changeset a second more",
       {{0, 1, 0, "ann", 2}},
       {{2, "ann", Date(2), {{0, 1}}}},
       {"revision 2: dated " + Date(2) + ", later than its changeset allows (" + Date(1) + ")"}},
      {"a date not after the one before",
       {{0, 1, 0, "ann", 2}, {1, 1, 0, "bob", 3}},
       {{2, "ann", Date(0), {{0, 1}}}, {3, "bob", Date(0), {{1, 1}}}},
       {"revision 3: dated " + Date(0) + ", not after revision 2 (" + Date(0) + ")"}},
      {"a file's versions out of order",
       {{0, 1, 0, "ann", 3}, {0, 2, 300, "ann", 2}, {0, 3, 600, "ann", 4}},
       {{2, "ann", Date(300), {{0, 2}}},
        {3, "ann", Date(301), {{0, 1}}},
        {4, "ann", Date(600), {{0, 3}}}},
       {"$/P/a.txt version 2: revision 2 is not after revision 3 of version 1"},
       1},
      {"a version without a revision of its own still counts for its changeset's date",
       {{0, 1, 0, "ann", 2}, {1, 1, 0, "ann", 0}, {1, 2, 180, "ann", 0}},
       {{2, "ann", Date(180), {{0, 1}, {1, 2}}}},
       {}},
      {"a revision that names no version: dates still increase",
       {{0, 1, 0, "ann", 2}},
       {{2, "ann", Date(1), {{0, 1}}}, {3, "jo", Date(1), {}}, {4, "jo", "yesterday", {}}},
       {"revision 3: dated " + Date(1) + ", not after revision 2 (" + Date(1) + ")",
        "revision 4: no date in Subversion's form (\"yesterday\")"}},
      {"a version counted for its bytes is not counted again",
       {{0, 1, 0, "ann", 2, false, true}},
       {{2, "bob", Date(1), {{0, 1}}}},
       {"$/P/a.txt version 1: revision 2 is by \"bob\", not \"ann\""},
       0},
  };
  const char* const paths[] = {"$/P/a.txt", "$/P/b.txt", "$/P/c.txt"};
  for (const Case& c : cases) {
    std::vector<PromisedFile> files;
    for (const V& v : c.versions) {
      while (files.size() <= v.file) files.push_back({paths[files.size()], {}});
      // The revision is set even where the case lists no such revision, and 0 stands for a version
      // that no revision carries.
      PromisedVersion promised;
      promised.number = v.number;
      promised.checkIn = At(v.checkIn);
      promised.author = v.author;
      promised.authorAnyCase = v.anyCase;
      promised.revision = v.revision;
      promised.bytesDiffer = v.bytesDiffer;
      files[v.file].versions.push_back(promised);
    }
    std::map<long, SeenRevision> revisions;
    for (const R& r : c.revisions) {
      SeenRevision& seen = revisions[r.revision];
      seen.author = r.author;
      seen.date = r.date;
      for (const auto& [file, number] : r.names) {
        // A version's position need not equal its number: version 2 of b.txt is at position 1, so
        // the pair (1, 2) becomes (1, 1).
        for (size_t i = 0; i < files[file].versions.size(); ++i) {
          if (files[file].versions[i].number == number) seen.versions.emplace_back(file, i);
        }
      }
    }
    const TimeFindings found = CheckTimeOrder(files, revisions);
    EXPECT_EQ(found.lines, c.lines) << c.name;
    EXPECT_EQ(found.differ, c.differ) << c.name;
    // Lines about a revision begin with "revision" and those about a file with its "$/" path, so
    // the first letter tells whether the flag should be set.
    bool revisionLine = false;
    for (const std::string& line : c.lines) revisionLine = revisionLine || line[0] == 'r';
    EXPECT_EQ(found.revisionsDiffer, revisionLine) << c.name;
  }
}

}  // namespace
}  // namespace verify
