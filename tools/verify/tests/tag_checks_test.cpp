// The tag checks on made-up logs and trees: which folder stands for which
// label, and a tag's files and folders against what the label covers.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tag_checks.h"

namespace verify {
namespace {

// Runs the tag functions on literal input and compares whole results, so an extra or misplaced
// line fails as surely as a missing one. The log below serves two tests: TagsOfLabels turns it
// into the map from tag folder to label names, which MatchTags then weighs against the labels and
// the listed folders. CompareTag and ListedTags get trees and a listing of their own. In the log,
// revisions 9 and 3 give one label to the same tag, and revision 2 names none.
const std::string kLog =
    "<?xml version=\"1.0\"?>\n<log>\n"
    "<logentry revision=\"9\"><author>jo</author><paths>\n"
    "<path kind=\"file\" action=\"R\" copyfrom-path=\"/P/trunk/a.c\">/P/tags/1.0/a.c</path>\n"
    "</paths><msg> promoted (label \"1.0\")</msg></logentry>\n"
    "<logentry revision=\"7\"><paths>\n"
    "<path kind=\"dir\" action=\"A\">/P/tags/Build_7 (2)</path>\n"
    "</paths><msg> (label \"Build_7\")</msg></logentry>\n"
    "<logentry revision=\"5\"><paths>\n"
    "<path kind=\"dir\" action=\"A\">/P/tags</path>\n"
    "<path kind=\"dir\" action=\"A\">/P/tags/Build_7</path>\n"
    "</paths><msg> nightly &amp; more (label \"Build/7\")</msg></logentry>\n"
    "<logentry revision=\"3\"><paths>\n"
    "<path kind=\"dir\" action=\"A\">/P/tags/1.0</path>\n"
    "</paths><msg> Release (label \"1.0\")</msg></logentry>\n"
    "<logentry revision=\"2\"><paths><path action=\"M\">/P/tags/x</path></paths>"
    "<msg>no label here</msg></logentry>\n"
    "</log>\n";

TEST(TagChecks, FindsEachTagsLabelsInTheLog) {
  // Folder x is absent because its message names no label, and the entry that adds /P/tags itself
  // makes no tag. Both revisions of 1.0 fall into one set element.
  const std::map<std::string, std::set<std::string>> expected = {
      {"1.0", {"1.0"}}, {"Build_7", {"Build/7"}}, {"Build_7 (2)", {"Build_7"}}};
  EXPECT_EQ(TagsOfLabels(kLog, "/P/tags"), expected);
}

TEST(TagChecks, MatchesLabelsAndTags) {
  const auto byTag = TagsOfLabels(kLog, "/P/tags");
  struct Case {
    const char* name;
    std::set<std::string> labels;
    std::set<std::string> listed;
    std::vector<std::string> lines;
  };
  // Build/7 owns Build_7, so build_7 goes to the numbered folder despite its letter case. In the
  // second case Build_7 (2) is in the log but not listed, and so gets no line.
  const Case cases[] = {
      {"AllThere", {"1.0", "Build/7", "build_7"}, {"1.0", "Build_7", "Build_7 (2)"}, {}},
      {"ATagOfNoLabel",
       {"1.0"},
       {"1.0", "Build_7", "stray"},
       {"tag \"Build_7\": no label of the project has it",
        "tag \"stray\": no label of the project has it"}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> tagOf;
    EXPECT_EQ(MatchTags(c.labels, byTag, c.listed, &tagOf), c.lines) << c.name;
  }
  std::map<std::string, std::string> tagOf;
  MatchTags({"Build/7"}, byTag, {"Build_7"}, &tagOf);
  // The key is the label in lower case, the value the folder in its own spelling.
  EXPECT_EQ(tagOf, (std::map<std::string, std::string>{{"build/7", "Build_7"}}));
  // A name that is not the label's as a path segment.
  tagOf.clear();
  EXPECT_EQ(MatchTags({"Build/7"}, {{"Build-7", {"Build/7"}}}, {"Build-7"}, &tagOf),
            std::vector<std::string>{"label \"Build/7\": its tag is \"Build-7\", not \"Build_7\""});
}

TEST(TagChecks, ComparesATagWithItsLabel) {
  const TagTree label{{{"a.c", "one"}, {"lib/b.c", "two"}}, {"lib", "docs"}};
  struct Case {
    const char* name;
    TagTree tag;
    bool folders;
    std::vector<std::string> lines;
  };
  const std::string head = "tag \"1.0\" (label \"1.0\"): ";
  // Lines come in a fixed order: the label's files by path, then the tag's surplus files, then
  // folders.
  const Case cases[] = {
      {"Same", label, true, {}},
      {"OtherBytesMissingAndExtra",
       {{{"a.c", "ONE!"}, {"c.c", "x"}}, {"lib", "docs", "old"}},
       true,
       {head + "a.c differs from the label's version (3 bytes in SourceSafe, 4 in Subversion)",
        head + "lib/b.c is missing", head + "c.c is not in the label",
        head + "folder old is not in the label"}},
      {"FoldersOnlyWithTheTree", {{{"a.c", "one"}, {"lib/b.c", "two"}}, {}}, false, {}},
      {"AFolderMissing",
       {{{"a.c", "one"}, {"lib/b.c", "two"}}, {"lib"}},
       true,
       {head + "folder docs is missing"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareTag("1.0", "1.0", label, c.tag, c.folders), c.lines) << c.name;
  }
  // The client rebuilds nothing deleted since: the tag may hold it; what the
  // label has stays required.
  const TagTree withGone{{{"a.c", "one"}, {"old/x.c", "x"}, {"y.c", "y"}}, {"lib", "docs", "old"}};
  // The entry old covers old/x.c and the folder itself; lib/b.c is given as gone too, yet the
  // label holds it, so its absence is still reported.
  EXPECT_EQ(CompareTag("1.0", "1.0", label, withGone, true, {"old", "y.c", "lib/b.c"}),
            std::vector<std::string>{head + "lib/b.c is missing"});
}

TEST(TagChecks, ListsTheTagFolders) {
  // The trailing slash and carriage return are cut and the empty line dropped; a name without a
  // slash is kept.
  EXPECT_EQ(ListedTags("1.0/\r\nBuild 7/\nfile.txt\n\n"),
            (std::set<std::string>{"1.0", "Build 7", "file.txt"}));
}

}  // namespace
}  // namespace verify
