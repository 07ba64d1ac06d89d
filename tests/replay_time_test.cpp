// The time order's replay and the reconcile pass of a resumed run, through
// a target that records what it is asked to do and reports its steps
// landed in batches, over a repository scripted in the fake platform.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "fake_platform.h"
#include "helpers/replay_plan.h"
#include "run/journal.h"

namespace tessark {
namespace {

// Writes every step as one revision (none for a step whose versions all
// lie in `unchanged`) and reports them landed once `batch` of them are
// written, or at the flush: as the load target does with its batches.
class FakeTarget : public Target {
 public:
  explicit FakeTarget(Run& run, size_t batch) : run_(run), batch_(batch) {
    repository_.root = "file:///repo";
    repository_.local = true;
    repository_.repository = "/repo";
  }

  bool CheckRepository(bool) override { return true; }
  bool Prepare(bool resuming) override {
    calls.push_back(resuming ? "prepare resuming" : "prepare");
    return true;
  }
  const RevisionProperties& Repository() const override { return repository_; }
  bool Dated() const override { return true; }
  bool TakesAnyRepository() const override { return false; }
  bool CatFile(const std::string& projectPath, const std::string& treePath,
               int32_t revision) override {
    calls.push_back("cat " + projectPath + " from " + treePath + "@" + std::to_string(revision));
    run_.platform.WriteWholeFile(LocateWorkingFile(run_, projectPath).directory + kPathSeparator +
                                     LocateWorkingFile(run_, projectPath).name,
                                 "landed bytes");
    return true;
  }
  bool Start(const LandedState& state, bool, LandingSink& sink) override {
    sink_ = &sink;
    started = true;
    next = state.next;
    revision_ = state.lastRevision;
    lastDate_ = state.lastDate;
    tree_ = state;
    startVersioned.assign(state.versioned.begin(), state.versioned.end());
    if (!state.skeleton) {
      calls.push_back("skeleton");
      return sink.SkeletonLanded(++revision_);
    }
    return true;
  }
  Outcome WriteStep(size_t index, const PlanStep& step, VersionSource&) override {
    calls.push_back("write " + std::to_string(index + 1));
    for (const TreeOperation& o : step.operations) {
      if (o.kind != TreeOperationKind::kCopy) continue;
      calls.push_back("copy " + o.path + " from " + o.fromPath + "@" +
                      std::to_string(TreeRevision(tree_, o.fromStep)));
    }
    StepLanding landing;
    landing.step = index;
    landing.committed = unchanged.count(index) == 0;
    if (landing.committed) {
      landing.revision = ++revision_;
      lastDate_ = landing.date = step.date > lastDate_ ? step.date : lastDate_ + 1;
    }
    for (const FileVersion& version : step.versions) landing.added.push_back(version.projectPath);
    // Ahead of the landing, as the load target's batches are.
    tree_.treeRevisions.resize(index + 1, revision_);
    pending_.push_back(landing);
    if (pending_.size() >= batch_ && !Flush()) return Outcome::kFailed;
    return Outcome::kDone;
  }
  bool Flush() override {
    calls.push_back("flush");
    for (const StepLanding& landing : pending_) {
      if (!sink_->StepLanded(landing)) return false;
    }
    pending_.clear();
    return true;
  }

  std::vector<std::string> calls;
  std::set<size_t> unchanged;  ///< steps that make no revision
  bool started = false;
  size_t next = 0;  ///< the state's next step at the start
  std::vector<std::string> startVersioned;

 private:
  Run& run_;
  size_t batch_;
  RevisionProperties repository_;
  LandingSink* sink_ = nullptr;
  int32_t revision_ = 0;
  int64_t lastDate_ = 0;
  LandedState tree_{nullptr};  ///< where each written step's tree is
  std::vector<StepLanding> pending_;
};

// A plan of five one-file steps, a journal in the fake platform, and a
// repository whose revisions `logs` gives (revision 1 the skeleton).
struct Fixture {
  FakePlatform platform;
  tessark::Settings settings;
  tessark::Run run{platform, settings};
  std::vector<PlanStep> plan;
  std::map<int32_t, std::string> logs;     ///< revision to `svn log -v` text
  std::vector<std::string> propertiesSet;  ///< "N name=value"

