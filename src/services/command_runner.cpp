#include "services/command_runner.h"

#include "base/command_line.h"

namespace tessark {

namespace {

void ReplaceAll(std::string& text, const std::string& what, const std::string& with,
                LeadByteTest isLead) {
  if (what.empty()) return;
  size_t from = 0;
  for (;;) {
    size_t at = FindText(std::string_view(text).substr(from), what, isLead);
    if (at == std::string::npos) return;
    text.replace(from + at, what.size(), with);
    from += at + with.size();
  }
}

}  // namespace

bool RunCommand(Run& run, const std::string& commandLine, bool isRetry) {
  return RunCommand(run, commandLine, ChildStreams(), isRetry);
}

bool RunCommand(Run& run, const std::string& commandLine, const ChildStreams& streams,
                bool isRetry) {
  // Each pass is one attempt; the loop replaces the retry's recursion.
  for (;;) {
    switch (RunAttempt(run, commandLine, streams)) {
      case Attempt::kPassed:
        return true;
      case Attempt::kNotStarted:
        return false;
      case Attempt::kFailed:
        if (!RetryWanted(run, commandLine, &isRetry)) return false;
    }
  }
}

Attempt RunAttempt(Run& run, const std::string& commandLine, const ChildStreams& streams) {
  Platform& platform = run.platform;
  ++run.counters.commandsRun;
  const std::string shown = MaskPasswords(run, commandLine);
  if (run.settings.debugOutput) Print(platform, "Running [%s]\n", shown.c_str());

  ChildOutcome child = platform.RunChild(commandLine, streams, kCommandTimeoutMs);
  if (!child.started) {
    Print(platform, "Failed to start %s.  LastError=%d\n", shown.c_str(), child.startError);
    return Attempt::kNotStarted;
  }
  if (!child.ended) {
    Print(platform, "Error waiting for %s to launch and finish--will continue anyway\n",
          shown.c_str());
  }
  return child.exitCode == 0 ? Attempt::kPassed : Attempt::kFailed;
}

bool RetryWanted(Run& run, const std::string& commandLine, bool* isRetry) {
  Platform& platform = run.platform;
  Print(platform, "Command failed: %s\n", MaskPasswords(run, commandLine).c_str());
  if (run.settings.autoRetry && !*isRetry) {
    Print(platform, "Will auto-retry in 10 seconds...\n");
    platform.Sleep(kAutoRetryPauseMs);
    *isRetry = true;
    return true;
  }
  Print(platform, "Press Y to try again, or N to fail\n");
  int key = platform.ReadKey();
  if (key != 'Y' && key != 'y') return false;
  *isRetry = true;
  return true;
}

std::string MaskPasswords(const Run& run, const std::string& text) {
  const Settings& settings = run.settings;
  std::string masked = text;
  if (!settings.svnPasswordOption.empty()) {
    ReplaceAll(masked, settings.svnPasswordOption, "--password ********", run.isLead);
  }
  const std::string& login = settings.vssLogin;
  size_t comma = FindChar(login, ',', run.isLead);
  if (comma != std::string::npos) {
    std::string hidden = login.substr(0, comma + 1) + "********";
    if (login.size() > 2 && login[2] == '"') hidden += '"';
    ReplaceAll(masked, login, hidden, run.isLead);
  }
  return masked;
}

void CleanWorkArea(Run& run) {
  Print(run.platform, "Cleaning %s\n", run.settings.migrateDir.c_str());
  if (!run.platform.RemoveTree(run.settings.migrateDir)) {
    Print(run.platform, "Could Not Find %s\n", run.settings.migrateDir.c_str());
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
  return std::string();
}

std::string ReportSwitch(const std::string& path) {
  return QuoteArgument("-O@" + path);
}

}  // namespace tessark
