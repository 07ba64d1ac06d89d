/*
 * Runs the whole program in dry-run mode on a fake platform, then checks the printed report and
 * the commands and file events the platform recorded. The fixture supplies settings and a fake
 * client that answers DIR with a listing and HISTORY with a prepared report. A test changes the
 * listing, reports, settings or client first, then calls Start() and reads Printed() or the
 * platform's records. The fake client looks up its answers when it is called, so changes made
 * after construction take effect.
 */
#include "run/dry_run.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "fake_platform.h"
#include "helpers/settings_fixture.h"
#include "run/tessark.h"
#include "services/command_runner.h"
#include "sourcesafe/listing.h"

namespace tessark {
namespace {

const std::string kSep(1, kPathSeparator);
const std::string kFolder = "work" + kSep + kDryRunFolder;

struct Entry {
  int number;
  std::string userLine;  // empty: the entry has none
  std::string comment;
};

// A history report as the client writes it: newest first, "\r\n" line ends.
std::string Report(const std::string& path, const std::vector<Entry>& entries) {
  std::string text = "History of " + path + " ...\r\n\r\n";
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    std::string number = std::to_string(it->number);
    // The larger length is taken because resize() also shortens: a number of more than four digits
    // must stay whole.
    number.resize(std::max<size_t>(number.size(), 4), ' ');
    text += "*****************  Version " + number + "*****************\r\n";
    if (!it->userLine.empty()) text += it->userLine + "\r\n";
    text += it->number == 1 ? "Created\r\n" : "Checked in $/P\r\n";
    text += "Comment: " + it->comment + "\r\n\r\n";
  }
  return text;
}

std::string UserLine(const std::string& user, const std::string& date, const std::string& time) {
  std::string name = user;
  // The column is 12 characters wide but grows for a longer name. "Mary Ann Smithson" has 17, so
  // the reader cannot rely on a fixed place for the date.
  name.resize(std::max<size_t>(name.size(), 12), ' ');
  return "User: " + name + " Date: " + date + "   Time: " + time;
}

// A configured dry run whose client lists `listing` and writes `reports`.
struct Fixture {
  FakePlatform p;
  // The ".." folder is here to be skipped as unsafe, and empty.txt has no entry in the reports, so
  // its history call fails.
  std::string listing =
      "$/P:\r\n$sub\r\n$..\r\na.txt\r\nb.txt\r\n\r\n$/P/sub:\r\nc.txt\r\nempty.txt\r\n\r\n"
      "5 item(s)\r\n";
  std::map<std::string, std::string> reports;

  Fixture() {
    ConfigureSettingsBlock(p);
    p.profile["DRYRUN"] = "1";
    p.profile["SVNUSER"] = "jo";
    p.files["svnbin" + kSep + kSvnadminExeName] = "";
    p.files["authors.txt"] = "ann = anna\n";
    // This folder exists before the run so that a test can check that the dry run leaves it in
    // place.
    p.dirs.insert("work" + kSep + "_migrate");
    reports["$/P/a.txt"] = Report("$/P/a.txt", {{1, UserLine("Ann", "1/02/05", "3:04p"), "one"},
                                                {2, UserLine("ANN", "1/02/05", "3:05p"), "one"},
                                                {3, "", "two"}});
    reports["$/P/b.txt"] = Report("$/P/b.txt", {{1, UserLine("Bob", "1/02/05", "3:05p"), "one"},
                                                {2, UserLine("Ann", "2/14/06", "11:00a"), "x"}});
    reports["$/P/sub/c.txt"] =
        Report("$/P/sub/c.txt", {{1, UserLine("Mary Ann Smithson", "12/31/04", "9:00a"), "c"}});
    // The lambda keeps a pointer to this fixture, so a copied or moved one would still answer from
    // the first; build each fixture in place.
    p.child = [this](FakePlatform& f, const std::string& line) {
      std::vector<std::string> args = SplitCommandLine(line);
      // The three characters dropped are "-O@", which stand before the output file's name. DIR has
      // that argument in place 5, HISTORY for a file in place 3.
      if (args[1] == "DIR") f.files[args[5].substr(3)] = listing;
      if (args[1] == "HISTORY") {
        auto it = reports.find(args[4]);
        if (it == reports.end()) return FakePlatform::Exit(100);
        f.files[args[3].substr(3)] = it->second;
      }
      return FakePlatform::Exit(0);
    };
  }