  Fixture() {
    Settings& s = settings;
    s.svnExe = "svn";
    s.svnadminExe = "svnadmin";
    s.vssProject = "$/P";
    s.svnProject = "$/P";
    s.svnUser = "jo";
    s.order = MigrationOrder::kTime;
    s.workDir = "w";
    s.migrateDir = "w" + std::string(1, kPathSeparator) + "_migrate";
    platform.dirs = {"w", s.migrateDir, s.migrateDir + kPathSeparator + "P"};
    for (int i = 1; i <= 5; ++i) {
      PlanStep step;
      step.versions = {{"$/P/f" + std::to_string(i) + ".txt", 1}};
      step.comment = " step " + std::to_string(i);
      step.author = "ann";
      step.date = 1000 * i;
      plan.push_back(step);
    }
    platform.child = [this](FakePlatform& p, const std::string& line) {
      const std::vector<std::string> args = SplitCommandLine(line);
      const std::string out = p.commandStreams.back().outputPath;
      if (args[1] == "info") p.files[out] = std::to_string(logs.size()) + "\n";
      if (args[1] == "log") {
        const auto it = logs.find(std::stoi(args[4]));
        if (it == logs.end()) return FakePlatform::Exit(1);
        p.files[out] = it->second;
      }
      if (args[1] == "setrevprop")
        propertiesSet.push_back(args[4] + " " + args[5] + "=" + p.files[args[6]]);
      if (args[1] == "delrevprop") propertiesSet.push_back(args[4] + " " + args[5] + " removed");
      if (args[1] == "GET") {
        const std::string& path = args.back();
        p.files[args[5].substr(3) + kPathSeparator + path.substr(path.rfind('/') + 1)] =
            "landed bytes";
      }
      return FakePlatform::Exit(0);
    };
  }

  // The log of the revision that carries step `n` (1-based), as svn writes it.
  static std::string StepLog(int32_t revision, int n) {
    const std::string message = " step " + std::to_string(n) + " (vss 1)";
    return "------------------------------------------------------------------------\n"
           "r" +
           std::to_string(revision) +
           " | ann | 2004-01-01 | 1 line\n"
           "Changed paths:\n   A /P/f" +
           std::to_string(n) + ".txt\n\n" + message + "\n";
  }
  static std::string SkeletonLog() {
    return "------------------------------------------------------------------------\n"
           "r1 | jo | 2004-01-01 | 1 line\nChanged paths:\n   A /P\n\nInitial import\n";
  }

  // A first run of the plan's first `steps` steps, killed before its end:
  // the journal holds the whole plan and those steps.
  void Interrupted(size_t steps) {
    FakeTarget first(run, 1);
    Journal journal;
    ASSERT_TRUE(StartJournal(run, &journal));
    ASSERT_TRUE(JournalPlan(run, &journal, &plan, 500, DateOrder::kMdy, Outcome::kDone));
    const std::vector<PlanStep> part(plan.begin(), plan.begin() + static_cast<ptrdiff_t>(steps));
    ReplayReach reach;
    ASSERT_EQ(ReplayPlan(run, part, 500, JournalState(), &journal, first, &reach), Outcome::kDone);
  }

  // The journal as a resumed run reads it.
  JournalState Journaled() {
    JournalState state;
    int bad = 0;
    EXPECT_TRUE(ReadJournal(platform, JournalPath(run.settings), &state, &bad)) << bad;
    return state;
  }

