#include "services/command_runner.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/command_line.h"
#include "base/report_text.h"

namespace tessark {

namespace {

/// The most of the client's line that is shown: its error lines are short,
/// and a longer line (a path run wild) need not fill the screen.
constexpr size_t kClientLineMaxBytes = 200;
constexpr std::string_view kMask = "********";

bool RunsTheClient(const Run& run, const Command& command) {
  const std::string& client = run.settings.ssExe.text;
  return !client.empty() && !command.args.empty() && command.args.front().text == client;
}

// Where the client wrote its report and its errors: its -O@ file, else its
// standard output when that went into a file.
std::string ClientOutputPath(const Command& command, const ChildStreams& streams) {
  for (const CommandArg& arg : command.args) {
    const std::vector<std::string> received = SplitCommandLine(arg.text);
    if (received.size() == 1 && received[0].compare(0, 3, "-O@") == 0) {
      return received[0].substr(3);
    }
  }
  return streams.outputPath;
}

bool IsLoginSwitch(std::string_view text, size_t at) {
  return text.size() > at + 1 && text[at] == '-' && (text[at + 1] == 'Y' || text[at + 1] == 'y');
}

// The passwords the client was given: after the comma of a masked
// -Yuser,password as the client receives it, and the one in its environment.
std::vector<std::string> ClientPasswords(const Run& run, const Command& command) {
  std::vector<std::string> passwords;
  for (const CommandArg& arg : command.args) {
    if (arg.text == arg.shown) continue;
    for (const std::string& received : SplitCommandLine(arg.text)) {
      const size_t comma = received.find(',');
      if (IsLoginSwitch(received, 0) && comma != std::string::npos && comma + 1 < received.size()) {
        passwords.push_back(received.substr(comma + 1));
      }
    }
  }
  if (!run.settings.ssPassword.empty()) passwords.push_back(run.settings.ssPassword);
  return passwords;
}

// The client's text could echo its command line: every password it was
// given is masked wherever it stands, and so is whatever follows the comma
// of a -Yuser,password in any other form, up to the end of its argument.
std::string MaskPasswords(std::string line, const std::vector<std::string>& passwords) {
  for (const std::string& password : passwords) {
    for (size_t at = line.find(password); at != std::string::npos;
         at = line.find(password, at + kMask.size())) {
      line.replace(at, password.size(), kMask);
    }
  }
  for (size_t at = 0; at < line.size(); ++at) {
    if (!IsLoginSwitch(line, at) || (at > 0 && line[at - 1] != ' ' && line[at - 1] != '"')) {
      continue;
    }
    const bool quoteAfter = line.compare(at + 2, 1, "\"") == 0;
    const bool quoted = quoteAfter || (at > 0 && line[at - 1] == '"');
    const size_t from = at + (quoteAfter ? 3 : 2);
    const size_t end = std::min(line.find_first_of(quoted ? "\"" : " \"", from), line.size());
    const size_t comma = line.find(',', from);
    if (comma == std::string::npos || comma + 1 >= end ||
        line.compare(comma + 1, end - comma - 1, kMask) == 0) {
      continue;
    }
    line.replace(comma + 1, end - comma - 1, kMask);
    at = comma + kMask.size();
  }
  return line;
}

// At most kClientLineMaxBytes, cut at the start of a character (of a
// double-byte code page, or of UTF-8).
std::string Capped(const std::string& line, LeadByteTest isLead) {
  if (line.size() <= kClientLineMaxBytes) return line;
  size_t cut = 0;
  while (cut + CharWidthAt(line, cut, isLead) <= kClientLineMaxBytes) {
    cut += CharWidthAt(line, cut, isLead);
  }
  while (isLead == NoLeadBytes && cut > 0 &&
         (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return line.substr(0, cut) + "...";
}

// The client ends what it writes on a failure with its error line: after
// the part of a report it got to, and in its -O@ file, which it appends to,
// after what the attempts before wrote. So its own reason is the last line
// that holds more than blanks; nothing when it wrote none.
void PrintClientReason(Run& run, const Command& command, const ChildStreams& streams) {
  const std::string path = ClientOutputPath(command, streams);
  std::string text;
  if (path.empty() || run.platform.ReadWholeFile(path, &text) != ReadStatus::kOk) return;
  LineSplitter lines(UpToNul(text), run.isLead);
  std::string_view line, last;
  while (lines.Next(&line)) {
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      last = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
    }
  }
  if (last.empty()) return;
  std::string reason(last);
  for (char& c : reason) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';  // one line on the console
  }
  reason = Capped(MaskPasswords(reason, ClientPasswords(run, command)), run.isLead);
  Print(run.platform, "The client said: %s\n", reason.c_str());
}

Attempt AttemptWithStatus(Run& run, const Command& command, const ChildStreams& streams,
                          uint32_t* exitCode) {
  Platform& platform = run.platform;
  const std::string shown = command.Shown();
  CountAttempt(run, shown);

  // A password kept off the line reaches the child through a pipe.
  ChildStreams childStreams = streams;
  if (!childStreams.inputBytes) childStreams.inputBytes = command.Input();
  // Children start in WORKDIR unless the request names their folder; the
  // process's own current directory is never changed.
  if (childStreams.directory.empty()) childStreams.directory = run.settings.workDir;
  ChildOutcome child = platform.RunChild(command.Text(), childStreams, kCommandTimeoutMs);
  if (!child.started) {
    Print(platform, "Failed to start %s.  LastError=%d\n", shown.c_str(), child.startError);
    return Attempt::kNotStarted;
  }
  if (!child.ended) {
    Print(platform, "Error waiting for %s to launch and finish--will continue anyway\n",
          shown.c_str());
  }
  *exitCode = child.exitCode;
  return child.exitCode == 0 ? Attempt::kPassed : Attempt::kFailed;
}

}  // namespace

bool RunCommand(Run& run, const Command& command, bool isRetry) {
  return RunCommand(run, command, ChildStreams(), isRetry);
}

bool RunCommand(Run& run, const Command& command, const ChildStreams& streams, bool isRetry) {
  // Each pass is one attempt; the loop replaces the retry's recursion.
  for (;;) {
    uint32_t exitCode = 0;
    switch (AttemptWithStatus(run, command, streams, &exitCode)) {
      case Attempt::kPassed:
        return true;
      case Attempt::kNotStarted:
        return false;
      case Attempt::kFailed:
        if (RetryWanted(run, command, &isRetry)) break;
        // Status 1 is the client's mild failure (DIR found no items): its
        // report is whole, and the caller reads it.
        if (exitCode != 1 && RunsTheClient(run, command)) {
          PrintClientReason(run, command, streams);
        }
        return false;
    }
  }
}

void CountAttempt(Run& run, const std::string& shown) {
  ++run.counters.commandsRun;
  if (run.settings.debugOutput) Print(run.platform, "Running [%s]\n", shown.c_str());
}

Attempt RunAttempt(Run& run, const Command& command, const ChildStreams& streams) {
  uint32_t exitCode = 0;
  return AttemptWithStatus(run, command, streams, &exitCode);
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
