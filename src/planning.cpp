#include "planning.h"

#include <cstdio>
#include <utility>

#include "command_runner.h"
#include "dates.h"

namespace tessark {

namespace {

// The order of the date fields: DATEFORMAT, or the one every readable date
// of the project fits. Prints the line that says which; false (after a line
// naming the date) when none fits.
bool ChooseDateOrder(Run& run, const std::vector<FileVersions>& files, DateOrder* order) {
  const DateOrderGuess guess = ProjectDateOrder(run, files);
  if (!guess.fits) {
    Print(run.platform,
          "No order of month, day and year fits every date (the first that does not fit: %s); "
          "set DATEFORMAT to mdy, dmy or ymd (nothing was written)\n",
          guess.unfit.c_str());
    return false;
  }
  *order = guess.order;
  Print(run.platform, "%s\n", DateOrderLine(*order, guess.sample, guess.ambiguous).c_str());
  return true;
}

// The check-in time of each version of one file, in UTC. A version whose
// user line or date cannot be read takes the time of the version before
// it (version 1: of the one after), and a version dated before the one
// before it takes that one's time: a file's versions never go back.
void DateVersions(Run& run, const FileVersions& file, DateOrder order,
                  std::vector<DatedVersion>* dated) {
  const std::vector<HistoryVersion>& versions = file.history.versions;
  std::vector<int64_t> times(versions.size());
  std::vector<bool> known(versions.size(), false);
  for (size_t i = 0; i < versions.size(); ++i) {
    CivilTime t;
    known[i] = ReadCheckIn(versions[i], order, &t) &&
               run.platform.LocalTimeToUtc(t.year, t.month, t.day, t.hour, t.minute, &times[i]);
  }
  size_t firstKnown = 0;
  while (firstKnown < versions.size() && !known[firstKnown]) ++firstKnown;
  for (size_t i = 0; i < versions.size(); ++i) {
    const HistoryVersion& v = versions[i];
    DatedVersion d{*file.projectPath, v.number, v.hasUserLine ? v.user : std::string(), v.comment,
                   0};
    if (!known[i]) {
      Print(run.platform,
            "Version %d of %s has no readable user, date and time; it takes the time of the "
            "version %s it and the author SVNUSER\n",
            v.number, file.projectPath->c_str(), i == 0 ? "after" : "before");
      d.user.clear();
    }
    if (known[i]) {
      d.time = times[i];
    } else if (i > 0) {
      d.time = dated->back().time;
    } else if (firstKnown < versions.size()) {
      d.time = times[firstKnown];
    }
    if (i > 0 && d.time < dated->back().time) d.time = dated->back().time;
    dated->push_back(std::move(d));
  }
}

}  // namespace

Outcome ReadFileHistory(Run& run, const std::string& projectPath, FileHistory* history) {
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  const std::string historyPath = s.workDir + kFileHistName;
  Outcome outcome = Outcome::kDone;
  // Deleted first, so that a history command that writes nothing never
  // leaves the previous file's history to be read.
  platform.RemoveFile(historyPath);
  // The report is read whatever the command's status; a failure still
  // counts, since versions may be missing from it.
  if (!RunCommand(run, s.ssExe + " HISTORY -I- " + ReportSwitch(historyPath) + " \"" + projectPath +
                           "\" " + s.vssLogin)) {
    outcome = Outcome::kIncomplete;
  }
  *history = ParseHistory(ReadTextFile(run, historyPath), run.isLead);
  if (history->damaged) {
    Print(platform, "The history of %s holds a NUL byte; the file is skipped\n",
          projectPath.c_str());
    history->versions.clear();
    return Outcome::kIncomplete;
  }
  if (history->missingCount > 0) {
    Print(platform, "History of %s lacks versions %s\n", projectPath.c_str(),
          MissingText(*history).c_str());
    outcome = Outcome::kIncomplete;
  }
  // Every file the client lists has at least one version; none would
  // otherwise pass without a word.
  if (history->versions.empty()) {
    Print(platform, "No version found in the history of %s\n", projectPath.c_str());
    outcome = Outcome::kIncomplete;
  }
  return outcome;
}

Outcome ReadHistories(Run& run, std::vector<FileVersions>* files) {
  Print(run.platform, "##### Reading histories\n");
  Outcome outcome = Outcome::kDone;
  files->reserve(run.projectFiles.size());
  for (const std::string& projectPath : run.projectFiles) {
    ++run.counters.filesMigrated;
    Print(run.platform, "Handling %s\n", projectPath.c_str());
    files->push_back({&projectPath, FileHistory()});
    outcome = Worse(outcome, ReadFileHistory(run, projectPath, &files->back().history));
  }
  return outcome;
}

DateOrderGuess ProjectDateOrder(Run& run, const std::vector<FileVersions>& files) {
  std::vector<std::string_view> dates;
  for (const FileVersions& file : files) {
    for (const HistoryVersion& version : file.history.versions) {
      if (version.hasUserLine) dates.push_back(version.date);
    }
  }
  CivilTime today;
  // A day's slack: the run's own date is known in UTC only.
  CivilFromSeconds(run.platform.CurrentTime() + 86400, &today);
  DateOrderGuess guess = GuessDateOrder(dates, today);
  if (run.settings.hasDateOrder) {
    guess.fits = true;
    guess.order = run.settings.dateOrder;
    guess.ambiguous = false;
  }
  return guess;
}

bool ReadCheckIn(const HistoryVersion& version, DateOrder order, CivilTime* time) {
  return version.hasUserLine && ReadDate(version.date, order, time) && ReadTime(version.time, time);
}

Outcome PlanTimeOrder(Run& run, std::vector<PlanStep>* plan, int64_t* firstTime) {
  std::vector<FileVersions> files;
  const Outcome read = ReadHistories(run, &files);
  return Worse(read, PlanFromHistories(run, std::move(files), plan, firstTime));
}

Outcome PlanFromHistories(Run& run, std::vector<FileVersions> files, std::vector<PlanStep>* plan,
                          int64_t* firstTime) {
  DateOrder order;
  if (!ChooseDateOrder(run, files, &order)) return Outcome::kFailed;
  std::vector<DatedVersion> dated;
  for (const FileVersions& file : files) DateVersions(run, file, order, &dated);
  files.clear();

  // The skeleton is dated with the first check-in (now, for a project
  // without versions).
  *firstTime = run.platform.CurrentTime();
  for (size_t i = 0; i < dated.size(); ++i) {
    if (i == 0 || dated[i].time < *firstTime) *firstTime = dated[i].time;
  }
  const int versionCount = static_cast<int>(dated.size());
  *plan = PlanChangesets(std::move(dated), run.settings.changesetWindow, run.isLead);
  for (PlanStep& step : *plan) {
    step.author =
        step.user.empty() ? run.settings.svnUser : MapAuthor(run.settings.authors, step.user);
  }
  Print(run.platform, "%d versions in %d changesets\n", versionCount,
        static_cast<int>(plan->size()));
  return Outcome::kDone;
}

}  // namespace tessark
