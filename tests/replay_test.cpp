/*
 * Tests how SourceSafe file histories are replayed into Subversion in the default order, one file
 * after the other and each file version by version. A fake platform plays both clients: its child
 * callback splits each command line, writes the report or the version's bytes the command asks
 * for, and returns an exit code. The first group of tests runs the real working copy target over
 * it and compares commands, printed lines, counters and outcome. The second group puts a recording
 * target in its place, so that the journal and resuming can be checked by the calls the target
 * receives. Resume tests run once up to a chosen failure, read the journal back, describe the
 * repository's youngest revision and its log, and run again.
 */
#include "run/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/command_line.h"
#include "fake_platform.h"
#include "services/command_runner.h"
#include "sourcesafe/history.h"
#include "sourcesafe/history_reports.h"
#include "sourcesafe/version_source.h"
#include "subversion/working_copy.h"
#include "subversion/working_copy_target.h"

namespace tessark {
namespace {

const std::string kSep(1, kPathSeparator);

using Versions = std::vector<std::pair<int, std::string>>;  // ascending: version, comment

// A history report as the client writes it: newest first, "\r\n" line ends.
std::string Report(const std::string& projectPath, const Versions& versions) {
  std::string text = "History of " + projectPath + " ...\r\n\r\n";
  // The list comes in ascending and is walked from its end, which gives the newest-first order. An
  // empty list leaves just the heading line, so such a report names no version.
  for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
    std::string number = std::to_string(it->first);
    // The number is padded to four characters, so 1 becomes "1   " and 12 becomes "12  ". The
    // larger of the two sizes is taken because resize would otherwise cut a longer number: 200000
    // keeps its six digits.
    number.resize(std::max<size_t>(number.size(), 4), ' ');
    text += "*****************  Version " + number + "*****************\r\n";
    text += "User: Admin        Date:  1/02/05   Time:  3:04p\r\n";
    // The last entry written is the oldest version listed and gets "Created", whatever its number.
    // The test of histories that begin at version 4 relies on that.
    text += it == versions.rend() - 1 ? "Created\r\n" : "Checked in $/P\r\n";
    // No blank after the colon, so the parsed comment is exactly the text.
    if (!it->second.empty()) text += "Comment:" + it->second + "\r\n";
    text += "\r\n";
  }
  return text;
}

// A target whose skeleton has landed already: the tests of the steps
// begin there.
class SkeletonInPlace : public Target {
 public:
  explicit SkeletonInPlace(std::unique_ptr<Target> inner) : inner_(std::move(inner)) {}
  bool CheckRepository(bool resuming) override { return inner_->CheckRepository(resuming); }
  bool Prepare(bool resuming) override { return inner_->Prepare(resuming); }
  const RevisionProperties& Repository() const override { return inner_->Repository(); }
  bool Dated() const override { return inner_->Dated(); }
  bool TakesAnyRepository() const override { return inner_->TakesAnyRepository(); }
  bool CatFile(const std::string& projectPath, const std::string& treePath,
               int32_t revision) override {
    return inner_->CatFile(projectPath, treePath, revision);
  }
  // The one call that is changed on its way to the inner target; the others are passed on as they
  // come. With the skeleton flag set, the inner target has no skeleton to write, and the first
  // commands a test sees belong to the files.
  bool Start(const LandedState& state, bool resumed, LandingSink& sink) override {
    // The changed state is a copy kept in a member, not a local, so the reference handed to the
    // inner target remains valid after this call returns.
    placed_ = std::make_unique<LandedState>(state);
    placed_->skeleton = true;
    return inner_->Start(*placed_, resumed, sink);
  }
  Outcome WriteStep(size_t index, const PlanStep& step, VersionSource& source) override {
    return inner_->WriteStep(index, step, source);
  }
  bool Flush() override { return inner_->Flush(); }

 private:
  std::unique_ptr<Target> inner_;
  std::unique_ptr<LandedState> placed_;
};

// One run with its platform, settings and the answers both clients give. The run is built from the
// platform and the settings, so those two must stay declared before it. Tests change the settings
// after construction and the run sees the change.
struct Fixture {
  FakePlatform platform;
  Settings settings;
  Run run{platform, settings};
  std::map<std::string, std::string> reports;  ///< project path to report
  std::string youngest;                        ///< the repository's youngest revision
  std::map<std::string, std::string> logs;     ///< revision to `svn log -v` text
  // Decides from the whole command line whether the command exits with 1. By default nothing
  // fails.
  std::function<bool(const std::string&)> fails = [](const std::string&) { return false; };
  /// The bytes a get writes for a project path and version number.
  std::function<std::string(const std::string&, const std::string&)> content =
      [](const std::string& path, const std::string& version) { return path + " v" + version; };
  // When false, a get exits with 0 but leaves no file, which is a different case from a get that
  // fails.
  bool writesFiles = true;

  const std::string workDir = "w";
  const std::string historyPath = "w" + std::string(kFileHistName);

