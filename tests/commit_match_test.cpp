/*
 * Checks how a revision read back from the Subversion log is recognised as the commit of a planned
 * step. One test feeds printed logs to ParseRevisionLog; the others build a RevisionLog directly
 * and pass it to MatchStep or IsSkeletonImport, so a failure there does not come from parsing. The
 * project is $/P on one side and $/Q on the other in the MatchStep tests, which makes a path that
 * was not translated show up as a mismatch.
 */
#include "run/commit_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessark {
namespace {

// The line of 72 dashes that svn prints before and after a log entry.
const std::string kRule(72, '-');

// `svn log -v -r N` of one revision, as the client prints it.
std::string Log(const std::string& lines, const std::vector<std::string>& paths,
                const std::string& message) {
  std::string text =
      kRule + "\nr7 | anna | 2004-05-06 10:01:00 +0000 (Thu, 06 May 2004) | " + lines + "\n";
  // Without changed paths the label is left out too, and the header is followed directly by the
  // blank line.
  if (!paths.empty()) {
    text += "Ge\xc3\xa4nderte Pfade:\n";  // the label follows the client's language
    // The three blanks are part of the layout: the row with a path line that starts at the margin
    // is rejected.
    for (const std::string& path : paths) text += "   " + path + "\n";
  }
  return text + "\n" + message + "\n" + kRule + "\n";
}

// The end of a message is found by the line count in the header, not by the next rule. "4 Zeilen"
// covers " start", a blank line, a rule and "b c.c (vss 1)", so the rule inside stays in the
// message. A header that announces 3 lines with only one present is refused.
TEST(ParseRevisionLog, ReadsTheLayoutWhateverTheLanguage) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::string message;
    std::vector<std::string> changes;  ///< "A /P/a.txt"
  } cases[] = {
      {"one line",
       Log("1 line", {"A /P/a.txt"}, " start (vss 1)"),
       true,
       " start (vss 1)",
       {"A /P/a.txt"}},
      {"a changeset, with a blank line and one like the rule inside",
       Log("4 Zeilen", {"M /P/a.txt", "A /P/src/b c.c"}, " start\n\n" + kRule + "\nb c.c (vss 1)"),
       true,
       " start\n\n" + kRule + "\nb c.c (vss 1)",
       {"M /P/a.txt", "A /P/src/b c.c"}},
      {"CRLF line ends",
       "\r\n" + kRule +
           "\r\nr2 | jo | d | 1 line\r\nChanged paths:\r\n   A /P\r\n"
           "\r\nInitial import\r\n" +
           kRule + "\r\n",
       true,
       "Initial import",
       {"A /P"}},
      {"no changed paths", Log("1 line", {}, "props only"), true, "props only", {}},
      {"nothing", "", false, "", {}},
      {"a rule alone", kRule + "\n", false, "", {}},
      {"a message cut short", kRule + "\nr2 | jo | d | 3 lines\n\none\n", false, "", {}},
      {"a path line of another shape",
       kRule + "\nr2 | jo | d | 1 line\nChanged paths:\nA /P\n\nx\n",
       false,
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RevisionLog log;
    // A wrong result ends the whole test here, so later rows are not tried.
    ASSERT_EQ(ParseRevisionLog(c.text, &log), c.ok);
    // What a failed parse leaves in the log is not checked.
    if (!c.ok) continue;
    // The blank at the start of a message must survive, since the comments in the plan steps below
    // start with one too.
    EXPECT_EQ(log.message, c.message);
    std::vector<std::string> changes;
    for (const RevisionLog::Change& change : log.changes) {
      changes.push_back(std::string(1, change.action) + " " + change.path);
    }
    EXPECT_EQ(changes, c.changes);
  }
}

// Builds a log entry without printed text. A change such as "A /Q/src" is split into the action A
// and, from the third character on, the path /Q/src; a shorter text than "A " would make substr
// throw.
RevisionLog Revision(const std::string& message, const std::vector<std::string>& changes) {
  RevisionLog log;
  log.message = message;
  for (const std::string& change : changes) log.changes.push_back({change[0], change.substr(2)});
  return log;
}

