/*
 * Runs the fetcher, which gets file versions ahead of the writer on a thread of its own, against
 * the in-memory platform. Start builds it from the plan and sets the gets going, Take brings
 * version i to its destination on the test's thread, and Stop ends the fetching before totals are
 * checked. Get plays the client for both threads and writes path and number into each file, so its
 * content shows which version arrived. The bounds are checked against the platform's ordered event
 * list.
 */
#include "sourcesafe/fetcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "fake_platform.h"
#include "helpers/settings_fixture.h"
#include "plan/plan.h"
#include "sourcesafe/version_source.h"

namespace tessark {
namespace {

const std::string kSep(1, kPathSeparator);
// Each get has its own subfolder here, numbered by its place among the versions fetched, so two
// versions of one file can wait side by side.
const std::string kFolder = "w" + kSep + "_fetch";

// A plan of the steps given, gets that write "<path> -V<n>" into their
// folder and print "got <path> -V<n>", and what makes chosen ones fail; a
// retry runs as any command, on the writer's thread.
struct Fixture {
  // Declared before run, as settings is: members are initialised in this order, and run is built
  // from both.
  FakePlatform platform;
  tessark::Settings settings = RunSettings();
  tessark::Run run{platform, settings};
  std::vector<PlanStep> plan;
  std::set<std::string> failing;      ///< "<path> -V<n>": every attempt fails
  std::set<std::string> failingOnce;  ///< the first attempt fails
  std::set<std::string> hangingOnce;  ///< the first attempt outlives its time
  std::set<std::string> notStarting;  ///< the client cannot be started
  uint64_t declaredSize = 0;          ///< FileSize of every fetched file, when set

  explicit Fixture(std::vector<std::vector<FileVersion>> steps, int jobs = 4) {
    settings.fetchJobs = jobs;
    platform.dirs = {"w", settings.migrateDir};
    for (auto& versions : steps) {
      PlanStep step;
      step.versions = std::move(versions);
      plan.push_back(std::move(step));
    }
    platform.job = [this](FakePlatform& p, const std::string& line, std::string* printed) {
      return Get(p, line, printed);
    };
    // A retry prints through childOutput, which RunChild copies to the platform's output and then
    // clears. It shares the attempt counts with the job above, so a version that failed once ahead
    // of the writer succeeds here.
    platform.child = [this](FakePlatform& p, const std::string& line) {
      return Get(p, line, &p.childOutput);
    };
  }

  // Reads the get back from its command line: argument 5 is the -GL folder, 6 the version and the
  // last one the path, so a change in the order of the options must be followed here.
  ChildOutcome Get(FakePlatform& p, const std::string& line, std::string* printed) {
    std::vector<std::string> args = SplitCommandLine(line);
    const std::string& path = args.back();
    const std::string what = path + " " + args[6];
    const bool first = attempts_[what]++ == 0;
    if (notStarting.count(what) != 0) return FakePlatform::NotStarted(2);
    if (failing.count(what) != 0 || (first && failingOnce.count(what) != 0)) {
      *printed = "cannot get " + what + "\n";
      return FakePlatform::Exit(100);
    }
    if (first && hangingOnce.count(what) != 0) return FakePlatform::TimedOut();
    // Dropping the three characters of -GL, folder w/_fetch/1 and path $/P/src/b.c give
    // w/_fetch/1/b.c, with the platform's separator.
    const std::string file = args[5].substr(3) + kSep + path.substr(path.rfind('/') + 1);
    p.files[file] = what;
    if (declaredSize != 0) p.sizes[file] = declaredSize;
    *printed = "got " + what + "\n";
    return FakePlatform::Exit(0);
  }

  std::string Destination(size_t i) const { return "dest" + kSep + std::to_string(i); }

  // The fetcher of the plan's versions from step `first` on.
  std::unique_ptr<Fetcher> Start(size_t first) {
    // The gets begin on the other thread without waiting for a Take, so a test sets its failures,
    // sizes and settings before it calls Start.
    return std::make_unique<Fetcher>(platform, FetchJobs(run, VersionsFrom(plan, first), kFolder),
                                     kFolder, static_cast<size_t>(run.settings.fetchJobs));
  }

  bool Take(Fetcher& fetcher, size_t i, Command* get) {
    return fetcher.Take(run, Destination(i), get);
  }