  Fixture() {
    Settings& s = settings;
    s.ssExe = "ss";
    s.svnExe = "svn";
    s.svnUserOption = {"--username", Quoted("jo")};
    s.svnPasswordOption = {"--password", Secret("pw", "********")};
    s.workDir = workDir;
    s.migrateDir = "w" + kSep + "_migrate";
    platform.cwd = workDir;
    // The folders the skeleton would have made are present from the start, because the replay
    // under test begins after that step.
    platform.dirs = {workDir, s.migrateDir, Dir("P"), Dir("P" + kSep + "src")};
    // Stands in for every process the run starts. The arguments are picked by position, so a
    // change in the order of a command template must be followed here. Each command needs at least
    // a client and a verb, as args[1] is read without a check.
    platform.child = [this](FakePlatform& p, const std::string& line) {
      // For example, `ss GET -GTM -W -I-Y -GLw/_migrate/P -V2 "$/P/a.txt"` has the folder at index
      // 5 and the version at 6. Dropping the three characters of "-GL" and the two of "-V" leaves
      // the bare values.
      std::vector<std::string> args = SplitCommandLine(line);
      // The repository of a resumed run: its youngest revision and logs.
      if (args[1] == "info") p.files[p.commandStreams.back().outputPath] = youngest;
      if (args[1] == "log") {
        // A revision without a prepared log makes the command fail, so a test has to supply the
        // log of each revision it expects the resume to look up.
        const auto it = logs.find(args[4]);
        if (it == logs.end()) return FakePlatform::Exit(1);
        p.files[p.commandStreams.back().outputPath] = it->second;
      }
      if (args.size() > 4 && args[1] == "HISTORY") {
        auto it = reports.find(args[4]);
        if (it != reports.end()) p.files[args[3].substr(3)] = it->second;
      }
      // Asked after the report is written and before a get writes its file. A failing history
      // command therefore still leaves its report, while a failing get leaves no new bytes.
      if (fails(line)) return FakePlatform::Exit(1);
      // A get writes the version's bytes into the folder it names.
      if (args.size() > 6 && args[1] == "GET" && writesFiles) {
        // The project path is taken from the end and not by index, because the login option, when
        // there is one, stands between the version and the path.
        const std::string& path = args.back();
        p.files[args[5].substr(3) + kSep + path.substr(path.find_last_of('/') + 1)] =
            content(path, args[6].substr(2));
      }
      return FakePlatform::Exit(0);
    };
  }
  std::string Dir(const std::string& below) const { return run.settings.migrateDir + kSep + below; }
  // Enters the file in the run's list and prepares its report. A test that wants a missing or
  // damaged report calls this first and then erases or replaces the entry in `reports`; the file
  // stays listed and its history is still asked for.
  void AddFile(const std::string& projectPath, const Versions& versions) {
    run.projectFiles.insert(projectPath);
    reports[projectPath] = Report(projectPath, versions);
  }
  // The default order through the working copy, its skeleton in place,
  // from the first file.
  bool Migrate() {
    SkeletonInPlace target(MakeFileOrderTarget(run));
    const std::unique_ptr<StepSource> steps = FileOrderSteps(run);
    ReplayReach reach;
    // The full outcome is kept in the member, since the returned bool can't tell an incomplete
    // replay from a failed one.
    return (outcome = Replay(run, *steps, ReplayStart(), nullptr, target, &reach)) ==
           Outcome::kDone;
  }
  Outcome outcome = Outcome::kDone;

  // The command templates, filled as a user's configuration fills them.
  std::string History(const std::string& p) const {
    // The login comes last and is empty by default, so the expected text then ends in a blank.
    return "ss HISTORY -I- -O@" + historyPath + " \"" + p + "\" " + run.settings.vssLogin.text;
  }
  std::string Get(const std::string& dir, int v, const std::string& p) const {
    // With an empty login two blanks stand between the version and the path, as in `-V1
    // "$/P/a.txt"`. The comparison is by exact text, so both must stay.
    return "ss GET -GTM -W -I-Y -GL\"" + dir + "\" -V" + std::to_string(v) + " " +
           run.settings.vssLogin.text + " \"" + p + "\"";
  }
  static std::string Add(const std::string& name) {
    return "svn add --non-interactive --no-auto-props --no-ignore --config-option "
           "config:miscellany:mime-types-file= \"" +
           name + "\"";
  }
  // The message is inserted as it stands, so the caller passes it already escaped. The password is
  // the real one, because the command, unlike printed text, carries it unmasked.
  static std::string Commit(const std::string& message, const std::string& name) {
    return "svn commit --quiet --non-interactive --non-recursive --username \"jo\" --password pw "
           "--message \"" +
           message + "\" \"" + name + "\"";
  }

  // Each command as "history a.txt", "get a.txt 2", "add a.txt", "commit a.txt 2".
  std::vector<std::string> Steps() const {
    // Turns the recorded commands into short steps that are easy to compare. Whatever is not a
    // history, get or add is read as a commit, so this suits runs that start just these four kinds
    // of command.
    std::vector<std::string> steps;
    for (const std::string& line : platform.commands) {
      std::vector<std::string> args = SplitCommandLine(line);
      std::string name = args.back().substr(args.back().find_last_of('/') + 1);
      if (args[1] == "HISTORY") {
        steps.push_back("history " + args[4].substr(args[4].find_last_of('/') + 1));
      } else if (args[1] == "GET") {
        steps.push_back("get " + name + " " + args[6].substr(2));
      } else if (args[1] == "add") {
        steps.push_back("add " + name);
      } else {
        const std::string& message = args[args.size() - 2];
        // The version is taken from the suffix after the comment. In "two (vss 2)" the mark is
        // found at 4 and the size is 11, so one character from position 9 is kept: "2". Searching
        // from the end skips a comment that holds the same mark itself.
        size_t at = message.rfind("(vss ");
        steps.push_back("commit " + name + " " + message.substr(at + 5, message.size() - at - 6));
      }
    }
    return steps;
  }
};

TEST(FileOrderReplay, ReplaysEachFileVersionByVersion) {
  Fixture f;
  f.AddFile("$/P/src/main.c", {{1, "init"}});
  f.AddFile("$/P/a.txt", {{1, "one"}, {2, ""}, {3, "three"}});
  f.Migrate();

  // a.txt is entered second but replayed first: the order is that of the project paths, not that
  // of the calls to AddFile.
  const std::string p = f.Dir("P"), src = f.Dir("P" + kSep + "src");
  EXPECT_EQ(
      f.platform.commands,
      (std::vector<std::string>{
          f.History("$/P/a.txt"), f.Get(p, 1, "$/P/a.txt"), f.Add("a.txt"),
          f.Commit("one (vss 1)", "a.txt"), f.Get(p, 2, "$/P/a.txt"), f.Commit(" (vss 2)", "a.txt"),
          f.Get(p, 3, "$/P/a.txt"), f.Commit("three (vss 3)", "a.txt"), f.History("$/P/src/main.c"),
          f.Get(src, 1, "$/P/src/main.c"), f.Add("main.c"), f.Commit("init (vss 1)", "main.c")}));
  // Histories and gets start in the work folder and name their targets by path. Adds and commits
  // start in the file's own folder, which is why they can use the bare file name.
  EXPECT_EQ(f.platform.commandDirs,
            (std::vector<std::string>{"w", "w", p, p, "w", p, "w", p, "w", "w", src, src}));
  EXPECT_EQ(f.platform.cwd, "w");
  EXPECT_EQ(f.run.counters.filesMigrated, 2);
  EXPECT_EQ(f.run.counters.revisionsMigrated, 4);
  // Two histories, four gets, two adds and four commits.
  EXPECT_EQ(f.run.counters.commandsRun, 12);
  EXPECT_EQ(f.platform.output, "Handling $/P/a.txt\nHandling $/P/src/main.c\n");
}

TEST(FileOrderReplay, DeletesTheWorkFilesAroundEveryCommand) {
  Fixture f;
  f.AddFile("$/P/a.txt", {{1, "one"}, {2, "two"}});
  f.Migrate();
  const std::string result = "rm w" + std::string(kGetResultName);
  const std::string working = f.Dir("P") + kSep + "a.txt";
  // Both paths in this event are relative to where the run stands, and the same move is expected
  // before the first get as before the second, hence a count equal to the number of gets.
  const std::string aside = "mv " + working + " w" + std::string(kPreviousVersionName);
  const std::vector<std::string>& events = f.platform.events;
  // Every get, add and commit starts without what the command before left.
  int runs = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    // The test on position 0 picks events that begin with "run ", not those that merely contain
    // it. History commands are left out because the result file is not expected to be removed
    // right before them.
    if (events[i].rfind("run ", 0) != 0 || events[i].find(" HISTORY ") != std::string::npos) {
      continue;
    }
    ++runs;
    // Without this stop, an event at index 0 would make i - 1 wrap around and read outside the
    // vector.
    ASSERT_GT(i, 0u);
    EXPECT_EQ(events[i - 1], result) << events[i];
  }
  EXPECT_EQ(runs, 5);  // two gets, one add, two commits
  // The version before is kept aside while each get runs, and the working
  // file goes at the end, named with the project path's own "/".
  EXPECT_EQ(std::count(events.begin(), events.end(), aside), 2);
  EXPECT_EQ(events.back(), "rm " + f.run.settings.migrateDir + "/P/a.txt");
}