  Outcome Replay(FakeTarget& target, const JournalState& earlier, ReplayReach* reach) {
    Journal journal;
    if (earlier.planned) {
      ContinueJournal(run.settings, earlier, &journal);
    } else {
      EXPECT_TRUE(StartJournal(run, &journal));
      EXPECT_TRUE(JournalPlan(run, &journal, &plan, 500, DateOrder::kMdy, Outcome::kDone));
    }
    return ReplayPlan(run, plan, 500, earlier, &journal, target, reach);
  }
};

TEST(ReplayPlan, JournalsEachStepOnceItsBatchHasLanded) {
  Fixture f;
  FakeTarget target(f.run, 2);
  ReplayReach reach;
  EXPECT_EQ(f.Replay(target, JournalState(), &reach), Outcome::kDone);
  EXPECT_TRUE(reach.writing && reach.replayed);
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"prepare", "skeleton", "write 1", "write 2", "flush",
                                      "write 3", "write 4", "flush", "write 5", "flush"}));
  const JournalState journaled = f.Journaled();
  EXPECT_TRUE(journaled.imported);
  EXPECT_EQ(journaled.importRevision, 1);
  ASSERT_EQ(journaled.landed.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(journaled.landed[i].step, i);
    EXPECT_EQ(journaled.landed[i].revision, static_cast<int32_t>(i + 2));
  }
  EXPECT_EQ(journaled.added.size(), 5u);
  EXPECT_EQ(f.run.counters.revisionsMigrated, 5);
  EXPECT_EQ(f.run.counters.changesetsCommitted, 5);
}

// A run killed after steps 1 and 2 were journaled, while a batch loaded:
// steps 3 and 5 made revisions 4 and 5 that landed unjournaled, step 4
// made none (its version was identical). The resumed run takes both
// revisions over, settles step 4, gives each revision its author and date
// again, and goes on with nothing written twice.
TEST(ReplayPlan, AResumedRunTakesOverWhatLandedAfterTheJournal) {
  Fixture f;
  f.logs = {{1, Fixture::SkeletonLog()}, {2, Fixture::StepLog(2, 1)}, {3, Fixture::StepLog(3, 2)}};
  f.Interrupted(2);
  f.logs[4] = Fixture::StepLog(4, 3);
  f.logs[5] = Fixture::StepLog(5, 5);
  f.platform.output.clear();
  f.run.counters = RunCounters();
  const JournalState earlier = f.Journaled();
  ASSERT_EQ(earlier.landed.size(), 2u);

  FakeTarget target(f.run, 1);
  ReplayReach reach;
  // The version left out makes the run incomplete: its exit status is 1.
  EXPECT_EQ(f.Replay(target, earlier, &reach), Outcome::kIncomplete);
  EXPECT_EQ(reach.resumedAt, "Resumed at step 5 of 5");  // past the last: the last
  EXPECT_EQ(target.next, 5u);
  EXPECT_EQ(target.startVersioned.size(), 4u);  // f4.txt was never added
  // Step 4's file is new: its version did not land and is left out.
  EXPECT_NE(f.platform.output.find("Revision 4 is changeset 3, which landed as the run stopped"),
            std::string::npos);
  EXPECT_NE(f.platform.output.find("Version 1 of $/P/f4.txt did not land before the run stopped"),
            std::string::npos);
  EXPECT_NE(f.platform.output.find("Revision 5 is changeset 5, which landed as the run stopped"),
            std::string::npos);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"prepare resuming", "flush"}));
  EXPECT_EQ(f.propertiesSet, (std::vector<std::string>{
                                 "4 svn:author=ann", "4 svn:date=1970-01-01T00:50:00.000000Z",
                                 "5 svn:author=ann", "5 svn:date=1970-01-01T01:23:20.000000Z"}));
  const JournalState journaled = f.Journaled();
  ASSERT_EQ(journaled.landed.size(), 5u);
  EXPECT_EQ(journaled.landed[2].revision, 4);
  EXPECT_FALSE(journaled.landed[3].committed);
  EXPECT_EQ(journaled.landed[4].revision, 5);
  EXPECT_EQ(journaled.outcome, Outcome::kIncomplete);
  EXPECT_EQ(f.run.counters.changesetsCommitted, 2);
}

