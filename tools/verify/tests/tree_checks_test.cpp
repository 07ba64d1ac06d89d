// The checks of a TREE=history migration on made-up logs and reports: a
// node's path followed back through copies, where a message names a
// version, and each project event against the revision that carries it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tree_checks.h"

namespace verify {
namespace {

// Builds a small fake of both repositories and checks which problem lines the tree checks print
// for it. Revision rows go through LogXml into log text, event lines through Report into a
// SourceSafe project report. A Fixture joins the two with today's listing; Problems wires it into
// client callbacks, runs Begin and then Finish, and returns the lines with their count. Two tests
// skip the fixture and call TracedLog and TreeVersionNamed directly. Logs are written newest first
// throughout, and the code that edits them by index relies on it.
struct Revision {
  long number;
  std::string message;
  std::vector<ChangedPath> changed;
};

// An empty `from` marks a change without a copy: LogXml then writes no copyfrom attributes and
// `fromRevision` goes unused.
ChangedPath Change(char action, const std::string& path, const std::string& from = "",
                   long fromRevision = 0) {
  return {action, path, from, fromRevision};
}

// `svn log -v --xml` of `revisions`, given newest first.
std::string LogXml(const std::vector<Revision>& revisions) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<log>\n";
  for (const Revision& r : revisions) {
    // Messages and paths go in unescaped, so the fixtures must keep characters such as & and < out
    // of them.
    xml += "<logentry\n   revision=\"" + std::to_string(r.number) +
           "\">\n<author>jo</author>\n<date>2004-05-06T15:41:00.000000Z</date>\n<paths>\n";
    for (const ChangedPath& c : r.changed) {
      xml += "<path\n   kind=\"file\"\n   action=\"" + std::string(1, c.action) + "\"";
      if (!c.copyFromPath.empty()) {
        xml += "\n   copyfrom-path=\"" + c.copyFromPath + "\"\n   copyfrom-rev=\"" +
               std::to_string(c.copyFromRevision) + "\"";
      }
      xml += ">" + c.path + "</path>\n";
    }
    xml += "</paths>\n<msg>" + r.message + "</msg>\n</logentry>\n";
  }
  return xml + "</log>\n";
}

TEST(TracedLog, FollowsTheNodeBackThroughCopiesOfItAndOfFoldersAboveIt) {
  // Each entry gives the path the node had in that revision. Revision 7 makes lib2 from lib, so it
  // still says /P/lib2/b.c, and only revision 5 says /P/lib/b.c. That one copies the file from
  // /P/a.c, the name it has in revision 2.
  const std::vector<TracedEntry> log =
      TracedLog(LogXml({{9, "m", {Change('M', "/P/lib2/b.c")}},
                        {7, "r", {Change('A', "/P/lib2", "/P/lib", 6), Change('D', "/P/lib")}},
                        {5, "n", {Change('A', "/P/lib/b.c", "/P/a.c", 4), Change('D', "/P/a.c")}},
                        {2, "first", {Change('A', "/P/a.c")}}}),
                "/P/lib2/b.c");
  // Stops here on another size: the loop and the fixed indexes below rely on exactly four entries.
  ASSERT_EQ(log.size(), 4u);
  const char* expected[] = {"/P/lib2/b.c", "/P/lib2/b.c", "/P/lib/b.c", "/P/a.c"};
  for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].nodePath, expected[i]) << i;
  EXPECT_EQ(log[1].changed[0].copyFromPath, "/P/lib");
  EXPECT_EQ(log[1].changed[0].copyFromRevision, 6);
  EXPECT_EQ(log[3].entry.message, "first");
}