// Both the message and the paths have to fit. A step that carries one version has its number on
// the comment's line, as in " fix (vss 3)"; with more, a blank line follows and then one line for
// each path.
TEST(MatchStep, KnowsTheCommitOfAStepByItsMessageAndPaths) {
  Settings settings;
  settings.vssProject = "$/P";
  settings.svnProject = "$/Q";
  // The two versions have different numbers, so " start (vss 1)" can mean only src/b.c. The same
  // message with a change to a.txt is refused in the last row.
  PlanStep pair;
  pair.versions = {{"$/P/a.txt", 2}, {"$/P/src/b.c", 1}};
  pair.comment = " start";
  PlanStep single;
  single.versions = {{"$/P/a.txt", 3}};
  single.comment = " fix";
  // Rows refer to the steps above instead of copying them. An empty carried list means that no
  // match is expected, as the result is compared with that.
  struct Case {
    const char* name;
    const PlanStep& step;
    RevisionLog log;
    std::vector<std::string> carried;  ///< "path N"
    std::vector<std::string> added;
  } cases[] = {
      {"one version", single, Revision(" fix (vss 3)", {"M /Q/a.txt"}), {"$/P/a.txt 3"}, {}},
      {"below a folder of the repository",
       single,
       Revision(" fix (vss 3)", {"M /trunk/Q/a.txt"}),
       {"$/P/a.txt 3"},
       {}},
      {"a changeset",
       pair,
       Revision(" start\n\na.txt (vss 2)\nsrc/b.c (vss 1)", {"M /Q/a.txt", "A /Q/src/b.c"}),
       {"$/P/a.txt 2", "$/P/src/b.c 1"},
       {"$/P/src/b.c"}},
      {"a version whose bytes did not change names no path",
       pair,
       Revision(" start\n\na.txt (vss 2)\nsrc/b.c (vss 1)", {"A /Q/src/b.c"}),
       {"$/P/a.txt 2", "$/P/src/b.c 1"},
       {"$/P/src/b.c"}},
      {"one get of a changeset failed",
       pair,
       Revision(" start (vss 1)", {"A /Q/src/b.c"}),
       {"$/P/src/b.c 1"},
       {"$/P/src/b.c"}},
      {"another message", single, Revision(" fix (vss 4)", {"M /Q/a.txt"}), {}, {}},
      {"another file", single, Revision(" fix (vss 3)", {"M /Q/other.txt"}), {}, {}},
      {"one file more", single, Revision(" fix (vss 3)", {"M /Q/a.txt", "A /Q/x.txt"}), {}, {}},
      {"no change at all", single, Revision(" fix (vss 3)", {}), {}, {}},
      {"a path of another version", pair, Revision(" start (vss 1)", {"M /Q/a.txt"}), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both lists start empty for each row, so the checks below also prove that a refused log
    // leaves nothing in them.
    std::vector<std::string> added;
    std::vector<FileVersion> versions;
    EXPECT_EQ(MatchStep(settings, c.step, c.log, &versions, &added), !c.carried.empty());
    std::vector<std::string> carried;
    for (const FileVersion& v : versions) {
      carried.push_back(v.projectPath + " " + std::to_string(v.number));
    }
    // A version counts as carried when the message names it, even if no path changed because its
    // bytes were the same.
    EXPECT_EQ(carried, c.carried);
    // The added files are reported by their project path in the source, not by their path in the
    // repository.
    EXPECT_EQ(added, c.added);
  }
}

TreeOperation Op(TreeOperationKind kind, const std::string& path, const std::string& from = "",
                 int64_t fromStep = kImportStep, int32_t version = 0, bool inTags = false) {
  // The values are given by position, so their order here must follow the order of the fields in
  // TreeOperation.
  return {kind, path, from, fromStep, version, inTags};
}

// A step of the tree's events: its message, what its operations add,
// delete and replace, and where its versions land.
TEST(MatchStep, KnowsTheCommitOfAnEventStep) {
  Settings settings;
  settings.vssProject = "$/P";
  settings.svnProject = "$/Q";
  // An operation marked inTags is placed under this folder: 1.0/b.c is expected at
  // /Q/tags/1.0/b.c, and the same file at /Q/1.0/b.c is refused.
  settings.tags = "$/Q/tags";
  PlanStep rename;
  rename.events = {"$/P/src: old.c renamed to new.c"};
  // A rename is a copy to the new name and a delete of the old, so the log must show an A and a D.
  rename.operations = {Op(TreeOperationKind::kCopy, "$/P/src/new.c", "$/P/src/old.c", 3),
                       Op(TreeOperationKind::kDelete, "$/P/src/old.c")};
  // The rename, then a version at the new name and a shared file's first
  // version at both its paths.
  PlanStep work = rename;
  work.comment = " work";
  // Each entry of landings belongs to the version at the same position. The second version lands
  // at lib/b.c and src/b.c, though it is known as $/P/b.c, and that is the name reported as added.
  work.versions = {{"$/P/src/new.c", 2}, {"$/P/b.c", 1}};
  work.landings = {{{"$/P/src/new.c", false}}, {{"$/P/lib/b.c", true}, {"$/P/src/b.c", true}}};
  PlanStep pin;
  pin.events = {"$/P: $/P/lib/b.c pinned to version 1"};
  // A replaced path is expected with the action R.
  pin.operations = {Op(TreeOperationKind::kReplace, "$/P/lib/b.c", "$/P/src/b.c", 4, 1),
                    Op(TreeOperationKind::kCopy, "1.0/b.c", "$/P/lib/b.c", 5, 0, true)};
  const std::string renamed = "$/P/src: old.c renamed to new.c";
  // Here matches is a field of its own, because a step of events can be recognised without
  // carrying any version, as when every get failed. A path that did land although the message does
  // not name its version is refused. A copy's source is dropped from a path whatever its word for
  // "from", but only if it starts with a slash: "(from x:4)" stays part of the name.
  struct Case {
    const char* name;
    const PlanStep& step;
    RevisionLog log;
    bool matches;
    std::vector<std::string> carried;  ///< "path N"
    std::vector<std::string> added;
  } cases[] = {
      {"a rename",
       rename,
       Revision(" " + renamed, {"A /Q/src/new.c (from /Q/src/old.c:4)", "D /Q/src/old.c"}),
       true,
       {},
       {}},
      {"a copy's source in the client's language",
       rename,
       Revision(" " + renamed, {"A /Q/src/new.c (von /Q/src/old.c:4)", "D /Q/src/old.c"}),
       true,
       {},
       {}},
      {"a name that only looks like a copy's source",
       rename,
       Revision(" " + renamed, {"A /Q/src/new.c (from x:4)", "D /Q/src/old.c"}),
       false,
       {},
       {}},
      {"a rename with another file",
       rename,
       Revision(" " + renamed, {"A /Q/src/new.c", "D /Q/src/old.c", "M /Q/src/x.c"}),
       false,
       {},
       {}},
      {"a delete that added", rename, Revision(" " + renamed, {"A /Q/src/old.c"}), false, {}, {}},
      {"another event",
       rename,
       Revision(" $/P/src: old.c deleted", {"D /Q/src/old.c"}),
       false,
       {},
       {}},
      {"events and versions",
       work,
       Revision(" work\n\n" + renamed + "\nsrc/new.c (vss 2)\nlib/b.c (vss 1)\nsrc/b.c (vss 1)",
                {"A /Q/src/new.c", "D /Q/src/old.c", "A /Q/lib/b.c", "A /Q/src/b.c"}),
       true,
       {"$/P/src/new.c 2", "$/P/b.c 1"},
       {"$/P/b.c"}},
      {"the shared file's get failed",
       work,
       Revision(" work\n\n" + renamed + "\nsrc/new.c (vss 2)",
                {"A /Q/src/new.c", "D /Q/src/old.c"}),
       true,
       {"$/P/src/new.c 2"},
       {}},
      {"the shared file's get failed, yet it landed",
       work,
       Revision(" work\n\n" + renamed + "\nsrc/new.c (vss 2)",
                {"A /Q/src/new.c", "D /Q/src/old.c", "A /Q/src/b.c"}),
       false,
       {},
       {}},
      {"every get failed",
       work,
       Revision(" work " + renamed, {"A /Q/src/new.c", "D /Q/src/old.c"}),
       true,
       {},
       {}},
      {"a pin and a tag",
       pin,
       Revision(" $/P: $/P/lib/b.c pinned to version 1", {"R /Q/lib/b.c", "A /Q/tags/1.0/b.c"}),
       true,
       {},
       {}},
      {"a tag below the project",
       pin,
       Revision(" $/P: $/P/lib/b.c pinned to version 1", {"A /Q/1.0/b.c"}),
       false,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> added;
    std::vector<FileVersion> versions;
    // A refused row must also leave both lists empty, which the two comparisons at the end
    // confirm.
    EXPECT_EQ(MatchStep(settings, c.step, c.log, &versions, &added), c.matches);
    std::vector<std::string> carried;
    for (const FileVersion& v : versions) {
      carried.push_back(v.projectPath + " " + std::to_string(v.number));
    }
    EXPECT_EQ(carried, c.carried);
    EXPECT_EQ(added, c.added);
  }
}

// The import is known by its exact message, by additions alone and by the project folder, which
// may lie below another folder such as trunk. One modified path or one more character in the
// message is enough to refuse it.
TEST(IsSkeletonImport, TakesOnlyTheImportOfTheProjectFolder) {
  Settings settings;
  settings.svnProject = "$/Q";
  EXPECT_TRUE(IsSkeletonImport(settings, Revision("Initial import", {"A /Q", "A /Q/src"})));
  EXPECT_TRUE(IsSkeletonImport(settings, Revision("Initial import", {"A /trunk/Q"})));
  EXPECT_FALSE(IsSkeletonImport(settings, Revision("Initial import", {"A /Other"})));
  EXPECT_FALSE(IsSkeletonImport(settings, Revision("Initial import", {"A /Q", "M /Q/x"})));
  EXPECT_FALSE(IsSkeletonImport(settings, Revision("Initial import!", {"A /Q"})));
}

}  // namespace
}  // namespace tessark
