#include "subversion/working_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "fake_platform.h"
#include "helpers/settings_fixture.h"
#include "run/replay.h"
#include "services/command_runner.h"
#include "subversion/working_copy_target.h"

#ifndef _WIN32
#include "capturing_platform.h"
#include "helpers/shell.h"
#include "helpers/state_sink.h"
#include "helpers/temp_dir.h"
#endif

namespace tessark {
namespace {

const std::string kSep(1, kPathSeparator);

// A working copy below w/_migrate with $/P and $/P/src, a local repository,
// and clients that write what a get asks for and report revision 7.
struct Fixture {
  FakePlatform platform;
  tessark::Settings settings = RunSettings();
  tessark::Run run{platform, settings};
  RevisionProperties properties{"file:///repo", true, "/repo"};
  VersionSource source{run};
  WorkingCopy target{run};

  Fixture() {
    platform.cwd = "w";
    platform.dirs = {"w", settings.migrateDir, Dir("P"), Dir("P" + kSep + "src")};
    target.properties = &properties;
    target.source = &source;
    platform.child = [this](FakePlatform& p, const std::string& line) {
      std::vector<std::string> args = SplitCommandLine(line);
      if (args[1] == "GET") {
        if (line.find(failing) != std::string::npos) return FakePlatform::Exit(100);
        const std::string& path = args.back();
        p.files[args[5].substr(3) + kSep + path.substr(path.find_last_of('/') + 1)] = args[6];
      } else if (args[1] == "info") {
        p.files[p.commandStreams.back().outputPath] = "7\n";
      } else if (args[1] == "setrevprop") {
        properties_.push_back(args[5] + "=" + p.files[args[6]]);
      }
      return FakePlatform::Exit(0);
    };
  }
  std::string Dir(const std::string& below) const { return run.settings.migrateDir + kSep + below; }