TEST(FileOrderReplay, ReplaysVersionsInNumericOrder) {
  Fixture f;
  Versions versions;
  // Twelve versions are needed to tell the orders apart: sorted as text, 10, 11 and 12 would come
  // before 2.
  for (int v = 1; v <= 12; ++v) versions.push_back({v, "c" + std::to_string(v)});
  f.AddFile("$/P/a.txt", versions);
  f.AddFile("$/P/gaps.txt", {{3, "x"}, {5, "y"}, {9, "z"}});
  f.Migrate();
  std::vector<std::string> expected = {"history a.txt", "get a.txt 1", "add a.txt",
                                       "commit a.txt 1"};
  for (int v = 2; v <= 12; ++v) {
    expected.push_back("get a.txt " + std::to_string(v));
    expected.push_back("commit a.txt " + std::to_string(v));
  }
  // The lowest number present takes the add, whatever it is; gaps stay gaps.
  for (const char* step :
       {"history gaps.txt", "get gaps.txt 3", "add gaps.txt", "commit gaps.txt 3", "get gaps.txt 5",
        "commit gaps.txt 5", "get gaps.txt 9", "commit gaps.txt 9"}) {
    expected.push_back(step);
  }
  EXPECT_EQ(f.Steps(), expected);
  EXPECT_EQ(f.run.counters.revisionsMigrated, 15);
}

// a.txt has three versions and b.txt has one, so each case shows both what happens to the rest of
// the failing file and whether the next file is reached. A failed history or get costs
// completeness but the replay goes on; a failed add or commit ends it.
TEST(FileOrderReplay, HandlesEachFailureAsItsTableSays) {
  const Versions three = {{1, "one"}, {2, "two"}, {3, "three"}};
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> fails;
    // When false, a.txt keeps its place in the run but its history command leaves no report.
    bool writeReportA;
    std::vector<std::string> steps;
    std::string printed;  ///< a line the phase itself printed
    // Both are counted when work on a file or version begins, not when it succeeds. With every get
    // of a.txt failing, revisions is still 4: three tried for a.txt and one for b.txt.
    int files, revisions;
    bool ends;  ///< the replay ends there
  } cases[] = {
      {"the lowest version's get fails: the first fetched version is added",
       [](const std::string& c) { return c.find(" -V1 ") != c.npos && c.find("a.txt") != c.npos; },
       true,
       {"history a.txt", "get a.txt 1", "get a.txt 2", "add a.txt", "commit a.txt 2", "get a.txt 3",
        "commit a.txt 3", "history b.txt", "get b.txt 1", "add b.txt", "commit b.txt 1"},
       "Failed to run ss GET -GTM -W -I-Y -GL\"w" + kSep + "_migrate" + kSep +
           "P\" -V1  \"$/P/a.txt\"\n",
       2,
       4,
       false},
      {"a middle version's get fails",
       [](const std::string& c) { return c.find(" GET ") != c.npos && c.find(" -V2 ") != c.npos; },
       true,
       {"history a.txt", "get a.txt 1", "add a.txt", "commit a.txt 1", "get a.txt 2", "get a.txt 3",
        "commit a.txt 3", "history b.txt", "get b.txt 1", "add b.txt", "commit b.txt 1"},
       "Failed to run ss GET",
       2,
       4,
       false},
      {"every get of a file fails: no add, no commit, the next file goes on",
       [](const std::string& c) { return c.find(" GET ") != c.npos && c.find("a.txt") != c.npos; },
       true,
       {"history a.txt", "get a.txt 1", "get a.txt 2", "get a.txt 3", "history b.txt",
        "get b.txt 1", "add b.txt", "commit b.txt 1"},
       "Failed to run ss GET",
       2,
       4,
       false},
      {"the add fails: the phase ends",
       [](const std::string& c) { return c.find("svn add") == 0; },
       true,
       {"history a.txt", "get a.txt 1", "add a.txt"},
       "Failed to add file: $/P/a.txt\n",
       1,
       1,
       true},
      {"a commit fails: the phase ends",
       [](const std::string& c) { return c.find("(vss 2)") != c.npos; },
       true,
       {"history a.txt", "get a.txt 1", "add a.txt", "commit a.txt 1", "get a.txt 2",
        "commit a.txt 2"},
       "Failed to commit file: $/P/a.txt\n",
       1,
       2,
       true},
      {"the history command fails: its report is still read",
       [](const std::string& c) {
         // The fake child has already written the report when it asks this, so the versions can be
         // read although the command exits with 1.
         return c.find(" HISTORY ") != c.npos && c.find("a.txt") != c.npos;
       },
       true,
       {"history a.txt", "get a.txt 1", "add a.txt", "commit a.txt 1", "get a.txt 2",
        "commit a.txt 2", "get a.txt 3", "commit a.txt 3", "history b.txt", "get b.txt 1",
        "add b.txt", "commit b.txt 1"},
       "Command failed: ss HISTORY",
       2,
       4,
       false},
      {"no history report: the file has no version to replay",
       [](const std::string&) { return false; },
       false,
       {"history a.txt", "history b.txt", "get b.txt 1", "add b.txt", "commit b.txt 1"},
       "No version found in the history of $/P/a.txt\n",
       2,
       1,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.AddFile("$/P/a.txt", three);
    f.AddFile("$/P/b.txt", {{1, "b"}});
    // Done after AddFile, so that the file stays in the run's list.
    if (!c.writeReportA) f.reports.erase("$/P/a.txt");
    f.fails = c.fails;
    f.Migrate();
    // Cases that go on to b.txt still lose something on the way, so none of them may end as done.
    EXPECT_EQ(f.outcome, c.ends ? Outcome::kFailed : Outcome::kIncomplete);
    EXPECT_EQ(f.Steps(), c.steps);
    EXPECT_NE(f.platform.output.find(c.printed), std::string::npos) << f.platform.output;
    EXPECT_EQ(f.run.counters.filesMigrated, c.files);
    EXPECT_EQ(f.run.counters.revisionsMigrated, c.revisions);
    // Failed commands count as run too: when the add fails the total is 3, the history, the get
    // and the add itself.
    EXPECT_EQ(f.run.counters.commandsRun, static_cast<int>(c.steps.size()));
    EXPECT_EQ(f.platform.cwd, "w");  // children start in their folders; the run stays put
  }
}