// TREE=history, killed after step 1 was journaled: step 2 made no
// revision (its bytes were those of step 1), step 3's rename landed
// unjournaled. The resumed run settles step 2 at its landing path, takes
// step 3 over, and step 4 copies from the revision each tree is in.
TEST(ReplayPlan, AResumedRunCopiesFromTheRevisionOfTheTreeItNames) {
  Fixture f;
  auto step = [](const std::string& comment, int64_t date) {
    PlanStep s;
    s.comment = comment;
    s.author = "ann";
    s.date = date;
    return s;
  };
  auto copy = [](const std::string& path, const std::string& from, int64_t fromStep) {
    return TreeOperation{TreeOperationKind::kCopy, path, from, fromStep, 0, false};
  };
  f.plan = {step(" step 1", 1000), step(" step 2", 2000), step("", 3000), step("", 4000)};
  f.plan[0].versions = {{"$/P/g1.txt", 1}};
  f.plan[0].landings = {{{"$/P/f1.txt", true}}};
  f.plan[1].versions = {{"$/P/g1.txt", 2}};
  f.plan[1].landings = {{{"$/P/f1.txt", false}}};
  f.plan[2].events = {"$/P: f1.txt renamed to g1.txt"};
  f.plan[2].operations = {copy("$/P/g1.txt", "$/P/f1.txt", 1),
                          {TreeOperationKind::kDelete, "$/P/f1.txt", "", kImportStep, 0, false}};
  f.plan[3].events = {"$/P: $/P/g1.txt shared", "$/P: $/P/f1.txt shared", "$/P: $/P shared"};
  f.plan[3].operations = {copy("$/P/h1.txt", "$/P/g1.txt", 2), copy("$/P/old.txt", "$/P/f1.txt", 1),
                          copy("$/P/root", "$/P", kImportStep)};
  const std::string rule(72, '-');
  f.logs = {
      {1, Fixture::SkeletonLog()},
      {2, rule + "\nr2 | ann | d | 1 line\nChanged paths:\n   A /P/f1.txt\n\n step 1 (vss 1)\n"}};
  f.Interrupted(1);
  f.logs[3] = rule +
              "\nr3 | ann | d | 1 line\nChanged paths:\n   A /P/g1.txt (from /P/f1.txt:2)\n"
              "   D /P/f1.txt\n\n $/P: f1.txt renamed to g1.txt\n";
  f.platform.output.clear();
  f.settings.ssExe = "ss";  // step 2's version is fetched again

  FakeTarget target(f.run, 1);
  ReplayReach reach;
  EXPECT_EQ(f.Replay(target, f.Journaled(), &reach), Outcome::kDone) << f.platform.output;
  EXPECT_EQ(reach.resumedAt, "Resumed at step 4 of " + std::to_string(f.plan.size()));
  EXPECT_NE(f.platform.output.find("Revision 3 is changeset 3, which landed as the run stopped"),
            std::string::npos);
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{"prepare resuming", "cat $/P/g1.txt from $/P/f1.txt@2",
                                      "write 4", "copy $/P/h1.txt from $/P/g1.txt@3",
                                      "copy $/P/old.txt from $/P/f1.txt@2",
                                      "copy $/P/root from $/P@1", "flush", "flush"}));
  const JournalState journaled = f.Journaled();
  ASSERT_EQ(journaled.landed.size(), 4u);
  EXPECT_FALSE(journaled.landed[1].committed);
  EXPECT_EQ(journaled.landed[2].revision, 3);
  EXPECT_EQ(journaled.landed[3].revision, 4);
}

TEST(ReplayPlan, ARevisionTheRunDidNotMakeStopsTheResumeBeforeAnythingIsWritten) {
  Fixture f;
  f.logs = {{1, Fixture::SkeletonLog()}, {2, Fixture::StepLog(2, 1)}};
  f.Interrupted(1);
  f.logs[3] = Fixture::StepLog(3, 1);  // step 1 again: not the next step's commit
  FakeTarget target(f.run, 1);
  ReplayReach reach;
  EXPECT_EQ(f.Replay(target, f.Journaled(), &reach), Outcome::kFailed);
  EXPECT_FALSE(target.started);
  EXPECT_TRUE(f.propertiesSet.empty());
  EXPECT_NE(f.platform.output.find("The repository holds revision 3, which the interrupted run "
                                   "did not make; nothing was written"),
            std::string::npos);
}

}  // namespace
}  // namespace tessark