  int Start() {
    const char* argv[] = {"tessark", "config.ini"};
    return RunTessark(p, 2, argv);
  }
  // Output before the report's heading is cut off, and what follows it is kept, the closing prompt
  // included. Without a heading the result is empty.
  std::string Printed() const {
    size_t at = p.output.find("##### Dry run report\n");
    return at == std::string::npos ? std::string() : p.output.substr(at);
  }
};

// The totals follow from the fixture: a.txt has 3 versions, b.txt 2 and c.txt 1, so 6 check-ins
// and the import make 7 revisions. The 10 client calls are one history for each of the 4 files and
// one get for each of the 6 versions. "Ann" and "ANN" count as one user.
TEST(DryRun, ReportsTheProjectInFileOrder) {
  Fixture f;
  EXPECT_EQ(f.Start(), kExitFailed);  // empty.txt has no history, ".." was skipped
  EXPECT_EQ(f.Printed(),
            "##### Dry run report\n"
            "Folders:                       2\n"
            "Files:                         4\n"
            "Versions:                      6\n"
            "Files without versions:        1\n"
            "Names skipped as unsafe:       1\n"
            "First check-in:                2004-12-31 09:00\n"
            "Last check-in:                 2006-02-14 11:00\n"
            "Versions without a user line:  1\n"
            "  $/P/a.txt version 3\n"
            "Users:                         3\n"
            "  Ann                3 versions\n"
            "  Bob                 1 version\n"
            "  Mary Ann Smithson   1 version\n"
            "Author of every revision:      jo (SVNUSER)\n"
            "Revisions:                     7 (6 of check-ins, the import)\n"
            "Estimated client time:         0 s (10 client calls at 0 ms each, as the histories "
            "took here; Subversion's time is not in it)\n"
            "Authors template:              work" +
                kSep +
                "authors-template.txt\n"
                "\n\nExiting.  Press any key to exit");
}

// The four changesets are a.txt version 1, a.txt version 2 with b.txt version 1, a.txt version 3,
// and b.txt version 2. Two histories and five gets make the 7 client calls. The authors file
// spells the name "ann" and still matches Ann; Bob has no entry and keeps his own name.
TEST(DryRun, ReportsChangesetsAndAuthorsInTimeOrder) {
  Fixture f;
  f.p.profile["ORDER"] = "time";
  f.p.profile["AUTHORS"] = "authors.txt";
  // Without the ".." folder and empty.txt, nothing remains that would make the run end as failed.
  f.listing = "$/P:\r\na.txt\r\nb.txt\r\n\r\n3 item(s)\r\n";
  f.reports["$/P/b.txt"] = Report("$/P/b.txt", {{1, UserLine("Ann", "1/02/05", "3:05p"), "one"},
                                                {2, UserLine("Bob", "2/14/06", "11:00a"), "x"}});
  EXPECT_EQ(f.Start(), kExitSuccess);
  // Ann's second check-in of a.txt and her first of b.txt are one
  // changeset; her version without a user line takes SVNUSER.
  EXPECT_EQ(f.Printed(),
            "##### Dry run report\n"
            "Folders:                       1\n"
            "Files:                         2\n"
            "Versions:                      5\n"
            "Files without versions:        0\n"
            "Names skipped as unsafe:       0\n"
            "Changesets:                    4\n"
            "Largest changeset:             2 versions\n"
            "First check-in:                2005-01-02 15:04\n"
            "Last check-in:                 2006-02-14 11:00\n"
            "Versions without a user line:  1\n"
            "  $/P/a.txt version 3\n"
            "Users:                         2\n"
            "  Ann  3 versions  -> anna\n"
            "  Bob   1 version  -> Bob  (not in AUTHORS)\n"
            "Author without a user line:    jo (SVNUSER)\n"
            "Revisions:                     5 (4 of check-ins, the import)\n"
            "Estimated client time:         0 s (7 client calls at 0 ms each, as the histories "
            "took here; Subversion's time is not in it)\n"
            "Authors template:              work" +
                kSep +
                "authors-template.txt\n"
                "\n\nExiting.  Press any key to exit");
  // Every user with what they did, mapped as AUTHORS maps them now.
  EXPECT_EQ(f.p.files["work" + kSep + "authors-template.txt"],
            "# SourceSafe user = Subversion author (edit the right side; AUTHORS=work" + kSep +
                "authors-template.txt)\r\n"
                "# 3 versions\r\nAnn = anna\r\n# 1 version\r\nBob = Bob\r\n");
}

// The run's client calls (a history a file, a get a version) at the pace
// the dry run's own history calls went.
TEST(DryRun, EstimatesTheClientTimeFromItsOwnHistoryCalls) {
  Fixture f;
  f.p.profile["ORDER"] = "time";
  // The fixture's client is copied before it is replaced; a wrapper that looked up p.child when
  // called would call itself without end.
  const FakePlatform::Child client = f.p.child;
  f.p.child = [client](FakePlatform& p, const std::string& line) {
    // The clock moves during the listing call too. Charged to the four histories, that call would
    // raise the pace to 5 * 1500 / 4 = 1875 ms.
    p.monotonicMs += 1500;
    return client(p, line);
  };
  f.Start();
  EXPECT_NE(f.Printed().find("Estimated client time:         "), std::string::npos);
  // The listing's call is not a history's: 1500 ms a history.
  EXPECT_NE(f.Printed().find(" client calls at 1500 ms each"), std::string::npos) << f.Printed();
}

TEST(DryRun, RunsNoSvnCommandAndTouchesNothingOutsideItsFolder) {
  for (const char* order : {"file", "time"}) {
    SCOPED_TRACE(order);
    Fixture f;
    f.p.profile["ORDER"] = order;
    f.Start();
    for (const std::string& command : f.p.commands) {
      // A command must start with the client's path, so a call of svn or svnadmin fails here.
      // Searching backwards from position 0 tests the start of the string alone.
      EXPECT_EQ(command.rfind("vss" + kSep + kSsExeName + " ", 0), 0u) << command;
    }
    for (const std::string& dir : f.p.commandDirs) EXPECT_EQ(dir, kFolder);
    for (const std::string& event : f.p.events) {
      const std::string verb = event.substr(0, event.find(' '));
      if (verb == "rm" || verb == "write" || verb == "mkdir" || verb == "rmtree" || verb == "mv" ||
          verb == "touch") {
        // The authors template is written beside the dry run's folder.
        if (event == "write work" + kSep + "authors-template.txt") continue;
        // The folder must begin right after the verb and one space, at offset 6 for "mkdir".
        // Finding it somewhere later in the event would not show that the path starts inside the
        // folder.
        EXPECT_EQ(event.find(kFolder), verb.size() + 1) << event;
      }
    }
    EXPECT_EQ(f.p.dirs.count("work" + kSep + "_migrate"), 1u);
    EXPECT_EQ(f.p.files.count(kFolder + kFileListName), 1u);
  }
}

TEST(DryRun, DatesThatFitNoOrderEndTheReportWithStatus1) {
  Fixture f;
  f.p.profile["ORDER"] = "time";
  // 13 in the first place is no month for month first, and 13 in the second is none for day first
  // or year first.
  f.reports["$/P/b.txt"] = Report("$/P/b.txt", {{1, UserLine("Bob", "13/13/05", "3:05p"), "one"}});
  f.listing = "$/P:\r\nb.txt\r\n\r\n2 item(s)\r\n";
  EXPECT_EQ(f.Start(), kExitFailed);
  EXPECT_NE(f.p.output.find("the first that does not fit: 13/13/05"), std::string::npos);
  EXPECT_NE(f.Printed().find("Check-in dates:                unknown: 13/13/05 fits no order of "
                             "month, day and year\n"),
            std::string::npos)
      << f.Printed();
  EXPECT_EQ(f.Printed().find("Changesets:"), std::string::npos);
}

TEST(DryRun, AFailedListingReportsNothing) {
  Fixture f;
  f.p.child = [](FakePlatform&, const std::string&) { return FakePlatform::Exit(100); };
  // The listing is the first client call, so its failure must stop the run after one command and
  // before the report's heading.
  EXPECT_EQ(f.Start(), kExitFailed);
  EXPECT_EQ(f.Printed(), "");
  EXPECT_EQ(f.p.commands.size(), 1u);
}

// A project's own report: `actions` oldest first, all by Ann on one day.
std::string ProjectReport(const std::string& path, const std::vector<std::string>& actions) {
  std::string text = "Building list for " + path + "...\r\n\r\n";
  // The condition lowers the unsigned index before the body runs, so the body sees the last action
  // down to 0 and no wrapped value. Action i becomes version i + 2, since version 1 is the
  // "Created" entry: four actions give versions 5 to 2 at 3:03p down to 3:00p. The minute has one
  // digit for i, so ten actions are the limit.
  for (size_t i = actions.size(); i-- > 0;) {
    std::string number = std::to_string(i + 2);
    number.resize(4, ' ');
    text += "*****************  Version " + number + "*****************\r\n" +
            UserLine("Ann", "1/02/05", "3:0" + std::to_string(i) + "p") + "\r\n" + actions[i] +
            "\r\n\r\n";
  }
  return text + "*****************  Version 1   *****************\r\n" +
         UserLine("Ann", "1/02/05", "3:00p") + "\r\nCreated\r\n\r\n";
}

TEST(DryRun, TreeHistoryReadsEachProjectsReportAndNamesWhatItCannotRead) {
  struct Case {
    const char* name;
    std::string subReport;  // empty: the client fails
    int status;
    std::string line;
    bool writesNothing = false;  // the client exits 0 and writes no report
  } cases[] = {
      {"every report read", ProjectReport("$/P/sub", {"c.txt added"}), kExitSuccess, ""},
      {"a report that cannot be read", "", kExitFailed,
       "The history of $/P/sub cannot be read; its project events are left out\n"},
      {"a report with a NUL byte", ProjectReport("$/P/sub", {"c.txt added"}) + '\0', kExitFailed,
       "The history of $/P/sub holds a NUL byte; its project events are left out\n"},
      {"a report written empty", "", kExitFailed,
       "The history of $/P/sub is empty; its project events are left out\n", true},
      {"a report cut short: its older entries lost",
       ProjectReport("$/P/sub", {"c.txt added"})
           .substr(0,
                   ProjectReport("$/P/sub", {"c.txt added"}).find("*****************  Version 1 ")),
       kExitFailed, "History of $/P/sub lacks entries 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.p.profile["ORDER"] = "time";
    f.p.profile["TREE"] = "history";
    f.listing = "$/P:\r\n$sub\r\na.txt\r\n\r\n$/P/sub:\r\nc.txt\r\n\r\n4 item(s)\r\n";
    // The file old.c is absent from the listing, so this report is the one place where the run can
    // learn that it existed and was deleted.
    f.reports["$/P"] =
        ProjectReport("$/P", {"$sub added", "a.txt added", "old.c added", "old.c deleted"});
    // A missing entry and an empty one differ: without an entry the client exits with 100, with an
    // empty one it exits with 0 and writes no file.
    if (!c.subReport.empty() || c.writesNothing) f.reports["$/P/sub"] = c.subReport;
    const FakePlatform::Child files = f.p.child;
    // A project's report names the project first: HISTORY "$/P" -I- -O@file.
    f.p.child = [&f, files](FakePlatform& p, const std::string& line) {
      std::vector<std::string> args = SplitCommandLine(line);
      // A file's history has its -I option in place 2 and goes to the fixture's client. A
      // project's history has the path there and the output file in place 4.
      if (args[1] != "HISTORY" || args[2].rfind("-I", 0) == 0) return files(p, line);
      auto it = f.reports.find(args[2]);
      if (it == f.reports.end()) return FakePlatform::Exit(100);
      if (!it->second.empty()) p.files[args[4].substr(3)] = it->second;
      return FakePlatform::Exit(0);
    };
    // The first row expects success although old.c cannot be migrated: a deleted item alone does
    // not make the run fail.
    EXPECT_EQ(f.Start(), c.status) << f.p.output;
    int projectReports = 0;
    for (const std::string& command : f.p.commands) {
      if (command.find(" HISTORY \"$/P") != std::string::npos) ++projectReports;
    }
    // One call for $/P and one for $/P/sub; a report that cannot be read is not asked for again.
    // File histories do not match, as their path does not follow HISTORY directly.
    EXPECT_EQ(projectReports, 2);
    if (!c.line.empty()) {
      EXPECT_NE(f.p.output.find(c.line), std::string::npos) << f.p.output;
    }
    EXPECT_NE(f.p.output.find("$/P/old.c was deleted in SourceSafe; the client cannot read its "
                              "versions (recover it in a copy of the database to migrate it)\n"),
              std::string::npos);
    EXPECT_NE(f.Printed().find("Items that cannot be migrated: 1\n  $/P/old.c\n"),
              std::string::npos)
        << f.Printed();
  }
}

}  // namespace
}  // namespace tessark