// Only numbers below the oldest listed version count as lost. Oldest 4 gives "1-3", while 2, 5, 9,
// 11 gives just "1" and says nothing of the gaps. The printed range stops at 100000: with 200000
// as the single version, 199999 are absent, shown as "1-100000 and 99999 more".
TEST(FileOrderReplay, ReportsWhatAHistoryLacksAndSkipsADamagedOne) {
  // The same text Report writes for version 1, with the number padded to four characters.
  const std::string header = "*****************  Version 1   *****************\r\n";
  struct Case {
    const char* name;
    std::string report;  ///< of a.txt; b.txt has one version
    std::vector<std::string> steps;
    std::string printed;  ///< after "Handling $/P/a.txt\n"
    // True stands for an incomplete outcome, not a failed one: b.txt is replayed in each case,
    // even after a.txt was skipped.
    bool failed;
  } cases[] = {
      {"a comment line that looks like a header is comment text",
       "History of $/P/a.txt ...\r\n\r\n" + header + "Created\r\nComment:one\r\n" +
           "***************** Branched version 1 *****************\r\n",
       {"history a.txt", "get a.txt 1", "add a.txt", "commit a.txt 1", "history b.txt",
        "get b.txt 1", "add b.txt", "commit b.txt 1"},
       "",
       false},
      {"cut short: the versions present are migrated",
       Report("$/P/a.txt", {{4, "four"}, {5, "five"}, {6, "six"}}),
       {"history a.txt", "get a.txt 4", "add a.txt", "commit a.txt 4", "get a.txt 5",
        "commit a.txt 5", "get a.txt 6", "commit a.txt 6", "history b.txt", "get b.txt 1",
        "add b.txt", "commit b.txt 1"},
       "History of $/P/a.txt lacks versions 1-3\n",
       true},
      {"gaps between versions lose nothing; the numbers below the oldest are lost",
       Report("$/P/a.txt", {{2, ""}, {5, ""}, {9, ""}, {11, ""}}),
       {"history a.txt", "get a.txt 2", "add a.txt", "commit a.txt 2", "get a.txt 5",
        "commit a.txt 5", "get a.txt 9", "commit a.txt 9", "get a.txt 11", "commit a.txt 11",
        "history b.txt", "get b.txt 1", "add b.txt", "commit b.txt 1"},
       "History of $/P/a.txt lacks versions 1\n",
       true},
      {"more absent than listed",
       Report("$/P/a.txt", {{200000, ""}}),
       {"history a.txt", "get a.txt 200000", "add a.txt", "commit a.txt 200000", "history b.txt",
        "get b.txt 1", "add b.txt", "commit b.txt 1"},
       "History of $/P/a.txt lacks versions 1-100000 and 99999 more\n",
       true},
      {"a NUL byte: the file is skipped",
       Report("$/P/a.txt", {{1, "one"}}) + std::string(1, '\0'),
       {"history a.txt", "history b.txt", "get b.txt 1", "add b.txt", "commit b.txt 1"},
       "The history of $/P/a.txt holds a NUL byte; the file is skipped\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.AddFile("$/P/a.txt", {});
    f.AddFile("$/P/b.txt", {{1, "b"}});
    f.reports["$/P/a.txt"] = c.report;
    f.Migrate();
    EXPECT_EQ(f.Steps(), c.steps);
    // The whole output is compared, so a case with nothing in `printed` also proves that no
    // warning appears.
    EXPECT_EQ(f.platform.output, "Handling $/P/a.txt\n" + c.printed + "Handling $/P/b.txt\n");
    EXPECT_EQ(f.outcome, c.failed ? Outcome::kIncomplete : Outcome::kDone);
  }
}

// Backslashes are doubled only where a quote follows them, and the quote gets one more: n
// backslashes before a quote become 2n + 1, so one gives three and two give five. A backslash at
// the end of the comment stays single because " (vss 1)" follows it, which keeps it away from the
// closing quote.
TEST(FileOrderReplay, EncodesTheCommitMessageByTheRuntimeQuotingRules) {
  struct Case {
    std::string comment, written;  ///< the comment, and its message as the command holds it
  } cases[] = {
      {"", " (vss 1)"},
      {"plain words", "plain words (vss 1)"},
      {"say \"hi\"", "say \\\"hi\\\" (vss 1)"},
      {"C:\\dir\\file", "C:\\dir\\file (vss 1)"},  // a backslash alone stays single
      {"dir\\", "dir\\ (vss 1)"},                  // also at the comment's end
      {"end\\\"q", "end\\\\\\\"q (vss 1)"},        // \" becomes \\\"
      {"two\\\\\"", "two\\\\\\\\\\\" (vss 1)"},    // \\" becomes \\\\\"
      {"\"", "\\\" (vss 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    Fixture f;
    f.AddFile("$/P/a.txt", {{1, c.comment}});
    f.Migrate();
    // History, get, add and commit, so the commit is at index 3. The check stops the case before a
    // shorter list is indexed.
    ASSERT_EQ(f.platform.commands.size(), 4u);
    const std::string& commit = f.platform.commands[3];
    EXPECT_EQ(commit, f.Commit(c.written, "a.txt"));
    // What the client receives is the comment unchanged.
    std::vector<std::string> args = SplitCommandLine(commit);
    ASSERT_EQ(args.size(), 12u);
    EXPECT_EQ(args[9], "--message");
    EXPECT_EQ(args[10], c.comment + " (vss 1)");
    EXPECT_EQ(args[11], "a.txt");
  }
}

TEST(FileOrderReplay, KeepsBlanksInsideTheirArguments) {
  Fixture f;
  // Settings, current folder and known folders have to change together. The fixture's own
  // `historyPath` is constant and still names "w", so the history command is written out below
  // instead of built by the helper.
  f.settings.workDir = "my w";
  f.settings.migrateDir = "my w" + kSep + "_migrate";
  f.platform.cwd = "my w";
  f.platform.dirs = {"my w", f.run.settings.migrateDir, f.Dir("P")};
  f.AddFile("$/P/my file.txt", {{1, "one"}});
  f.Migrate();
  ASSERT_EQ(f.platform.commands.size(), 4u);
  const std::string history = "my w" + std::string(kFileHistName);
  // The quotes enclose the option together with its path, so the client receives one argument
  // beginning with -O@. The login is empty and leaves the blank at the end.
  EXPECT_EQ(f.platform.commands[0], "ss HISTORY -I- \"-O@" + history + "\" \"$/P/my file.txt\" ");
  EXPECT_EQ(SplitCommandLine(f.platform.commands[0]),
            (std::vector<std::string>{"ss", "HISTORY", "-I-", "-O@" + history, "$/P/my file.txt"}));
  EXPECT_EQ(SplitCommandLine(f.platform.commands[1]),
            (std::vector<std::string>{"ss", "GET", "-GTM", "-W", "-I-Y", "-GL" + f.Dir("P"), "-V1",
                                      "$/P/my file.txt"}));
  EXPECT_EQ(SplitCommandLine(f.platform.commands[2]),
            (std::vector<std::string>{"svn", "add", "--non-interactive", "--no-auto-props",
                                      "--no-ignore", "--config-option",
                                      "config:miscellany:mime-types-file=", "my file.txt"}));
  EXPECT_EQ(SplitCommandLine(f.platform.commands[3]).back(), "my file.txt");
  EXPECT_EQ(f.outcome, Outcome::kDone);
}

TEST(FileOrderReplay, NamesAFileThatLooksLikeAnOptionAsAFile) {
  Fixture f;
  f.AddFile("$/P/-rf", {{1, "one"}});
  f.Migrate();
  ASSERT_EQ(f.platform.commands.size(), 4u);
  // A bare "-rf" would be read by svn as an option. The "./" in front names the same file in the
  // current folder and is needed by the add and the commit alike.
  EXPECT_EQ(SplitCommandLine(f.platform.commands[2]).back(), "./-rf");
  EXPECT_EQ(SplitCommandLine(f.platform.commands[3]).back(), "./-rf");
  // The client writes the file under its own name.
  EXPECT_NE(f.platform.commands[1].find("\"$/P/-rf\""), std::string::npos);
}

TEST(FileOrderReplay, PrintsTheFailedGetWithTheLoginMasked) {
  Fixture f;
  // The first text goes into the command, the second into what is printed.
  f.settings.vssLogin = Secret("-Yjo,secret", "-Yjo,********");
  f.AddFile("$/P/a.txt", {{1, "one"}});
  f.fails = [](const std::string& c) { return c.find(" GET ") != c.npos; };
  f.Migrate();
  std::string shown = f.Get(f.Dir("P"), 1, "$/P/a.txt");
  // Get builds the line with the real login, so the six characters of the password are replaced to
  // obtain the line the user should see.
  shown.replace(shown.find("secret"), 6, "********");
  EXPECT_NE(f.platform.commands[1].find("-Yjo,secret"), std::string::npos);
  EXPECT_NE(f.platform.output.find("Failed to run " + shown + "\n"), std::string::npos)
      << f.platform.output;
  EXPECT_EQ(f.platform.output.find("secret"), std::string::npos);
}

// An exit code of 0 is not enough for a get to count: the file has to be there, and its bytes are
// compared with the version before. Equal bytes are reported but leave the outcome done. A missing
// file makes the get a failed one, so with none written there is no add and no commit.
TEST(FileOrderReplay, JudgesWhatEachGetLeft) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&, const std::string&)> content;
    bool writesFiles;
    std::vector<std::string> steps;
    std::string printed;
    Outcome outcome;
  } cases[] = {
      {"a version equal to the one before is committed and named",
       [](const std::string&, const std::string& v) { return v == "3" ? "2" : v; },
       true,
       {"history a.txt", "get a.txt 1", "add a.txt", "commit a.txt 1", "get a.txt 2",
        "commit a.txt 2", "get a.txt 3", "commit a.txt 3"},
       "Version 3 of $/P/a.txt is identical to the one before; Subversion makes no revision for "
       "it\n",
       Outcome::kDone},
      {"a get that writes no file is a failed get",
       [](const std::string&, const std::string& v) { return v; },
       false,
       {"history a.txt", "get a.txt 1", "get a.txt 2", "get a.txt 3"},
       "No file was written by ss GET -GTM -W -I-Y -GL",
       Outcome::kIncomplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.AddFile("$/P/a.txt", {{1, "one"}, {2, "two"}, {3, "three"}});
    f.content = c.content;
    f.writesFiles = c.writesFiles;
    f.Migrate();
    EXPECT_EQ(f.Steps(), c.steps);
    EXPECT_NE(f.platform.output.find(c.printed), std::string::npos) << f.platform.output;
    EXPECT_EQ(f.outcome, c.outcome);
  }
}