  std::string failing = "no get fails";
  std::vector<std::string> properties_;  ///< "name=value" as set
};

TEST(WriteStep, CommitsAChangesetOfSeveralFilesAsOneRevision) {
  Fixture f;
  PlanStep step;
  step.versions = {{"$/P/a.txt", 1}, {"$/P/src/b.c", 1}};
  step.comment = " start \xE9";  // in the reports' code page
  step.author = "anna";
  step.date = 1083837600;  // 2004-05-06T10:00:00Z
  StepResult result = WriteStep(f.target, step);
  EXPECT_EQ(result.outcome, Outcome::kDone);
  EXPECT_TRUE(result.committed);
  EXPECT_EQ(result.revision, 7);

  const std::string p = f.Dir("P"), src = f.Dir("P" + kSep + "src");
  const std::string targets = "w" + std::string(kCommitTargetsName);
  const std::string value = "w" + std::string(kPropertyValueName);
  const std::string message = "w" + std::string(kCommitMessageName);
  // The message goes in a file, so that no argument outgrows the system's
  // limit; with no final line end, which would become part of svn:log; in
  // UTF-8, as svn is told.
  EXPECT_EQ(f.platform.files[message], " start \xC3\xA9\n\na.txt (vss 1)\nsrc/b.c (vss 1)");
  EXPECT_EQ(f.platform.commands,
            (std::vector<std::string>{
                "ss GET -GTM -W -I-Y -GL\"" + p + "\" -V1  \"$/P/a.txt\"",
                "ss GET -GTM -W -I-Y -GL\"" + src + "\" -V1  \"$/P/src/b.c\"",
                "svn add " + std::string(kSvnAddOptions) + " \"a.txt\"",
                "svn add " + std::string(kSvnAddOptions) + " \"b.c\"",
                "svn commit --quiet --non-interactive --non-recursive   --file \"" + message +
                    "\" --encoding UTF-8 --targets \"" + targets + "\"",
                "svn info --show-item last-changed-revision \"" + p + kSep + "a.txt\"",
                "svnadmin setrevprop \"/repo\" -r 7 svn:author \"" + value + "\"",
                "svnadmin setrevprop \"/repo\" -r 7 svn:date \"" + value + "\""}));
  EXPECT_EQ(f.platform.commandDirs,
            (std::vector<std::string>{"w", "w", p, src, "w", "w", "w", "w"}));
  EXPECT_EQ(f.platform.files[targets], p + kSep + "a.txt\n" + src + kSep + "b.c\n");
  EXPECT_EQ(f.properties_,
            (std::vector<std::string>{"svn:author=anna", "svn:date=2004-05-06T10:00:00.000000Z"}));
  EXPECT_EQ(f.target.lastDate, step.date);
}

TEST(WriteStep, LeavesOutWhatItCouldNotFetchAndDatesStrictlyIncrease) {
  Fixture f;
  f.failing = "b.c";
  f.target.lastDate = 1083837600;
  PlanStep step;
  step.versions = {{"$/P/a.txt", 2}, {"$/P/src/b.c", 1}};
  step.comment = " fix";
  step.date = 1083837600;  // no later than the revision before
  StepResult result = WriteStep(f.target, step);
  EXPECT_EQ(result.outcome, Outcome::kIncomplete);
  // One file is left: the message is a single version's, committed in its folder.
  ASSERT_GE(f.platform.commands.size(), 4u);
  EXPECT_EQ(f.platform.commands[3],
            "svn commit --quiet --non-interactive --non-recursive   --file \"w" +
                std::string(kCommitMessageName) + "\" --encoding UTF-8 \"a.txt\"");
  EXPECT_EQ(f.platform.files["w" + std::string(kCommitMessageName)], " fix (vss 2)");
  // No author to set: only the date, one second after the one before.
  EXPECT_EQ(f.properties_, (std::vector<std::string>{"svn:date=2004-05-06T10:00:01.000000Z"}));
}

TEST(WriteStep, MakesNoRevisionWhenNoFileChanged) {
  Fixture f;
  PlanStep first;
  first.versions = {{"$/P/a.txt", 1}};
  first.date = 100;
  WriteStep(f.target, first);
  const size_t before = f.platform.commands.size();
  // The fake writes "-V1" for version 1 and "-V1" again here: equal bytes.
  f.platform.child = [inner = f.platform.child](FakePlatform& p, const std::string& line) {
    std::string same = line;
    size_t at = same.find(" -V2 ");
    if (at != std::string::npos) same.replace(at, 5, " -V1 ");
    return inner(p, same);
  };
  PlanStep second;
  second.versions = {{"$/P/a.txt", 2}};
  second.date = 200;
  StepResult result = WriteStep(f.target, second);
  EXPECT_FALSE(result.committed);
  EXPECT_EQ(result.outcome, Outcome::kDone);
  // The commit runs (and makes nothing); no revision is read, no property set.
  ASSERT_EQ(f.platform.commands.size(), before + 2);
  EXPECT_EQ(f.platform.commands.back().find("svn commit"), 0u);
  EXPECT_EQ(f.properties_.size(), 1u);  // the first step's date only
}

// A rename in a working copy of its own: brought up to date first, the
// copy from the revision of the step it names, the bytes of the version
// put where the file stands now, and one commit naming both sides.
TEST(WriteStep, CarriesOutAStepWithOperationsInOneCommitOfEveryPathItTouches) {
  Fixture f;
  Settings& s = f.settings;
  s.tree = TreeShape::kHistory;
  s.svnUrl = "file:///repo";
  s.svnProject = "$/P";
  const std::string wc = "w" + kSep + kCheckoutFolderName;
  f.platform.dirs.insert({wc, wc + kSep + "src"});
  LandedState landed(NoLeadBytes);
  landed.skeletonRevision = 1;
  landed.treeRevisions = {2, 2, 5};
  f.target.landed = &landed;
  PlanStep step;
  step.operations = {{TreeOperationKind::kCopy, "$/P/src/new.c", "$/P/src/old.c", 1},
                     {TreeOperationKind::kDelete, "$/P/src/old.c", "", kImportStep}};
  step.events = {"$/P/src: old.c renamed to new.c"};
  step.versions = {{"$/P/src/b.c", 3}};
  step.landings = {{{"$/P/src/new.c", false}}};
  step.date = 1083837600;
  const StepResult result = WriteStep(f.target, step);
  EXPECT_EQ(result.outcome, Outcome::kDone);
  EXPECT_TRUE(result.committed);
  EXPECT_EQ(result.revision, 7);
  const std::string src = wc + kSep + "src" + kSep;
  const std::string targets = "w" + std::string(kCommitTargetsName);
  EXPECT_EQ(
      f.platform.commands,
      (std::vector<std::string>{
          "svn update --quiet --non-interactive   \"" + wc + "\"",
          "svn copy --quiet --parents \"file:///repo/P/src/old.c@2\" \"" + src +
              "new.c@\" --non-interactive  ",
          "svn delete --quiet \"" + src + "old.c@\"",
          "ss GET -GTM -W -I-Y -GL\"" + f.Dir("P" + kSep + "src") + "\" -V3  \"$/P/src/b.c\"",
          "svn commit --quiet --non-interactive --depth infinity   --file \"w" +
              std::string(kCommitMessageName) + "\" --encoding UTF-8 --targets \"" + targets + "\"",
          "svn info --show-item last-changed-revision \"" + src + "new.c\"",
          "svnadmin delrevprop \"/repo\" -r 7 svn:author",
          "svnadmin setrevprop \"/repo\" -r 7 svn:date \"w" + std::string(kPropertyValueName) +
              "\""}));
  EXPECT_EQ(f.platform.files[targets], src + "new.c@\n" + src + "old.c@\n");
  // The version's bytes are at the new name; the mirror keeps them for the next one.
  EXPECT_EQ(f.platform.files[src + "new.c"], "-V3");
}

// The same plan replayed with one get at a time and with gets ahead: the
// writer runs the same commands in the same folders, tells the same
// unchanged version apart and leaves out the same failed one.
TEST(WriteStep, FetchingAheadChangesNothingTheWriterDoes) {
  struct Replayed {
    std::vector<std::string> writes, writeDirs;  // every command but the gets
    std::vector<std::string> lines;              // the lines about versions
    Outcome outcome;
    RunCounters counters;
    size_t gets;
  };
  auto replay = [](int jobs) {
    Fixture f;
    f.settings.fetchJobs = jobs;
    f.failing = "-V2  \"$/P/src/b.c\"";
    // Version 3 of a.txt has the bytes of version 2.
    auto get = [inner = f.platform.child](FakePlatform& p, std::string line) {
      const size_t at = line.find(" -V3  \"$/P/a.txt\"");
      if (at != std::string::npos) line.replace(at, 4, " -V2");
      return inner(p, line);
    };
    f.platform.child = get;
    f.platform.job = [get](FakePlatform& p, const std::string& line, std::string*) {
      return get(p, line);
    };
    std::vector<PlanStep> plan(4);
    plan[0].versions = {{"$/P/a.txt", 1}, {"$/P/src/b.c", 1}};
    plan[1].versions = {{"$/P/a.txt", 2}};
    plan[2].versions = {{"$/P/a.txt", 3}, {"$/P/src/b.c", 2}};
    plan[3].versions = {{"$/P/src/b.c", 3}};
    for (size_t i = 0; i < plan.size(); ++i) plan[i].date = 100 + static_cast<int64_t>(i);
    Replayed r;
    r.outcome = Outcome::kDone;
    {
      VersionSource source(f.run, VersionsFrom(plan, 0));
      f.target.source = &source;
      f.target.lastDate = 50;
      for (const PlanStep& step : plan) {
        Print(f.platform, "Changeset of %s\n", step.versions.front().projectPath.c_str());
        const StepResult result = WriteStep(f.target, step);
        r.outcome = Worse(r.outcome, result.outcome);
        if (result.committed) ++f.run.counters.changesetsCommitted;
      }
    }
    for (size_t i = 0; i < f.platform.commands.size(); ++i) {
      if (f.platform.commands[i].find(" GET ") != std::string::npos) continue;
      r.writes.push_back(f.platform.commands[i]);
      r.writeDirs.push_back(f.platform.commandDirs[i]);
    }
    for (size_t from = 0; from < f.platform.output.size();) {
      size_t end = f.platform.output.find('\n', from);
      std::string line = f.platform.output.substr(from, end - from);
      if (line.compare(0, 8, "Version ") == 0 || line.compare(0, 10, "Changeset ") == 0) {
        r.lines.push_back(line);
      }
      from = end + 1;
    }
    r.counters = f.run.counters;
    r.gets = f.platform.commands.size() + f.platform.jobs.size() - r.writes.size();
    return r;
  };
  const Replayed one = replay(1), ahead = replay(4);
  EXPECT_EQ(one.outcome, Outcome::kIncomplete);
  EXPECT_EQ(ahead.outcome, one.outcome);
  EXPECT_EQ(ahead.writes, one.writes);
  EXPECT_EQ(ahead.writeDirs, one.writeDirs);
  EXPECT_EQ(ahead.lines, one.lines);
  EXPECT_EQ(one.lines.size(), 5u);  // four changesets, one unchanged version
  EXPECT_EQ(ahead.counters.changesetsCommitted, one.counters.changesetsCommitted);
  EXPECT_EQ(ahead.counters.revisionsMigrated, one.counters.revisionsMigrated);
  // With gets ahead the failed one is tried once more.
  EXPECT_EQ(one.gets, 6u);
  EXPECT_EQ(ahead.gets, 7u);
  EXPECT_EQ(ahead.counters.commandsRun, one.counters.commandsRun + 1);
}

#ifndef _WIN32
// The real svn on a file:// repository: every operation of a hand-made
// plan of the tree as it was, then `svn log -v` of each revision.
TEST(WorkingCopyTarget, CarriesOutEveryOperationInARealRepository) {
  TempDir t;
  CapturingPlatform platform;
  tessark::Settings settings = RunSettings(t.path + "/w");
  tessark::Run run(platform, settings);
  // A client that writes "<path> v<N>" for every get.
  const std::string ss = t.path + "/ss";
  platform.WriteWholeFile(ss,
                          "#!/bin/sh\n"
                          "for a; do case $a in -GL*) dir=${a#-GL};; -V*) v=${a#-V};; esac; "
                          "p=$a; done\n"
                          "printf '%s v%s\\n' \"$p\" \"$v\" >\"$dir/${p##*/}\"\n");
  ASSERT_EQ(Shell("chmod +x " + ss), "");
  ASSERT_EQ(Shell("svnadmin create " + t.path + "/repo"), "");
  Settings& s = settings;
  s.ssExe = ss;
  s.svnUrl = "file://" + t.path + "/repo";
  s.order = MigrationOrder::kTime;
  s.tree = TreeShape::kHistory;
  s.tags = "$/tags";
  platform.MakeDirectory(s.workDir);
  run.projectDirs = {"$/P", "$/P/lib", "$/P/src"};
  const std::vector<std::string> importFolders = {"$/P/lib"};

  using K = TreeOperationKind;
  auto op = [](K kind, const std::string& path, const std::string& from = "",
               int64_t fromStep = kImportStep, bool inTags = false) {
    return TreeOperation{kind, path, from, fromStep, 0, inTags};
  };
  std::vector<PlanStep> plan(12);
  // 0: main.c lived in old/ then; util.c is added with its first version.
  plan[0].operations = {op(K::kMakeFolder, "$/P/old")};
  plan[0].versions = {{"$/P/lib/util.c", 1}, {"$/P/src/main.c", 1}};
  plan[0].landings = {{{"$/P/lib/util.c", true}}, {{"$/P/old/main.c", true}}};
  plan[1].versions = {{"$/P/Readme.txt", 1}, {"$/P/src/main.c", 2}};
  plan[1].landings = {{{"$/P/readme.txt", true}}, {{"$/P/old/main.c", false}}};
  // 2: a folder renamed; 3: a file renamed in its letter case only.
  plan[2].operations = {op(K::kCopy, "$/P/src", "$/P/old", 1), op(K::kDelete, "$/P/old")};
  plan[2].events = {"$/P: $old renamed to $src"};
  plan[3].operations = {op(K::kCopy, "$/P/Readme.txt", "$/P/readme.txt", 2),
                        op(K::kDelete, "$/P/readme.txt")};
  plan[3].events = {"$/P: readme.txt renamed to Readme.txt"};
  // 4: deleted; 5: recovered from before its delete; 6: shared.
  plan[4].operations = {op(K::kDelete, "$/P/lib/util.c")};
  plan[5].operations = {op(K::kCopy, "$/P/lib/util.c", "$/P/lib/util.c", 3)};
  plan[6].operations = {op(K::kCopy, "$/P/src/util.c", "$/P/lib/util.c", 5)};
  // 7: a check-in of the shared file lands at both paths; 8: one is pinned.
  plan[7].versions = {{"$/P/lib/util.c", 2}};
  plan[7].landings = {{{"$/P/lib/util.c", false}, {"$/P/src/util.c", false}}};
  plan[8].operations = {{K::kReplace, "$/P/src/util.c", "$/P/lib/util.c", 5, 1}};
  // 9: a folder copied from a tree before the one before.
  plan[9].operations = {op(K::kCopy, "$/P/again", "$/P/old", 1)};
  // 10: a label on the project; 11: a file label promoted into it.
  plan[10].operations = {op(K::kCopy, "1.0", "$/P", 9, true)};
  plan[11].operations = {{K::kReplace, "1.0/lib/util.c", "$/P/lib/util.c", 5, 1, true}};
  for (size_t i = 0; i < plan.size(); ++i) {
    plan[i].comment = "step " + std::to_string(i);
    plan[i].author = "ann";
    plan[i].date = 1083837600 + 60 * static_cast<int64_t>(i);
  }

  std::unique_ptr<Target> target = MakeWorkingCopyTarget(run, plan, &importFolders);
  LandedState state(run.isLead);
  state.lastDate = 1083830000;  // the import's date
  StateSink sink(&state);
  ASSERT_TRUE(target->Prepare(false)) << platform.output;
  ASSERT_TRUE(target->Start(state, false, sink)) << platform.output;
  VersionSource source(run);
  for (size_t i = 0; i < plan.size(); ++i) {
    ASSERT_EQ(target->WriteStep(i, plan[i], source), Outcome::kDone) << "step " << i << "\n"
                                                                     << platform.output;
  }
  ASSERT_TRUE(target->Flush());

  std::vector<std::string> changes;
  for (int32_t r = 1; r <= 13; ++r) {
    RevisionLog log;
    ASSERT_TRUE(ReadRevisionLog(run, s.svnUrl, r, &log)) << r;
    std::vector<std::string> paths;
    for (const RevisionLog::Change& c : log.changes) paths.push_back(c.action + (" " + c.path));
    std::sort(paths.begin(), paths.end(),
              [](const std::string& a, const std::string& b) { return a.substr(2) < b.substr(2); });
    std::string line = std::to_string(r) + " " + log.author + ":";
    for (const std::string& path : paths) line += " " + path;
    changes.push_back(line);
  }
  EXPECT_EQ(changes, (std::vector<std::string>{
                         "1 (no author): A /P A /P/lib",
                         "2 ann: A /P/lib/util.c A /P/old A /P/old/main.c",
                         "3 ann: M /P/old/main.c A /P/readme.txt",
                         "4 ann: D /P/old A /P/src (from /P/old:3)",
                         "5 ann: A /P/Readme.txt (from /P/readme.txt:4) D /P/readme.txt",
                         "6 ann: D /P/lib/util.c",
                         "7 ann: A /P/lib/util.c (from /P/lib/util.c:5)",
                         "8 ann: A /P/src/util.c (from /P/lib/util.c:7)",
                         "9 ann: M /P/lib/util.c M /P/src/util.c",
                         "10 ann: R /P/src/util.c (from /P/lib/util.c:7)",
                         "11 ann: A /P/again (from /P/old:3)",
                         "12 ann: A /tags A /tags/1.0 (from /P:11)",
                         "13 ann: R /tags/1.0/lib/util.c (from /P/lib/util.c:7)",
                     }));
  EXPECT_EQ(Shell("svn cat " + s.svnUrl + "/P/src/util.c"), "$/P/lib/util.c v1\n");
  EXPECT_EQ(Shell("svn cat " + s.svnUrl + "/P/lib/util.c"), "$/P/lib/util.c v2\n");
  // The pinned share is in the tag as it was: at version 1.
  EXPECT_EQ(Shell("svn cat " + s.svnUrl + "/tags/1.0/src/util.c"), "$/P/lib/util.c v1\n");
  EXPECT_EQ(Shell("svn cat " + s.svnUrl + "/tags/1.0/lib/util.c"), "$/P/lib/util.c v1\n");
  EXPECT_EQ(Shell("svn cat " + s.svnUrl + "/P/again/main.c"), "$/P/src/main.c v2\n");
  EXPECT_EQ(Shell("svn propget --revprop -r 13 svn:date " + s.svnUrl),
            "2004-05-06T10:11:00.000000Z\n");
}
#endif

}  // namespace
}  // namespace tessark
