/*
 * Runs external commands and handles the work files around them. RunCommand loops over RunAttempt,
 * which counts, echoes and starts the child once, and RetryWanted decides after a failure whether
 * the loop goes round again. RunForOutput builds on the same two paths, sending the child's output
 * through a work file that ReadTextFile loads.
 */
#include "services/command_runner.h"

#include "base/command_line.h"

namespace tessark {

bool RunCommand(Run& run, const Command& command, bool isRetry) {
  return RunCommand(run, command, ChildStreams(), isRetry);
}

bool RunCommand(Run& run, const Command& command, const ChildStreams& streams, bool isRetry) {
  // Each pass is one attempt; the loop replaces the retry's recursion.
  for (;;) {
    switch (RunAttempt(run, command, streams)) {
      case Attempt::kPassed:
        return true;
      case Attempt::kNotStarted:
        return false;
      case Attempt::kFailed:
        // The flag is passed by address so that it outlives the pass: with autoRetry set, the
        // first failure pauses and repeats, and later ones ask the operator, without limit. A
        // caller that starts with isRetry true goes straight to the question.
        if (!RetryWanted(run, command, &isRetry)) return false;
    }
  }
}

void CountAttempt(Run& run, const std::string& shown) {
  ++run.counters.commandsRun;
  if (run.settings.debugOutput) Print(run.platform, "Running [%s]\n", shown.c_str());
}

Attempt RunAttempt(Run& run, const Command& command, const ChildStreams& streams) {
  Platform& platform = run.platform;
  const std::string shown = command.Shown();
  CountAttempt(run, shown);

  // A password kept off the line reaches the child through a pipe.
  ChildStreams childStreams = streams;
  // Input the caller has already set wins; the command's own input only fills the gap.
  if (!childStreams.inputBytes) childStreams.inputBytes = command.Input();
  ChildOutcome child = platform.RunChild(command.Text(), childStreams, kCommandTimeoutMs);
  if (!child.started) {
    Print(platform, "Failed to start %s.  LastError=%d\n", shown.c_str(), child.startError);
    return Attempt::kNotStarted;
  }
  // This only reports; the exit code below still decides the result.
  if (!child.ended) {
    Print(platform, "Error waiting for %s to launch and finish--will continue anyway\n",
          shown.c_str());
  }
  return child.exitCode == 0 ? Attempt::kPassed : Attempt::kFailed;
}

bool RetryWanted(Run& run, const Command& command, bool* isRetry) {
  Platform& platform = run.platform;
  Print(platform, "Command failed: %s\n", command.Shown().c_str());
  if (run.settings.autoRetry && !*isRetry) {
    Print(platform, "Will auto-retry in 10 seconds...\n");
    platform.Sleep(kAutoRetryPauseMs);
    *isRetry = true;
    return true;
  }
  Print(platform, "Press Y to try again, or N to fail\n");
  int key = platform.ReadKey();
  // Any key other than Y or y counts as a refusal.
  if (key != 'Y' && key != 'y') return false;
  *isRetry = true;
  return true;
}

bool RunForOutput(Run& run, const Command& command, std::string* output, Retry retry) {
  // The name begins with its own separator, so it is appended without JoinPath.
  const std::string path = run.settings.workDir + kCommandOutputName;
  run.platform.RemoveFile(path);
  ChildStreams streams;
  streams.outputPath = path;
  // A probe calls RunAttempt directly, so its failure neither pauses nor asks for a key.
  const bool ok = retry == Retry::kPolicy ? RunCommand(run, command, streams)
                                          : RunAttempt(run, command, streams) == Attempt::kPassed;
  if (ok) *output = ReadTextFile(run, path);
  run.platform.RemoveFile(path);
  // Every final line end goes, not just one: "a\r\n\n" becomes "a". After a failure *output keeps
  // what the caller had in it.
  while (ok && !output->empty() && (output->back() == '\n' || output->back() == '\r')) {
    output->pop_back();
  }
  return ok;
}

void CleanWorkArea(Run& run) {
  Print(run.platform, "Cleaning %s\n", run.settings.migrateDir.c_str());
  if (!run.platform.RemoveTree(run.settings.migrateDir)) {
    Print(run.platform, "Could Not Find %s\n", run.settings.migrateDir.c_str());
  }
  const Settings& s = run.settings;
  if (s.tree == TreeShape::kHistory) {
    run.platform.RemoveTree(run.platform.JoinPath(s.workDir, kCheckoutFolderName));
  }
  if (!s.tags.empty()) {
    run.platform.RemoveTree(run.platform.JoinPath(s.workDir, kTagCheckoutFolderName));
  }
}

std::string ReadTextFile(Run& run, const std::string& path) {
  std::string content;
  switch (run.platform.ReadWholeFile(path, &content)) {
    case ReadStatus::kOk:
      return content;
    case ReadStatus::kOpenFailed:
      Print(run.platform, "Failed to open %s for reading\n", path.c_str());
      break;
    case ReadStatus::kReadFailed:
      Print(run.platform, "Failed to read %s\n", path.c_str());
      break;
  }
  // Whatever a failed read left in content is dropped, so callers never see part of a file.
  return std::string();
}

CommandArg ReportSwitch(const std::string& path) {
  return AsNeeded("-O@" + path);
}

}  // namespace tessark