TEST(FileOrderReplay, PutsTheVersionBeforeBackWhenAGetFails) {
  Fixture f;
  f.AddFile("$/P/a.txt", {{1, "one"}, {2, "two"}, {3, "three"}});
  f.fails = [](const std::string& c) { return c.find(" -V2 ") != c.npos; };
  // Version 3 gets the bytes of version 1, so the two can be found identical only if version 1 was
  // restored after the get of version 2 failed.
  f.content = [](const std::string&, const std::string& v) { return v == "3" ? "1" : v; };
  f.Migrate();
  // Version 3 is compared with version 1, which the working copy holds again.
  EXPECT_NE(f.platform.output.find("Version 3 of $/P/a.txt is identical"), std::string::npos)
      << f.platform.output;
  // The copy kept aside must not outlive the replay.
  EXPECT_EQ(f.platform.files.count("w" + std::string(kPreviousVersionName)), 0u);
  EXPECT_EQ(f.outcome, Outcome::kIncomplete);
}

TEST(FileOrderReplay, DoesNothingWithoutFiles) {
  Fixture f;
  f.Migrate();
  // Even the removal of work files would show up as an event, so an empty list of files must touch
  // nothing at all.
  EXPECT_TRUE(f.platform.events.empty());
  EXPECT_EQ(f.run.counters.filesMigrated, 0);
  EXPECT_EQ(f.run.counters.revisionsMigrated, 0);
}