// A line that bears the path wins, even when another file has the same number. A version that
// merely ends the message counts for the one file the revision changes, but not when that change
// is a delete.
TEST(TreeVersionNamed, FindsTheLineOfThePathOrTheOneVersionOfARevision) {
  struct Case {
    std::string message;
    std::vector<ChangedPath> changed;
    const char* relative;
    int version;  ///< 0: none named
  } cases[] = {
      {" fix (vss 3)", {Change('M', "/P/a.c")}, "a.c", 3},
      // A comment with a blank line, one version: the revision changes that file alone.
      {"Summary\n\nDetails (vss 4)", {Change('M', "/P/a.c")}, "a.c", 4},
      // The file is named on a line of its own, under the path it had then.
      {"c\n\n$/P: old.c renamed to new.c\nnew.c (vss 2)",
       {Change('A', "/P/new.c", "/P/old.c", 1), Change('D', "/P/old.c"), Change('M', "/P/x")},
       "new.c",
       2},
      {"c\n\nlib/a.c (vss 5)\na.c (vss 5)",
       {Change('M', "/P/a.c"), Change('M', "/P/lib/a.c")},
       "lib/a.c",
       5},
      // Another file's version, an event alone, a delete.
      {"c\n\nb.c (vss 5)\nd.c (vss 1)", {Change('M', "/P/b.c"), Change('A', "/P/d.c")}, "a.c", 0},
      {" $/P: a.c branched", {Change('M', "/P/a.c")}, "a.c", 0},
      {" (vss 2)", {Change('D', "/P/a.c")}, "a.c", 0},
  };
  for (const Case& c : cases) {
    TracedEntry entry;
    entry.entry.message = c.message;
    entry.changed = c.changed;
    // The node path is the relative one put below /P, so that it can be found among the repository
    // paths in `changed`.
    entry.nodePath = "/P/" + std::string(c.relative);
    int version = 0;
    EXPECT_EQ(TreeVersionNamed(entry, c.relative, &version), c.version != 0) << c.message;
    // The out value is compared only where a version is expected.
    if (c.version != 0) {
      EXPECT_EQ(version, c.version) << c.message;
    }
  }
}

// A project report of the stand-in's shape: the entries, oldest first.
std::string Report(const std::vector<std::string>& actionLines) {
  std::string report = "Building list for $/P\r\n..\r\n\r\n";
  // Counts down so that the newest entry comes first. Version 1 is the creation, so entry i
  // becomes version i + 1: of three events the last is version 4, dated 1/03. The day is a 0
  // followed by i, so more than nine events would give a malformed date.
  for (size_t i = actionLines.size(); i > 0; --i) {
    report += "*****************  Version " + std::to_string(i + 1) +
              "   *****************\r\nUser: Admin        Date:  1/0" + std::to_string(i) +
              "/05   Time:  3:04p\r\n" + actionLines[i - 1] + "\r\n\r\n";
  }
  return report +
         "*****************  Version 1   *****************\r\n"
         "User: Admin        Date:  1/01/05   Time:  3:00p\r\nCreated\r\n\r\n";
}

// One project $/P at SVNURL/P, its report, its log and today's tree.
struct Fixture {
  // Sets only the events and the log; the other fields default to a project that holds a.c alone.
  Fixture(std::vector<std::string> e, std::vector<Revision> l)
      : events(std::move(e)), log(std::move(l)) {}
  /// Today's tree: the newest revision's paths, the listing's files and projects.
  Fixture Today(std::vector<std::string> n, std::vector<std::string> f,
                std::vector<std::string> d) const {
    // Works on a copy, so the fixture it is called on keeps its own tree.
    Fixture today = *this;
    today.newest = std::move(n);
    today.files = std::move(f);
    today.dirs = std::move(d);
    return today;
  }

  std::vector<std::string> events;
  std::vector<Revision> log;  ///< newest first
  // Paths below the project's URL. A folder ends in a slash, which is how Problems tells it from a
  // file; `files` and `dirs` hold full SourceSafe paths instead.
  std::vector<std::string> newest = {"a.c"};
  std::vector<std::string> files = {"$/P/a.c"};
  std::vector<std::string> dirs = {"$/P"};
  std::map<std::string, std::string> cats;  ///< "url@revision" to its bytes
  std::map<std::string, std::string> gets;  ///< "file@version" to its bytes
  /// The subprojects' reports and logs, by their paths below $/P.
  std::map<std::string, std::vector<std::string>> subprojectEvents;
  // A subproject without an entry here makes the fake log command fail, whereas one without events
  // gets a report of its creation alone.
  std::map<std::string, std::vector<Revision>> subprojectLogs;
};

