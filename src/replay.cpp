#include "replay.h"

#include <string>

#include "command_line.h"
#include "command_runner.h"
#include "history.h"
#include "multibyte.h"

namespace tessark {

namespace {

// Where one file lives in the working copy.
struct WorkingFile {
  std::string directory;  ///< the mirror path up to its last separator
  std::string name;       ///< the mirror path after it
};

WorkingFile LocateWorkingFile(const Run& run, const std::string& projectPath) {
  // The "$" goes; the "/" after it becomes the separator after migrateDir.
  std::string mirror = run.settings.migrateDir + projectPath.substr(projectPath.empty() ? 0 : 1);
  ReplaceChar(mirror, '/', kPathSeparator, run.isLead);
  size_t last = FindLastChar(mirror, kPathSeparator, run.isLead);
  if (last == std::string::npos) return {std::string(), mirror};
  return {mirror.substr(0, last), mirror.substr(last + 1)};
}

std::string CommitMessage(const std::string& comment, int32_t version) {
  return comment + " (vss " + std::to_string(version) + ")";
}

}  // namespace

void MigrateFiles(Run& run) {
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  const std::string historyPath = s.workDir + kFileHistName;
  const std::string resultPath = s.workDir + kGetResultName;

  for (const std::string& projectPath : run.projectFiles) {
    ++run.counters.filesMigrated;
    Print(platform, "Handling %s\n", projectPath.c_str());

    // Deleted first, so that a history command that writes nothing never
    // leaves the previous file's history to be read.
    platform.RemoveFile(historyPath);
    // The report is read whatever the command's status; a failure still
    // marks the run, since versions may be missing from it.
    if (!RunCommand(run, s.ssExe + " HISTORY -I- " + ReportSwitch(historyPath) + " \"" +
                             projectPath + "\" " + s.vssLogin)) {
      run.failed = true;
    }
    const FileHistory history = ParseHistory(ReadTextFile(run, historyPath), run.isLead);
    if (history.damaged) {
      Print(platform, "The history of %s holds a NUL byte; the file is skipped\n",
            projectPath.c_str());
      run.failed = true;
      continue;
    }
    if (history.missingCount > 0) {
      Print(platform, "History of %s lacks versions %s\n", projectPath.c_str(),
            MissingText(history).c_str());
      run.failed = true;
    }
    // Every file the client lists has at least one version; none would
    // otherwise pass without a word.
    if (history.versions.empty()) {
      Print(platform, "No version found in the history of %s\n", projectPath.c_str());
      run.failed = true;
    }

    const WorkingFile file = LocateWorkingFile(run, projectPath);
    // The file is scheduled for addition with its first version that was
    // fetched, so one failed get cannot leave every later commit naming an
    // unversioned file.
    bool added = false;
    for (const HistoryVersion& entry : history.versions) {
      const int32_t version = entry.number;
      ++run.counters.revisionsMigrated;
      const std::string get = s.ssExe + " GET -GTM -W -I-Y -GL" + QuoteAlways(file.directory) +
                              " -V" + std::to_string(version) + " " + s.vssLogin + " \"" +
                              projectPath + "\"";
      platform.RemoveFile(resultPath);
      if (!RunCommand(run, get)) {
        Print(platform, "Failed to run %s\n", MaskPasswords(run, get).c_str());
        run.failed = true;
        continue;
      }

      platform.ChangeDirectory(file.directory);
      if (!added) {
        platform.RemoveFile(resultPath);
        if (!RunCommand(run, s.svnExe + " add " + kSvnAddOptions + " \"" + file.name + "\"")) {
          Print(platform, "Failed to add file: %s\n", projectPath.c_str());
          run.failed = true;
          return;
        }
        added = true;
      }

      const std::string commit = s.svnExe + " commit --quiet --non-interactive --non-recursive " +
                                 s.svnUserOption + " " + s.svnPasswordOption + " --message \"" +
                                 EscapeQuotes(CommitMessage(entry.comment, version)) + "\" \"" +
                                 file.name + "\"";
      platform.RemoveFile(resultPath);
      if (!RunCommand(run, commit)) {
        Print(platform, "Failed to commit file: %s\n", projectPath.c_str());
        run.failed = true;
        return;
      }
      platform.ChangeDirectory(s.workDir);
    }
    // Only the local copy goes; the file stays versioned in Subversion.
    platform.RemoveFile(s.migrateDir + projectPath.substr(projectPath.empty() ? 0 : 1));
  }
}

}  // namespace tessark
