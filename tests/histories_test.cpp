// The planning pass with the history reports read several at once: the same
// plan, outcome and output as one report after another.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "fake_platform.h"
#include "helpers/settings_fixture.h"
#include "plan/planning.h"
#include "services/command_runner.h"
#include "sourcesafe/fetcher.h"

namespace tessark {
namespace {

const std::string kSep(1, kPathSeparator);
const std::string kHistory = "w" + kSep + "FileHist.txt";
const std::string kFolder = "w" + kSep + kFetchFolderName;

struct Entry {
  int number;
  std::string user, date, time, comment;
};

// A history report as the client writes it: newest first, "\r\n" line ends.
std::string Report(const std::string& path, const std::vector<Entry>& entries) {
  std::string text = "History of " + path + " ...\r\n\r\n";
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    std::string number = std::to_string(it->number);
    number.resize(std::max<size_t>(number.size(), 4), ' ');
    std::string user = it->user;
    user.resize(std::max<size_t>(user.size(), 12), ' ');
    text += "*****************  Version " + number + "*****************\r\n";
    text += "User: " + user + " Date: " + it->date + "   Time: " + it->time + "\r\n";
    text += it->number == 1 ? "Created\r\n" : "Checked in $/P\r\n";
    text += "Comment: " + it->comment + "\r\n\r\n";
  }
  return text;
}

// A project of `files` files whose check-ins interleave: a few users and
// comments, so that changesets span files.
std::map<std::string, std::string> Interleaved(int files) {
  const char* users[] = {"Ann", "Bob", "Cy"};
  const char* comments[] = {"fix", "tidy", "release"};
  std::map<std::string, std::string> reports;
  uint32_t seed = 7;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (int f = 0; f < files; ++f) {
    const std::string path = "$/P/f" + std::to_string(100 + f) + ".txt";
    std::vector<Entry> entries;
    const int versions = 1 + static_cast<int>(next(5));
    for (int v = 1; v <= versions; ++v) {
      const int day = 2 + 3 * (v - 1) + static_cast<int>(next(3));
      const int hour = 1 + static_cast<int>(next(11));
      const int minute = static_cast<int>(next(4));
      entries.push_back({v, users[next(3)], "1/" + std::to_string(10 + day) + "/05",
                         std::to_string(hour) + ":0" + std::to_string(minute) + "p",
                         comments[next(3)]});
    }
    reports[path] = Report(path, entries);
  }
  return reports;
}

// The planning pass over `reports`, each client printing a line of its own;
// a history without a report fails, writing nothing.
struct Fixture {
  FakePlatform platform;
  tessark::Settings settings = RunSettings();
  tessark::Run run{platform, settings};
  std::map<std::string, std::string> reports;
  std::set<std::string> failingOnce;  ///< the first attempt fails, writing nothing
  std::set<std::string> partial;      ///< every attempt fails after writing the report
  std::map<std::string, int> attempts;

  Fixture(std::map<std::string, std::string> project, int jobs) : reports(std::move(project)) {
    Settings& s = settings;
    s.svnUser = "jo";
    s.order = MigrationOrder::kTime;
    s.fetchJobs = jobs;
    s.autoRetry = true;
    platform.dirs = {"w"};
    platform.newestEndsFirst = true;
    platform.job = [this](FakePlatform& p, const std::string& line, std::string* printed) {
      return History(p, line, printed);
    };
    platform.child = [this](FakePlatform& p, const std::string& line) {
      return History(p, line, &p.childOutput);
    };
  }

  ChildOutcome History(FakePlatform& p, const std::string& line, std::string* printed) {
    const std::vector<std::string> args = SplitCommandLine(line);
    const std::string& path = args[4];
    *printed = "history of " + path + "\n";
    auto it = reports.find(path);
    if (it == reports.end() || (attempts[path]++ == 0 && failingOnce.count(path) != 0)) {
      return FakePlatform::Exit(100);
    }
    p.files[args[3].substr(3)] = it->second;
    return FakePlatform::Exit(partial.count(path) != 0 ? 100 : 0);
  }