// The problem lines the checks print, and their count.
std::vector<std::string> Problems(const Fixture& f, int* counted) {
  const std::string url = "file:///r/P";
  TreeClients clients;
  clients.platform = &tessark::SystemPlatform();
  // The callbacks hold references to the fixture, the URL and `lines`, so these have to stay alive
  // as long as `checks` may call them.
  clients.svn = [&](const std::string& subcommand, const std::string& target, std::string* out) {
    if (subcommand == "info --xml") {
      *out = "<info><entry><url>" + url +
             "</url><repository><root>file:///r</root>"
             "</repository></entry></info>";
    } else if (subcommand == "log -v --xml" && target == url) {
      *out = LogXml(f.log);
    } else if (subcommand == "log -v --xml" && target.compare(0, url.size() + 1, url + "/") == 0 &&
               f.subprojectLogs.count(target.substr(url.size() + 1)) != 0) {
      *out = LogXml(f.subprojectLogs.at(target.substr(url.size() + 1)));
    } else if (subcommand == "list -R --xml") {
      *out = "<lists><list>";
      for (const std::string& path : f.newest) {
        // Paths must not be empty here, since back() needs a character. The slash only marks the
        // kind and is cut from the name written.
        const bool dir = path.back() == '/';
        *out += "<entry kind=\"" + std::string(dir ? "dir" : "file") + "\"><name>" +
                (dir ? path.substr(0, path.size() - 1) : path) + "</name></entry>";
      }
      *out += "</list></lists>";
    } else if (subcommand == "cat" && f.cats.count(target) != 0) {
      *out = f.cats.at(target);
    } else {
      // What the fixture does not provide, such as a path and revision without bytes in `cats`, is
      // answered like a command that failed.
      return false;
    }
    return true;
  };
  clients.projectReport = [&](const std::string& project, std::string* report) {
    // Cuts the four characters of "$/P/", so $/P/new/lib looks up new/lib. The min is for $/P
    // itself, which has only three: substr with a start beyond the end throws.
    const auto below = f.subprojectEvents.find(project.substr(std::min<size_t>(4, project.size())));
    *report = project == "$/P"                    ? Report(f.events)
              : below != f.subprojectEvents.end() ? Report(below->second)
                                                  : Report({});
    return true;
  };
  clients.get = [&](const std::string& file, int version, std::string* bytes) {
    const auto found = f.gets.find(file + "@" + std::to_string(version));
    if (found == f.gets.end()) return false;
    *bytes = found->second;
    return true;
  };
  std::vector<std::string> lines;
  clients.print = [&](const std::string& line) { lines.push_back(line); };
  TreeChecks checks(clients, url, "$/P");
  // Finish runs only after a Begin that returns true, and the count is read after both.
  if (checks.Begin(f.dirs, f.files)) checks.Finish();
  *counted = checks.problems();
  return lines;
}

