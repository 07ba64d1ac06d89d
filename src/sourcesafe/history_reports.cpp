/*
 * Runs the client's HISTORY command for the listed files and then for the listed projects, and
 * turns the reports into histories. Both passes work alike: a report reaches one fixed work file,
 * either straight from the command or moved there by a Fetcher that ran it ahead, and is parsed
 * and judged before the next is taken. A Fetcher hands reports out by position, so its jobs must
 * be built in the order the reading loop walks. A bad report gets a printed line and a
 * run.notMigrated entry and lowers the outcome, but the loop goes on. The label blocks of all
 * files go into one shared table.
 */
#include "sourcesafe/history_reports.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

#include "services/command_runner.h"
#include "sourcesafe/fetcher.h"

namespace tessark {

namespace {

Command HistoryCommand(const Settings& s, const std::string& reportPath,
                       const std::string& projectPath) {
  return Command{s.ssExe,   "HISTORY", "-I-", ReportSwitch(reportPath), Quoted(projectPath),
                 s.vssLogin};
}

// The history reports of every file of the listing, each into a folder of
// its own below `folder`.
std::vector<FetchJob> HistoryJobs(const Run& run, const std::string& folder) {
  std::vector<FetchJob> jobs;
  jobs.reserve(run.projectFiles.size());
  // Jobs follow the order of projectFiles, which ReadHistories walks as well: Take is given no
  // project path, so another order would credit reports to the wrong files.
  for (const std::string& projectPath : run.projectFiles) {
    FetchJob job;
    job.directory = run.settings.workDir;
    // The size before the push numbers the folder, so the first job writes into folder 0 and no
    // two jobs share a report file.
    job.folder = folder + kPathSeparator + std::to_string(jobs.size());
    job.file = job.folder + kFileHistName;
    job.get = HistoryCommand(run.settings, job.file, projectPath);
    job.report = true;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

}  // namespace

// Orders places by the labels they stand for, not by their numbers. The entry number and the
// version take no part, so blocks that differ just in these count as equal.
bool LabelBlocks::Less::operator()(uint32_t a, uint32_t b) const {
  const HistoryLabel& x = (*blocks)[a];
  const HistoryLabel& y = (*blocks)[b];
  return std::tie(x.name, x.user, x.date, x.time, x.comment) <
         std::tie(y.name, y.user, y.date, y.time, y.comment);
}

uint32_t LabelBlocks::Keep(HistoryLabel block) {
  block.version = 0;
  // The block has to be in the vector before the insert, because the set compares places by
  // looking them up in blocks_. With two blocks kept, one equal to the first goes in at place 2,
  // the insert finds place 0, the copy is popped and 0 is returned. Places given out earlier stay
  // valid, as nothing else is removed.
  blocks_.push_back(std::move(block));
  const uint32_t added = static_cast<uint32_t>(blocks_.size() - 1);
  const auto [place, isNew] = places_.insert(added);
  if (!isNew) blocks_.pop_back();
  return *place;
}

ListedHistory ListHistory(const std::string* projectPath, FileHistory history,
                          const std::shared_ptr<LabelBlocks>& table) {
  // The path is kept as a pointer, so the string must outlive the result and stay where it is.
  ListedHistory listed{projectPath, {}, {}, table};
  std::vector<HistoryLabel>& labels = history.labels;
  size_t own = 0;
  for (HistoryLabel& label : labels) {
    if (label.number != 0) {
      // Own labels close up towards the front in their old order. Until the first block is met
      // both sides are the same element, and moving a label onto itself could lose its strings.
      if (&labels[own] != &label) labels[own] = std::move(label);
      ++own;
      continue;
    }
    // Read before the move, since Keep takes the label over and stores it with version 0; the run
    // is what remembers the version.
    const int32_t version = label.version;
    const uint32_t place = table->Keep(std::move(label));
    BlockRun* last = listed.blocks.empty() ? nullptr : &listed.blocks.back();
    // A run grows while the version is the same, no own label came between and the table places
    // are consecutive. Three new blocks marking version 3 that land at places 4, 5 and 6 become
    // one run with first 4 and count 3; a block found at an older place usually starts a new run.
    if (last != nullptr && last->version == version && last->ownBefore == own &&
        last->first + last->count == place) {
      ++last->count;
    } else {
      listed.blocks.push_back({place, 1, version, static_cast<uint32_t>(own)});
    }
  }
  // Cuts off the tail, which holds labels already moved away.
  labels.resize(own);
  labels.shrink_to_fit();
  listed.blocks.shrink_to_fit();
  listed.history = std::move(history);
  return listed;
}

Outcome ReadFileHistory(Run& run, const std::string& projectPath, FileHistory* history,
                        Fetcher* ahead) {
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  const std::string historyPath = s.workDir + kFileHistName;
  Outcome outcome = Outcome::kDone;
  // Deleted first, so that a history command that writes nothing never
  // leaves the previous file's history to be read.
  platform.RemoveFile(historyPath);
  // The report is read whatever the command's status; a failure still
  // counts, since versions may be missing from it.
  Command command;
  // With `ahead`, projectPath serves the messages alone: the report is whichever comes next, so
  // calls must follow the order of the jobs.
  const bool ran = ahead != nullptr ? ahead->Take(run, historyPath, &command)
                                    : RunCommand(run, HistoryCommand(s, historyPath, projectPath));
  if (!ran) outcome = Outcome::kIncomplete;
  *history = ParseHistory(ReadTextFile(run, historyPath), run.isLead);
  if (history->damaged) {
    Print(platform, "The history of %s holds a NUL byte; the file is skipped\n",
          projectPath.c_str());
    run.notMigrated.Add("history holds a NUL byte, the file was skipped", projectPath);
    // Leaving here keeps the emptied versions from being reported a second time below as a history
    // without versions.
    history->versions.clear();
    return Outcome::kIncomplete;
  }
  // What could be read is kept. A report cut inside its sole entry, number 5, lacks versions 1-5
  // and then also gets the line about no version.
  if (history->missingCount > 0) {
    Print(platform, "History of %s lacks versions %s\n", projectPath.c_str(),
          MissingText(*history).c_str());
    run.notMigrated.Add("history cut short", projectPath + " versions " + MissingText(*history));
    outcome = Outcome::kIncomplete;
  }
  // Every file the client lists has at least one version; none would
  // otherwise pass without a word.
  if (history->versions.empty()) {
    Print(platform, "No version found in the history of %s\n", projectPath.c_str());
    run.notMigrated.Add("no version in its history", projectPath);
    outcome = Outcome::kIncomplete;
  }
  return outcome;
}

Outcome ReadHistories(Run& run, std::vector<ListedHistory>* files) {
  Print(run.platform, "##### Reading histories\n");
  Outcome outcome = Outcome::kDone;
  files->reserve(run.projectFiles.size());
  const auto blocks = std::make_shared<LabelBlocks>();
  std::unique_ptr<Fetcher> ahead;
  if (run.settings.fetchJobs > 1 && !run.projectFiles.empty()) {
    const std::string folder = run.platform.JoinPath(run.settings.workDir, kFetchFolderName);
    ahead = std::make_unique<Fetcher>(run.platform, HistoryJobs(run, folder), folder,
                                      static_cast<size_t>(run.settings.fetchJobs));
    // Without its thread the Fetcher is dropped, and the null pointer makes ReadFileHistory run
    // each command itself.
    if (!ahead->Started()) ahead.reset();
  }
  run.progress.Begin("histories", static_cast<int64_t>(run.projectFiles.size()));
  for (const std::string& projectPath : run.projectFiles) {
    ++run.counters.filesMigrated;
    run.progress.current = projectPath;
    Print(run.platform, "Handling %s\n", projectPath.c_str());
    FileHistory history;
    outcome = Worse(outcome, ReadFileHistory(run, projectPath, &history, ahead.get()));
    // Added even after a failed read, so `files` gains one element per listed file, in the same
    // order. The pointer goes into run.projectFiles, which must not change while the results are
    // in use.
    files->push_back(ListHistory(&projectPath, std::move(history), blocks));
    ++run.progress.done;
  }
  // The histories are read: their count stands still from here on.
  run.progress.End();
  // Stopping removes the fetch folder, which ReadProjectHistories uses under the same name.
  if (ahead) ahead->Stop(run);
  return outcome;
}

Outcome ReadProjectHistories(Run& run, std::vector<ProjectReport>* reports) {
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  Print(platform, "##### Reading project histories\n");
  const std::string reportPath = platform.JoinPath(s.workDir, "ProjHist.txt");
  // A project is listed as its parent's subproject and as its own block.
  std::vector<std::string> projects;
  // Works on a copy, from which trailing slashes are cut: "$/P/src/" becomes "$/P/src", while the
  // root "$/" keeps its slash because it is two characters long.
  for (std::string dir : run.projectDirs) {
    while (dir.size() > 2 && dir.back() == '/') dir.pop_back();
    // Skips a repeat of the path just added; repeats further apart go with the sort and unique
    // below.
    if (projects.empty() || projects.back() != dir) projects.push_back(dir);
  }
  std::sort(projects.begin(), projects.end());
  projects.erase(std::unique(projects.begin(), projects.end()), projects.end());
  auto command = [&](const std::string& path, const std::string& project) {
    return Command{s.ssExe, "HISTORY", Quoted(project), "-I-", ReportSwitch(path), s.vssLogin};
  };
  // With FETCHJOBS above 1 the reports run ahead, as the files' do, and are
  // judged in the same order.
  std::unique_ptr<Fetcher> ahead;
  if (s.fetchJobs > 1 && !projects.empty()) {
    const std::string folder = platform.JoinPath(s.workDir, kFetchFolderName);
    std::vector<FetchJob> jobs;
    // Built from the sorted list without duplicates, so that the jobs match the loop below one for
    // one.
    for (const std::string& project : projects) {
      FetchJob job;
      job.directory = s.workDir;
      job.folder = folder + kPathSeparator + std::to_string(jobs.size());
      job.file = job.folder + kPathSeparator + "ProjHist.txt";
      job.get = command(job.file, project);
      job.report = true;
      jobs.push_back(std::move(job));
    }
    ahead = std::make_unique<Fetcher>(platform, std::move(jobs), folder,
                                      static_cast<size_t>(s.fetchJobs));
    if (!ahead->Started()) ahead.reset();
  }
  Outcome outcome = Outcome::kDone;
  for (const std::string& project : projects) {
    // Removed first, so that a command that writes nothing leaves no report of the previous
    // project to be read as this one's.
    platform.RemoveFile(reportPath);
    Command taken;
    // Taken before any check can skip the project: a project passed over without its Take would
    // shift the later reports by one.
    const bool ran = ahead != nullptr ? ahead->Take(run, reportPath, &taken)
                                      : RunCommand(run, command(reportPath, project));
    const std::string text = ReadTextFile(run, reportPath);
    ProjectHistory history = ParseProjectHistory(text, run.isLead);
    // Checked before the command's status, so a damaged report whose command also failed gets one
    // line, not two.
    if (history.damaged) {
      Print(platform, "The history of %s holds a NUL byte; its project events are left out\n",
            project.c_str());
      run.notMigrated.Add("project history holds a NUL byte, its events were left out", project);
      outcome = Outcome::kIncomplete;
      continue;
    }
    // Stricter than for a file: after a failed command the events are dropped even if part of the
    // report was parsed.
    if (!ran) {
      Print(platform, "The history of %s cannot be read; its project events are left out\n",
            project.c_str());
      run.notMigrated.Add("project history cannot be read, its events were left out", project);
      outcome = Outcome::kIncomplete;
      continue;
    }
    // The client writes at least the report's opening: nothing at all is
    // a report that failed, whatever the command's status.
    if (text.empty()) {
      Print(platform, "The history of %s is empty; its project events are left out\n",
            project.c_str());
      run.notMigrated.Add("project history is empty, its events were left out", project);
      outcome = Outcome::kIncomplete;
      continue;
    }
    // As for a file's report: a report cut short has lost its older
    // entries, and every project's own history begins with its creation.
    if (history.missingCount > 0 || history.events.empty()) {
      // Without events there may be no numbers to list, so the line then reads "lacks entries of
      // its own".
      const std::string lost = history.events.empty()
                                   ? "of its own"
                                   : MissingText(history.missing, history.missingCount);
      Print(platform, "History of %s lacks entries %s\n", project.c_str(), lost.c_str());
      run.notMigrated.Add("project history cut short", project + " entries " + lost);
      outcome = Outcome::kIncomplete;
    }
    // A shortened history is still added, but the projects skipped above are not, so `reports` can
    // be shorter than the project list and is to be matched by path, not by position.
    reports->push_back({project, std::move(history)});
  }
  if (ahead) ahead->Stop(run);
  return outcome;
}

}  // namespace tessark