// The default order's replay through a target that writes nothing: it
// records what it is asked, reports each step landed at once (a commit
// unless the step's version is in `unchanged`, the file added with its
// first step) and fails the step named in `failAt`.
class FileOrderFake : public Target {
 public:
  FileOrderFake() { repository_.root = "file:///repo/P"; }
  bool CheckRepository(bool) override { return true; }
  bool Prepare(bool) override { return true; }
  const RevisionProperties& Repository() const override { return repository_; }
  bool Dated() const override { return false; }
  bool TakesAnyRepository() const override { return true; }
  bool CatFile(const std::string&, const std::string&, int32_t) override { return false; }
  bool Start(const LandedState& state, bool resumed, LandingSink& sink) override {
    sink_ = &sink;
    // Stamps go on from the state handed in. Each step that lands moves them on by two, whether or
    // not it made a commit.
    stamp_ = state.nextStamp;
    std::string versioned;
    for (const std::string& file : state.versioned) versioned += " " + file;
    // The word "skeleton" is recorded when the skeleton still has to land, and the files already
    // under version control follow it. A fresh start reads "start stamp=946684800 skeleton"; a
    // resumed one lists its files instead.
    calls.push_back(std::string(resumed ? "start resumed" : "start") + " stamp=" +
                    std::to_string(stamp_) + (state.skeleton ? "" : " skeleton") + versioned);
    // Files versioned by the earlier run are entered here, so their next version is not reported
    // as added again.
    versioned_.insert(state.versioned.begin(), state.versioned.end());
    // The sink is told of the skeleton only if it had not landed; its refusal makes the start
    // fail.
    return state.skeleton || sink.SkeletonLanded(0);
  }
  Outcome WriteStep(size_t index, const PlanStep& step, VersionSource&) override {
    // In file order a step carries a single version, so the first one stands for the whole step.
    const FileVersion& v = step.versions.front();
    const std::string name = v.projectPath + " " + std::to_string(v.number);
    calls.push_back("write " + std::to_string(index) + " " + name);
    // The call is already recorded at this point, but the sink hears nothing, so the failed step
    // is absent from the journal.
    if (name == failAt) return Outcome::kFailed;
    StepLanding landing;
    landing.step = index;
    landing.committed = unchanged.count(name) == 0;
    // The insertion succeeds only the first time a path is seen, which marks the file's first step
    // as the one that adds it.
    if (versioned_.insert(v.projectPath).second) landing.added = {v.projectPath};
    landing.nextStamp = stamp_ += 2;
    return sink_->StepLanded(landing) ? Outcome::kDone : Outcome::kFailed;
  }
  bool Flush() override {
    calls.push_back("flush");
    return true;
  }

  std::vector<std::string> calls;
  std::set<std::string> unchanged;  ///< "path N": no bytes changed
  std::string failAt;               ///< "path N"

 private:
  RevisionProperties repository_;
  // Set by Start and used by each WriteStep that lands, so Start has to come first and the sink
  // has to outlive the steps.
  LandingSink* sink_ = nullptr;
  int64_t stamp_ = 0;
  std::set<std::string> versioned_;
};

struct FileOrderReplay : Fixture {
  FileOrderFake target;
  Journal journal;
  ReplayReach reach;
  const std::string journalPath = "w" + kSep + "Journal.txt";