  // Reads every history, plans, and describes the plan one step a line.
  std::string Plan(Outcome* outcome) {
    for (const auto& report : reports) run.projectFiles.insert(report.first);
    for (const std::string& path : failingOnce) run.projectFiles.insert(path);
    std::vector<ListedHistory> files;
    const Outcome read = ReadHistories(run, &files);
    std::vector<PlanStep> plan;
    int64_t firstTime = 0;
    DateOrder dateOrder;
    *outcome = Worse(read, PlanFromHistories(run, std::move(files), &plan, &firstTime, &dateOrder));
    std::string described = std::to_string(firstTime) + "\n";
    for (const PlanStep& step : plan) {
      described += std::to_string(step.date) + " " + step.user + " " + step.author + " " +
                   step.comment + ":";
      for (const FileVersion& v : step.versions) {
        described += " " + v.projectPath + "@" + std::to_string(v.number);
      }
      described += "\n";
    }
    return described;
  }

  // Everything below the fetch folder that the platform still holds.
  std::vector<std::string> LeftInFolder() const {
    std::vector<std::string> left;
    for (const auto& file : platform.files) {
      if (file.first.compare(0, kFolder.size(), kFolder) == 0) left.push_back(file.first);
    }
    for (const std::string& dir : platform.dirs) {
      if (dir.compare(0, kFolder.size(), kFolder) == 0) left.push_back(dir);
    }
    return left;
  }
};

// The one-job output with the i-th report's work file named as the i-th job's.
std::string WithJobFolders(std::string output) {
  const std::string single = "-O@" + kHistory;
  size_t number = 0;
  for (size_t at = output.find(single); at != std::string::npos; at = output.find(single, at + 1)) {
    output.replace(at, single.size(),
                   "-O@" + kFolder + kSep + std::to_string(number++) + kSep + "FileHist.txt");
  }
  return output;
}

struct PlanCase {
  const char* name;
  std::map<std::string, std::string> reports;
};

class SameAsOneJob : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SameAsOneJob, PlanOutcomeAndOutputInListingOrder) {
  const PlanCase& c = GetParam();
  Fixture one(c.reports, 1), eight(c.reports, 8);
  for (Fixture* f : {&one, &eight}) f->settings.debugOutput = true;
  Outcome oneOutcome, eightOutcome;
  const std::string onePlan = one.Plan(&oneOutcome);
  const std::string eightPlan = eight.Plan(&eightOutcome);
  EXPECT_EQ(eightPlan, onePlan);
  EXPECT_EQ(eightOutcome, oneOutcome);
  // Each report echoed, its client's output and what was judged of it
  // printed after its own "Handling" line.
  EXPECT_EQ(eight.platform.output, WithJobFolders(one.platform.output));
  EXPECT_EQ(eight.run.counters.commandsRun, one.run.counters.commandsRun);
  EXPECT_EQ(eight.run.counters.filesMigrated, one.run.counters.filesMigrated);
  EXPECT_EQ(eight.platform.files[kHistory], one.platform.files[kHistory]);
  EXPECT_EQ(one.platform.jobs, std::vector<std::string>());
  EXPECT_EQ(eight.platform.jobs.size(), one.run.projectFiles.size());
  EXPECT_LE(eight.platform.mostRunning, 8u);
  EXPECT_EQ(eight.platform.jobDirs, std::vector<std::string>(eight.platform.jobs.size(), "w"));
  EXPECT_EQ(eight.LeftInFolder(), std::vector<std::string>());
}

std::map<std::string, std::string> WithFlaws() {
  std::map<std::string, std::string> reports = Interleaved(6);
  // Cut short: versions 1 and 2 are missing; a NUL byte; no version at all.
  reports["$/P/cut.txt"] = Report("$/P/cut.txt", {{3, "Ann", "1/20/05", "1:00p", "fix"},
                                                  {4, "Bob", "1/21/05", "1:00p", "tidy"}});
  reports["$/P/nul.txt"] =
      Report("$/P/nul.txt", {{1, "Ann", "1/20/05", "1:00p", "fix"}}) + std::string(1, '\0');
  reports["$/P/none.txt"] = "History of $/P/none.txt ...\r\n\r\n";
  return reports;
}

const PlanCase kPlanCases[] = {
    {"OneFile", Interleaved(1)},
    {"InterleavedCheckIns", Interleaved(40)},
    {"ReportsCutShortDamagedOrEmpty", WithFlaws()},
};

INSTANTIATE_TEST_SUITE_P(Histories, SameAsOneJob, ::testing::ValuesIn(kPlanCases),
                         [](const ::testing::TestParamInfo<PlanCase>& info) {
                           return std::string(info.param.name);
                         });