TEST(TreeChecks, EachEventAgainstTheRevisionThatCarriesIt) {
  struct Case {
    const char* name;
    Fixture fixture;
    std::vector<std::string> lines;
  };
  // Shared by the rename cases: it adds old.c, so a rename with history copies from revision 2.
  const Revision created{2, " (vss 1)", {Change('A', "/P/old.c")}};
  // The good cases show what the checks want: a rename is an add copied from the old name plus its
  // delete, and a recover copies from before the delete. In the third-event case revision 3
  // deletes a.c, so revision 4 copies it from revision 2.
  std::vector<Case> cases = {
      {"a rename as a copy with history",
       {{"old.c renamed to a.c"},
        {{3,
          " $/P: old.c renamed to a.c",
          {Change('A', "/P/a.c", "/P/old.c", 2), Change('D', "/P/old.c")}},
         created}},
       {}},
      {"a rename as a new file",
       {{"old.c renamed to a.c"},
        {{3, " $/P: old.c renamed to a.c", {Change('A', "/P/a.c"), Change('D', "/P/old.c")}},
         created}},
       {"$/P: old.c renamed to a.c: a.c is not a copy of old.c with history in revision 3"}},
      {"a rename no revision carries",
       {{"old.c renamed to a.c"}, {created}},
       {"$/P: old.c renamed to a.c: no revision carries it"}},
      {"a delete, a recover and a delete again",
       Fixture({"a.c deleted", "a.c recovered", "a.c deleted"},
               {{5, " $/P: a.c deleted", {Change('D', "/P/a.c")}},
                {4, " $/P: a.c recovered", {Change('A', "/P/a.c", "/P/a.c", 2)}},
                {3, " $/P: a.c deleted", {Change('D', "/P/a.c")}},
                {2, " (vss 1)", {Change('A', "/P/a.c")}}})
           .Today({}, {}, {"$/P"}),
       {}},
      {"a delete that deletes nothing, a recover without history",
       {{"a.c deleted", "a.c recovered"},
        {{4, " $/P: a.c recovered", {Change('A', "/P/a.c")}},
         {3, " $/P: a.c deleted", {Change('M', "/P/b.c")}},
         {2, " (vss 1)", {Change('A', "/P/a.c")}}}},
       {"$/P: a.c deleted: a.c is not deleted in revision 3",
        "$/P: a.c recovered: a.c is not copied back from before its delete in revision 4"}},
      {"the newest revision lacks a listed folder and holds a file more",
       Fixture({}, {{2, " (vss 1)", {Change('A', "/P/a.c")}}})
           .Today({"a.c", "stray.c"}, {"$/P/a.c"}, {"$/P", "$/P/lib"}),
       {"lib/: in the SourceSafe listing, not in the newest revision of file:///r/P",
        "stray.c: in the newest revision of file:///r/P, not in the SourceSafe listing"}},
  };
  // A subproject moved: the pair of entries in the old and the new parent's reports.
  Fixture moved({"$lib moved to $/P/new/lib"},
                {{3,
                  " $/P: $lib moved to $/P/new/lib",
                  {Change('D', "/P/lib"), Change('A', "/P/new/lib", "/P/lib", 2)}},
                 {2, "c\n\nlib/a.c (vss 1)\nnew/b.c (vss 1)", {Change('A', "/P/new")}}});
  moved = moved.Today({"new/", "new/lib/"}, {}, {"$/P", "$/P/new", "$/P/new/lib"});
  // The "from" half stands in the new parent's report, the "to" half in that of $/P.
  moved.subprojectEvents = {{"new", {"$lib moved from $/P/new/lib"}}, {"new/lib", {}}};
  // Empty but present: without these entries the fake would fail the log command for both folders.
  moved.subprojectLogs = {{"new", {}}, {"new/lib", {}}};
  cases.push_back({"a subproject moved with history", moved, {}});
  Fixture movedAnew = moved;
  // Index 0 is the newest revision and index 1 its add of new/lib, which now has no copy source.
  movedAnew.log[0].changed[1] = Change('A', "/P/new/lib");
  cases.push_back(
      {"a subproject moved as a new folder",
       movedAnew,
       {"$/P: $lib moved to $/P/new/lib: lib is not moved with history in revision 3"}});
  Fixture unpaired = movedAnew;
  // The add is still without history, but with only one half of the move reported no line is
  // expected.
  unpaired.subprojectEvents["new"] = {};
  cases.push_back({"a move without its other half", unpaired, {}});
  // A pinned share: the version it holds, and no change while pinned.
  Fixture pinned{{"$/P/lib/a.c;2 shared", "$/P/a.c unpinned"},
                 {{5, " $/P: $/P/a.c unpinned", {Change('R', "/P/a.c", "/P/lib/a.c", 4)}},
                  {4, " (vss 3)", {Change('M', "/P/lib/a.c")}},
                  {3, " $/P: $/P/lib/a.c;2 shared", {Change('A', "/P/a.c", "/P/lib/a.c", 2)}}}};
  // The pin lasts from revision 3 to the unpin in revision 5. The bytes of a.c at revision 3 must
  // equal those of SourceSafe version 2; the edit in revision 4 touches only lib/a.c and is no
  // change of the pinned path.
  pinned.cats = {{"file:///r/P/a.c@3", "two"}};
  pinned.gets = {{"$/P/a.c@2", "two"}};
  cases.push_back({"a pinned share", pinned, {}});
  Fixture wrongBytes = pinned;
  wrongBytes.cats["file:///r/P/a.c@3"] = "three";
  cases.push_back({"a pinned share of other bytes",
                   wrongBytes,
                   {"$/P: $/P/lib/a.c;2 shared: a.c does not hold version 2 in revision 3"}});
  Fixture changed = pinned;
  // Insert and erase together swap revision 4: the new one enters at index 1 and pushes the old
  // one to index 2, where it is erased. The log stays 5, 4, 3, but revision 4 now edits the pinned
  // path.
  changed.log.insert(changed.log.begin() + 1, {4, " (vss 3)", {Change('M', "/P/a.c")}});
  changed.log.erase(changed.log.begin() + 2);
  cases.push_back({"a pinned path changed while pinned",
                   changed,
                   {"$/P: $/P/lib/a.c;2 shared: a.c changes in revision 4 while it is pinned to "
                    "version 2"}});
  for (const Case& c : cases) {
    int counted = 0;
    EXPECT_EQ(Problems(c.fixture, &counted), c.lines) << c.name;
    // The count is compared as well, so a problem printed but not counted, or counted but not
    // printed, fails.
    EXPECT_EQ(counted, static_cast<int>(c.lines.size())) << c.name;
  }
}

}  // namespace
}  // namespace verify