  FileOrderReplay() {
    settings.order = MigrationOrder::kFile;
    settings.vssProject = "$/P";
    settings.svnProject = "$/P";
  }
  // A fresh run, or one that goes on from the journal `earlier`, with its
  // journal begun as the driver begins it.
  Outcome Replay(const JournalState* earlier = nullptr) {
    // Each run gets a new journal object, also when it goes on from an earlier one; what was
    // journaled before comes in through `earlier`.
    journal = Journal();
    if (earlier != nullptr) {
      ContinueJournal(run.settings, *earlier, &journal);
    } else {
      EXPECT_TRUE(StartJournal(run, &journal));
      EXPECT_TRUE(JournalPlan(run, &journal, nullptr, 0, DateOrder::kMdy, Outcome::kDone));
    }
    ReplayStart start;
    start.resuming = earlier != nullptr;
    start.earlier = earlier;
    const std::unique_ptr<StepSource> steps = FileOrderSteps(run);
    // The qualification is needed because this method hides the free function of the same name.
    return tessark::Replay(run, *steps, start, &journal, target, &reach);
  }
  // The journal as a resumed run reads it, its counters taken back as the
  // driver takes them.
  JournalState Journaled() {
    JournalState state;
    int bad = 0;
    EXPECT_TRUE(ReadJournal(platform, journalPath, &state, &bad)) << bad;
    state.planned = true;
    // The counters of the stopped run include the version that failed; those in the journal do
    // not. After a stop at version 3 of b.txt the run has counted 4 revisions and the journal 3,
    // and the resumed run must go on from 3 to reach 5.
    run.counters = state.counters;
    return state;
  }
  // The commit of `file`'s version `n` with `message`, as `svn log -v` shows it.
  static std::string Log(int revision, const std::string& file, const std::string& message,
                         char action = 'M') {
    // The header announces one message line, so `message` must not hold a line break.
    return "------------------------------------------------------------------------\n"
           "r" +
           std::to_string(revision) + " | jo | 2004-01-01 | 1 line\nChanged paths:\n   " + action +
           " /P/" + file + "\n\n" + message + "\n";
  }
};

// What the journal says landed: "file version" with " commit" when it made
// a revision.
std::vector<std::string> LandedSteps(const JournalState& state) {
  std::vector<std::string> landed;
  for (const LandedStep& step : state.landed) {
    landed.push_back(step.file + " " + std::to_string(step.version) +
                     (step.committed ? " commit" : ""));
  }
  return landed;
}

TEST(FileOrderSteps, WritesEachFilesVersionsThenFlushesAndJournalsEachAsItLands) {
  FileOrderReplay f;
  f.AddFile("$/P/a.txt", {{1, "one"}, {2, "two"}});
  f.AddFile("$/P/b.txt", {{1, "b"}});
  // This version lands without a commit. It still moves the stamp, counts as migrated and is
  // journaled with its message.
  f.target.unchanged = {"$/P/a.txt 2"};
  EXPECT_EQ(f.Replay(), Outcome::kDone);

  EXPECT_EQ(f.target.calls, (std::vector<std::string>{"start stamp=946684800 skeleton",
                                                      "write 0 $/P/a.txt 1", "write 1 $/P/a.txt 2",
                                                      "flush", "write 2 $/P/b.txt 1", "flush"}));
  // Each file's history is read when the replay reaches it.
  EXPECT_EQ(f.Steps(), (std::vector<std::string>{"history a.txt", "history b.txt"}));
  EXPECT_EQ(f.platform.output, "Handling $/P/a.txt\nHandling $/P/b.txt\n");
  EXPECT_TRUE(f.reach.replayed);
  EXPECT_EQ(f.run.counters.filesMigrated, 2);
  EXPECT_EQ(f.run.counters.revisionsMigrated, 3);
  EXPECT_EQ(f.run.counters.changesetsCommitted, 0);
  EXPECT_EQ(f.run.progress.done, 2);

  const JournalState journaled = f.Journaled();
  EXPECT_TRUE(journaled.imported);
  EXPECT_EQ(LandedSteps(journaled),
            (std::vector<std::string>{"$/P/a.txt 1 commit", "$/P/a.txt 2", "$/P/b.txt 1 commit"}));
  EXPECT_EQ(journaled.landed[1].message, "two (vss 2)");
  EXPECT_EQ(journaled.added, (std::set<std::string>{"$/P/a.txt", "$/P/b.txt"}));
  // Three steps at two each on top of 946684800.
  EXPECT_EQ(journaled.nextStamp, 946684806);
  EXPECT_EQ(journaled.counters.filesMigrated, 2);
  EXPECT_EQ(journaled.counters.revisionsMigrated, 3);
  EXPECT_EQ(journaled.outcome, Outcome::kDone);
}

// A run killed in b.txt, after its second version landed; the resumed run
// reads the journal and the repository.
struct ResumedFileOrder : FileOrderReplay {
  // `killedAt` names the step that fails. By default version 1 of a.txt and versions 1 and 2 of
  // b.txt land first; with "$/P/c.txt 1" all of b.txt lands as well.
  explicit ResumedFileOrder(const char* killedAt = "$/P/b.txt 3") {
    AddFile("$/P/a.txt", {{1, "one"}});
    AddFile("$/P/b.txt", {{1, "one"}, {2, "two"}, {3, "three"}});
    AddFile("$/P/c.txt", {{1, "c"}});
    target.failAt = killedAt;
    EXPECT_EQ(Replay(), Outcome::kFailed);
    // Read before anything is reset, as this is the state the resumed run starts from.
    earlier = Journaled();
    // A new target forgets which files it had versioned, so the resumed run has to supply them
    // from the journal. Output and commands are cleared so that the checks see the second run
    // alone.
    target = FileOrderFake();
    platform.output.clear();
    platform.commands.clear();
  }
  JournalState earlier;
};