  // Everything below the fetch folder that the platform still holds.
  std::vector<std::string> LeftInFolder() const {
    std::vector<std::string> left;
    for (const auto& file : platform.files) {
      if (file.first.compare(0, kFolder.size(), kFolder) == 0) left.push_back(file.first);
    }
    for (const std::string& dir : platform.dirs) {
      // The folder's own entry passes this prefix test too, so an empty result means that the
      // folder itself is gone.
      if (dir.compare(0, kFolder.size(), kFolder) == 0) left.push_back(dir);
    }
    return left;
  }

  // Changed from both threads, but only within Get, which the platform calls while it holds its
  // lock.
  std::map<std::string, int> attempts_;
};

std::vector<FileVersion> Versions(std::vector<std::pair<const char*, int>> list) {
  std::vector<FileVersion> versions;
  for (const auto& [path, number] : list) versions.push_back({path, number});
  return versions;
}

// Waits until the fetching thread has asked for `count` gets, and a little
// longer, so that one too many would show.
void WaitForJobs(FakePlatform& platform, size_t count) {
  // Gives up after 10000 waits of 1 ms without failing; the caller's check of JobsSoFar then
  // reports the shortfall.
  for (int i = 0; i < 10000 && platform.JobsSoFar() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(Fetcher, HandsTheFilesOverInPlanOrderWhateverOrderTheGetsEndIn) {
  Fixture f({Versions({{"$/P/a.txt", 1}, {"$/P/src/b.c", 1}}), Versions({{"$/P/a.txt", 2}}),
             Versions({{"$/P/c.txt", 1}, {"$/P/src/b.c", 2}, {"$/P/d.txt", 1}})});
  // The platform now reports the last of the running children first, so gets end out of plan
  // order, while Take must still bring version i, counted across the three steps.
  f.platform.newestEndsFirst = true;
  const std::vector<std::string> expected = {"$/P/a.txt -V1", "$/P/src/b.c -V1", "$/P/a.txt -V2",
                                             "$/P/c.txt -V1", "$/P/src/b.c -V2", "$/P/d.txt -V1"};
  std::string printed;
  // Wherever the writer is, the gets start in WORKDIR.
  f.platform.cwd = "w" + kSep + "_migrate" + kSep + "P";
  {
    std::unique_ptr<Fetcher> fetcher = f.Start(0);
    for (size_t i = 0; i < expected.size(); ++i) {
      Command get;
      ASSERT_TRUE(f.Take(*fetcher, i, &get)) << i;
      EXPECT_EQ(f.platform.files[f.Destination(i)], expected[i]);
      // The two spaces before the path enclose the place where the login option stands in the
      // retry test below.
      EXPECT_EQ(get.Text(), "ss GET -GTM -W -I-Y -GL\"" + kFolder + kSep + std::to_string(i) +
                                "\" " + expected[i].substr(expected[i].find(" -V") + 1) + "  \"" +
                                expected[i].substr(0, expected[i].find(" -V")) + "\"");
      printed += "got " + expected[i] + "\n";
    }
    fetcher->Stop(f.run);
  }
  EXPECT_EQ(f.platform.output, printed);
  EXPECT_EQ(f.run.counters.commandsRun, 6);
  EXPECT_EQ(f.platform.jobDirs, std::vector<std::string>(6, "w"));
  EXPECT_GT(f.platform.mostRunning, 1u);
  EXPECT_LE(f.platform.mostRunning, 4u);
  EXPECT_EQ(f.LeftInFolder(), std::vector<std::string>());
}

TEST(Fetcher, StartsAtTheStepGivenAndClearsWhatAnInterruptedRunLeft) {
  Fixture f({Versions({{"$/P/a.txt", 1}}), Versions({{"$/P/a.txt", 2}, {"$/P/b.txt", 1}})}, 2);
  f.platform.dirs.insert(kFolder);
  f.platform.dirs.insert(kFolder + kSep + "7");
  // The two gets use subfolders 0 and 1, so this file in 7 goes only if the whole folder is
  // cleared.
  f.platform.files[kFolder + kSep + "7" + kSep + "a.txt"] = "of the run before";
  std::unique_ptr<Fetcher> fetcher = f.Start(1);
  Command get;
  ASSERT_TRUE(f.Take(*fetcher, 0, &get));
  ASSERT_TRUE(f.Take(*fetcher, 1, &get));
  EXPECT_EQ(f.platform.files[f.Destination(0)], "$/P/a.txt -V2");
  EXPECT_EQ(f.platform.files[f.Destination(1)], "$/P/b.txt -V1");
  EXPECT_EQ(f.platform.files.count(kFolder + kSep + "7" + kSep + "a.txt"), 0u);
  fetcher->Stop(f.run);
  EXPECT_EQ(f.platform.jobs.size(), 2u);
  EXPECT_EQ(f.LeftInFolder(), std::vector<std::string>());
}

TEST(Fetcher, OneJobFetchesNothingAhead) {
  Fixture f({Versions({{"$/P/a.txt", 1}})}, 1);
  VersionSource source(f.run, VersionsFrom(f.plan, 0));
  // Making or clearing the fetch folder would be logged as well, so an empty list rules that out
  // along with the gets.
  EXPECT_EQ(f.platform.events, std::vector<std::string>());
}

// At every start, the gets started and not yet taken stay within the bound.
void ExpectNeverAheadBy(const FakePlatform& platform, size_t bound) {
  size_t started = 0, taken = 0;
  for (const std::string& event : platform.events) {
    if (event.compare(0, 6, "start ") == 0) {
      ++started;
      EXPECT_LE(started - taken, bound) << "at get " << started;
    } else if (event.compare(0, 3 + kFolder.size(), "mv " + kFolder) == 0) {
      ++taken;
    }
  }
}

TEST(Fetcher, StaysABoundedNumberOfVersionsAhead) {
  std::vector<std::vector<FileVersion>> steps;
  for (size_t i = 0; i < kFetchAheadVersions + 40; ++i) {
    steps.push_back({{"$/P/f" + std::to_string(i) + ".txt", 1}});
  }
  Fixture f(steps, 8);
  std::unique_ptr<Fetcher> fetcher = f.Start(0);
  // The writer takes nothing yet: the fetcher stops at the bound.
  WaitForJobs(f.platform, kFetchAheadVersions);
  EXPECT_EQ(f.platform.JobsSoFar(), kFetchAheadVersions);
  Command get;
  for (size_t i = 0; i < steps.size(); ++i) ASSERT_TRUE(f.Take(*fetcher, i, &get));
  fetcher->Stop(f.run);
  EXPECT_EQ(f.platform.jobs.size(), steps.size());
  ExpectNeverAheadBy(f.platform, kFetchAheadVersions);
}

TEST(Fetcher, StartsNoGetWhileTheFetchedFilesHoldTheBoundInBytes) {
  std::vector<std::vector<FileVersion>> steps;
  for (int i = 0; i < 10; ++i) steps.push_back({{"$/P/f" + std::to_string(i) + ".bin", 1}});
  Fixture f(steps, 2);
  // FileSize reports this although the files hold a few bytes: one file stays under the bound, two
  // make 10/8 of it.
  f.declaredSize = kFetchAheadBytes * 5 / 8;
  std::unique_ptr<Fetcher> fetcher = f.Start(0);
  // Two start at once; when the first has ended, 5/8 of the bound wait,
  // so a third starts; once two have ended, nothing more does.
  WaitForJobs(f.platform, 3);
  EXPECT_EQ(f.platform.JobsSoFar(), 3u);
  Command get;
  for (size_t i = 0; i < steps.size(); ++i) ASSERT_TRUE(f.Take(*fetcher, i, &get));
  fetcher->Stop(f.run);
  // At every start beyond the one the writer waits for, fewer than two
  // fetched files waited.
  size_t ended = 0, taken = 0, started = 0;
  for (const std::string& event : f.platform.events) {
    if (event.compare(0, 4, "end ") == 0) ++ended;
    if (event.compare(0, 3 + kFolder.size(), "mv " + kFolder) == 0) ++taken;
    // The count before this start is the get's index. If it equals taken, the writer needs that
    // very file next and the start passes unchecked: with 2 taken, index 2 is exempt, while index
    // 3 requires that at most one ended get is still untaken.
    if (event.compare(0, 6, "start ") == 0 && started++ > taken) {
      EXPECT_LE(ended - taken, 1u);
    }
  }
  EXPECT_EQ(started, 10u);
}

TEST(Fetcher, RetriesAFailedGetOnceAfterThePauseAndNeverAsks) {
  Fixture f({Versions({{"$/P/a.txt", 1}, {"$/P/b.txt", 1}}),
             Versions({{"$/P/c.txt", 1}, {"$/P/d.txt", 1}, {"$/P/e.txt", 1}})});
  f.failingOnce = {"$/P/b.txt -V1"};
  f.failing = {"$/P/c.txt -V1"};
  f.notStarting = {"$/P/d.txt -V1"};
  f.hangingOnce = {"$/P/e.txt -V1"};
  f.settings.debugOutput = true;
  f.settings.vssLogin = Secret("-Yann,secret", "-Yann,********");
  // Answers are ready, so a question would get one and leave a "key" event, which the loop below
  // rules out.
  f.platform.keys = {'y', 'y'};
  std::vector<bool> passed;
  {
    std::unique_ptr<Fetcher> fetcher = f.Start(0);
    Command get;
    for (size_t i = 0; i < 5; ++i) passed.push_back(f.Take(*fetcher, i, &get));
    fetcher->Stop(f.run);
  }
  EXPECT_EQ(passed, (std::vector<bool>{true, true, false, false, true}));
  auto shown = [&](int i, const char* name) {
    return "ss GET -GTM -W -I-Y -GL\"" + kFolder + kSep + std::to_string(i) +
           "\" -V1 -Yann,******** \"$/P/" + name + "\"";
  };
  auto running = [&](int i, const char* name) { return "Running [" + shown(i, name) + "]\n"; };
  auto failed = [&](int i, const char* name) { return "Command failed: " + shown(i, name) + "\n"; };
  const std::string retry = "Will auto-retry in 10 seconds...\n";
  // No pause follows the second failure of c.txt, d.txt is not retried because its client never
  // started, and the first attempt at e.txt ran out of time, so it has no client text before its
  // error.
  EXPECT_EQ(f.platform.output,
            running(0, "a.txt") + "got $/P/a.txt -V1\n" +  //
                running(1, "b.txt") + "cannot get $/P/b.txt -V1\n" + failed(1, "b.txt") + retry +
                running(1, "b.txt") + "got $/P/b.txt -V1\n" +  //
                running(2, "c.txt") + "cannot get $/P/c.txt -V1\n" + failed(2, "c.txt") + retry +
                running(2, "c.txt") + "cannot get $/P/c.txt -V1\n" + failed(2, "c.txt") +  //
                running(3, "d.txt") + "Failed to start " + shown(3, "d.txt") +
                ".  LastError=2\n" +  //
                running(4, "e.txt") + "Error waiting for " + shown(4, "e.txt") +
                " to launch and finish--will continue anyway\n" + failed(4, "e.txt") + retry +
                running(4, "e.txt") + "got $/P/e.txt -V1\n");
  // Attempts from a.txt to e.txt are 1 + 2 + 2 + 1 + 2; d.txt counts although its client did not
  // start.
  EXPECT_EQ(f.run.counters.commandsRun, 8);
  size_t pauses = 0;
  for (const std::string& event : f.platform.events) {
    EXPECT_NE(event, "key");
    if (event == "sleep 10000") ++pauses;
  }
  EXPECT_EQ(pauses, 3u);
  EXPECT_EQ(f.platform.files.count(f.Destination(2)), 0u);
  EXPECT_EQ(f.platform.files[f.Destination(4)], "$/P/e.txt -V1");
  EXPECT_EQ(f.LeftInFolder(), std::vector<std::string>());
}

TEST(Fetcher, AWriterThatStopsWaitsForTheGetsUnderWayAndCountsThem) {
  std::vector<std::vector<FileVersion>> steps;
  for (int i = 0; i < 12; ++i) steps.push_back({{"$/P/f" + std::to_string(i) + ".txt", 1}});
  Fixture f(steps, 3);
  Command get;
  {
    std::unique_ptr<Fetcher> fetcher = f.Start(0);
    ASSERT_TRUE(f.Take(*fetcher, 0, &get));
    ASSERT_TRUE(f.Take(*fetcher, 1, &get));
    // How many gets have started by now depends on the threads' timing, so the expected values are
    // worked out from the events.
    fetcher->Stop(f.run);
  }
  // Every get that started was waited for, counted and printed in plan order.
  size_t started = 0, ended = 0;
  std::string printed;
  for (const std::string& event : f.platform.events) {
    if (event.compare(0, 6, "start ") == 0) {
      // Starts follow plan order, so the running count is also the file's number. Text of gets
      // that were never taken is expected too, so Stop has to print it.
      printed += "got $/P/f" + std::to_string(started++) + ".txt -V1\n";
    }
    if (event.compare(0, 4, "end ") == 0) ++ended;
  }
  EXPECT_GE(started, 2u);
  EXPECT_EQ(ended, started);
  EXPECT_EQ(f.run.counters.commandsRun, static_cast<int32_t>(started));
  EXPECT_EQ(f.platform.output, printed);
  // Version 2 may have been fetched, but it was not taken, so it must not reach its destination.
  EXPECT_EQ(f.platform.files.count(f.Destination(2)), 0u);
  EXPECT_EQ(f.LeftInFolder(), std::vector<std::string>());
}

}  // namespace
}  // namespace tessark