// A report that fails is run once more after the pause, whatever AUTORETRY
// says and without asking; one that fails again is judged on what it wrote,
// as with one job.
TEST(Histories, AFailedReportIsRetriedOnceAndThenReadAsItStands) {
  std::map<std::string, std::string> reports = Interleaved(3);
  reports["$/P/partial.txt"] = Report("$/P/partial.txt", {{1, "Ann", "1/20/05", "1:00p", "fix"}});
  Fixture one(reports, 1), eight(reports, 8);
  for (Fixture* f : {&one, &eight}) {
    f->settings.autoRetry = false;
    f->failingOnce = {"$/P/again.txt"};
    f->reports["$/P/again.txt"] = Report("$/P/again.txt", {{1, "Bob", "1/20/05", "1:00p", "x"}});
    f->partial = {"$/P/partial.txt"};
  }
  // The one job is asked: yes, yes, then no.
  one.platform.keys = {'y', 'y', 'n'};
  Outcome oneOutcome, eightOutcome;
  const std::string onePlan = one.Plan(&oneOutcome);
  const std::string eightPlan = eight.Plan(&eightOutcome);
  EXPECT_EQ(eightPlan, onePlan);
  EXPECT_EQ(oneOutcome, Outcome::kIncomplete);
  EXPECT_EQ(eightOutcome, Outcome::kIncomplete);
  EXPECT_NE(eightPlan.find("$/P/partial.txt@1"), std::string::npos);
  EXPECT_NE(eightPlan.find("$/P/again.txt@1"), std::string::npos);

  auto shown = [](int job, const char* name) {
    return "ss HISTORY -I- -O@" + kFolder + kSep + std::to_string(job) + kSep +
           "FileHist.txt \"$/P/" + name + "\" ";
  };
  const std::string retry = "Will auto-retry in 10 seconds...\n";
  const std::string out = eight.platform.output;
  const std::string again =
      "Handling $/P/again.txt\nhistory of $/P/again.txt\nCommand failed: " + shown(0, "again.txt") +
      "\n" + retry + "history of $/P/again.txt\nHandling ";
  EXPECT_NE(out.find(again), std::string::npos) << out;
  const std::string partial =
      "Handling $/P/partial.txt\nhistory of $/P/partial.txt\nCommand failed: " +
      shown(4, "partial.txt") + "\n" + retry +
      "history of $/P/partial.txt\nCommand failed: " + shown(4, "partial.txt") + "\nDates read as ";
  EXPECT_NE(out.find(partial), std::string::npos) << out;
  EXPECT_EQ(eight.run.counters.commandsRun, one.run.counters.commandsRun);
  size_t pauses = 0;
  for (const std::string& event : eight.platform.events) {
    EXPECT_NE(event, "key");
    if (event == "sleep 10000") ++pauses;
  }
  EXPECT_EQ(pauses, 2u);
  EXPECT_EQ(eight.LeftInFolder(), std::vector<std::string>());
}

// A report that fails every time and writes nothing leaves the history
// unread, in one line, as with one job; the others are planned.
TEST(Histories, AReportThatCannotBeReadIsNamedAndTheRestPlanned) {
  std::map<std::string, std::string> reports = Interleaved(4);
  Fixture eight(reports, 8);
  eight.run.projectFiles.insert("$/P/gone.txt");
  Outcome outcome;
  const std::string plan = eight.Plan(&outcome);
  EXPECT_EQ(outcome, Outcome::kIncomplete);
  EXPECT_EQ(plan.find("gone.txt"), std::string::npos);
  Fixture one(reports, 1);
  one.run.projectFiles.insert("$/P/gone.txt");
  Outcome oneOutcome;
  EXPECT_EQ(plan, one.Plan(&oneOutcome));
  EXPECT_NE(eight.platform.output.find("Failed to open " + kHistory +
                                       " for reading\nNo version found in the history of "
                                       "$/P/gone.txt\n"),
            std::string::npos)
      << eight.platform.output;
}

// Dates of a shape no order of month, day and year reads would date every
// revision 1970: the planning stops before anything is written.
TEST(Histories, DatesNoOrderReadsStopThePlan) {
  std::map<std::string, std::string> reports;
  reports["$/P/a.txt"] = Report("$/P/a.txt", {{1, "Ann", "2005-01-02", "3:04p", "one"},
                                              {2, "Ann", "2005-01-03", "3:04p", "two"}});
  Fixture f(reports, 1);
  Outcome outcome;
  f.Plan(&outcome);
  EXPECT_EQ(outcome, Outcome::kFailed);
  EXPECT_NE(f.platform.output.find("No date of the reports can be read in any order of month, "
                                   "day and year (the first: 2005-01-02); nothing was written\n"),
            std::string::npos)
      << f.platform.output;
}

}  // namespace
}  // namespace tessark