TEST(FileOrderSteps, AResumedRunGoesOnAfterTheLastVersionThatLanded) {
  ResumedFileOrder f;
  // Revision 4 carries the message of the last journaled step, so nothing landed beyond the
  // journal and version 3 has to be written. The start is expected at 946684808, two past the
  // 946684806 the three landed steps reached, and step indexes begin again at 0.
  f.youngest = "4";
  f.logs["4"] = FileOrderReplay::Log(4, "b.txt", "two (vss 2)");
  EXPECT_EQ(f.Replay(&f.earlier), Outcome::kDone) << f.platform.output;

  EXPECT_EQ(f.target.calls, (std::vector<std::string>{"start resumed stamp=946684808 $/P/a.txt "
                                                      "$/P/b.txt",
                                                      "write 0 $/P/b.txt 3", "flush",
                                                      "write 1 $/P/c.txt 1", "flush"}));
  // The file in progress is taken up again: its history read, not counted twice.
  EXPECT_EQ(f.platform.output, "Handling $/P/b.txt\nHandling $/P/c.txt\n");
  EXPECT_EQ(f.run.counters.filesMigrated, 3);
  EXPECT_EQ(f.run.counters.revisionsMigrated, 5);
  EXPECT_EQ(f.reach.resumedAt, "Resumed at file 2 of 3");
  EXPECT_EQ(
      LandedSteps(f.Journaled()),
      (std::vector<std::string>{"$/P/a.txt 1 commit", "$/P/b.txt 1 commit", "$/P/b.txt 2 commit",
                                "$/P/b.txt 3 commit", "$/P/c.txt 1 commit"}));
}

TEST(FileOrderSteps, AResumedRunTakesOverTheCommitThatLandedBeforeItsJournal) {
  // The next version's commit, in the same file or in the next one, landed
  // as the run stopped: it is journaled now and not written again.
  struct Case {
    const char* killedAt;
    const char* log;
    const char* file;
    // The step taken over uses up index 0 without a write, so in the first case c.txt is written
    // as step 1. Its file is still flushed once it is finished.
    std::vector<std::string> calls;
    const char* output;
    const char* resumedAt;
  };
  const Case cases[] = {
      {"$/P/b.txt 3",
       "three (vss 3)",
       "b.txt",
       {"start resumed stamp=946684808 $/P/a.txt $/P/b.txt", "flush", "write 1 $/P/c.txt 1",
        "flush"},
       "Handling $/P/b.txt\nRevision 5 is version 3 of $/P/b.txt, which landed as the run "
       "stopped\nHandling $/P/c.txt\n",
       "Resumed at file 2 of 3"},
      // b.txt had landed whole; the walk crosses into c.txt to find it.
      {"$/P/c.txt 1",
       "c (vss 1)",
       "c.txt",
       {"start resumed stamp=946684810 $/P/a.txt $/P/b.txt $/P/c.txt", "flush"},
       "Handling $/P/b.txt\nHandling $/P/c.txt\nRevision 5 is version 1 of $/P/c.txt, which "
       "landed as the run stopped\n",
       "Resumed at file 3 of 3"},
  };
  for (const Case& c : cases) {
    ResumedFileOrder f(c.killedAt);
    // One revision more than in the test before: the repository is ahead of the journal, and the
    // log has to show whose commit it is.
    f.youngest = "5";
    // A file's first version adds it.
    f.logs["5"] =
        FileOrderReplay::Log(5, c.file, c.log, c.file == std::string("c.txt") ? 'A' : 'M');
    EXPECT_EQ(f.Replay(&f.earlier), Outcome::kDone) << f.platform.output;
    EXPECT_EQ(f.target.calls, c.calls);
    EXPECT_EQ(f.platform.output, c.output);
    EXPECT_EQ(f.reach.resumedAt, c.resumedAt);
    EXPECT_EQ(f.run.counters.filesMigrated, 3);
    EXPECT_EQ(f.run.counters.revisionsMigrated, 5);
    // The commit taken over is journaled like one that was written, so both cases end with all
    // five steps.
    EXPECT_EQ(LandedSteps(f.Journaled()).size(), 5u);
  }
}

TEST(FileOrderSteps, ARevisionTheRunDidNotMakeStopsTheResumeBeforeAnythingIsWritten) {
  ResumedFileOrder f;
  f.youngest = "5";
  // The file is right but the message is not the one the next version would have, so the revision
  // can't be taken over.
  f.logs["5"] = FileOrderReplay::Log(5, "b.txt", "someone else's");
  EXPECT_EQ(f.Replay(&f.earlier), Outcome::kFailed);
  // Not even Start is recorded: the repository is judged before the target is asked to begin.
  EXPECT_TRUE(f.target.calls.empty());
  EXPECT_NE(f.platform.output.find("The repository holds revision 5, which the interrupted run "
                                   "did not make; nothing was written\n"),
            std::string::npos)
      << f.platform.output;
}

TEST(FileOrderSteps, EndsAtAFailedStepWithoutJournalingIt) {
  FileOrderReplay f;
  f.AddFile("$/P/a.txt", {{1, "one"}, {2, "two"}, {3, "three"}});
  f.AddFile("$/P/b.txt", {{1, "b"}});
  f.target.failAt = "$/P/a.txt 2";
  EXPECT_EQ(f.Replay(), Outcome::kFailed);

  // There is no flush after the failure, and b.txt is not reached.
  EXPECT_EQ(f.target.calls,
            (std::vector<std::string>{"start stamp=946684800 skeleton", "write 0 $/P/a.txt 1",
                                      "write 1 $/P/a.txt 2"}));
  // The failed version was counted as it began; the summary shows it.
  EXPECT_EQ(f.run.counters.revisionsMigrated, 2);
  EXPECT_EQ(LandedSteps(f.Journaled()), (std::vector<std::string>{"$/P/a.txt 1 commit"}));
}

TEST(FileOrderSteps, CarriesAHistoryThatLacksVersionsIntoTheJournalsOutcome) {
  FileOrderReplay f;
  f.AddFile("$/P/a.txt", {{2, "two"}});  // version 1 is lost to a cut
  f.AddFile("$/P/b.txt", {{1, "b"}});
  EXPECT_EQ(f.Replay(), Outcome::kIncomplete);
  // The step itself landed whole, but the file it belongs to is incomplete.
  const std::string& journaled = f.platform.files[f.journalPath];
  // The outcomes are searched from this record on, so that whatever the journal says earlier, such
  // as for the plan begun with Outcome::kDone, has no part in the check.
  const size_t first = journaled.find("landed\tfile=$/P/a.txt\tversion=2\t");
  ASSERT_NE(first, std::string::npos) << journaled;
  EXPECT_NE(journaled.find("outcome=incomplete", first), std::string::npos) << journaled;
  EXPECT_EQ(journaled.find("outcome=done", first), std::string::npos) << journaled;
}

}  // namespace
}  // namespace tessark
