// Starting external command lines with the retry policy, the printable
// (masked) form of a command line, and the work area on disk.
#pragma once

#include <string>

#include "base/command_line.h"
#include "services/run.h"

namespace tessark {

/// How long one attempt of a command may run.
inline constexpr uint32_t kCommandTimeoutMs = 300000;
/// The pause before the automatic retry.
inline constexpr uint32_t kAutoRetryPauseMs = 10000;

/// Work-file names, appended to `workDir` as they stand.
#ifdef _WIN32
#define TESSARK_SEP "\\"
#else
#define TESSARK_SEP "/"
#endif
inline constexpr const char* kFileListName = TESSARK_SEP "FileList.txt";
inline constexpr const char* kFileHistName = TESSARK_SEP "FileHist.txt";
inline constexpr const char* kGetResultName = TESSARK_SEP "GetResult.txt";
inline constexpr const char* kImportDirsName = TESSARK_SEP "ImportDirs.txt";
/// The working file of the version before, kept while the next one is fetched.
inline constexpr const char* kPreviousVersionName = TESSARK_SEP "PreviousVersion.txt";
inline constexpr const char* kCommitTargetsName = TESSARK_SEP "CommitTargets.txt";
/// The time order's commit message, which may outgrow a command line.
inline constexpr const char* kCommitMessageName = TESSARK_SEP "CommitMessage.txt";
inline constexpr const char* kCommandOutputName = TESSARK_SEP "CommandOutput.txt";
inline constexpr const char* kPropertyValueName = TESSARK_SEP "PropertyValue.txt";
/// The journal of the run, kept when the run ends.
inline constexpr const char* kJournalName = TESSARK_SEP "Journal.txt";
#undef TESSARK_SEP

/// A child's directory that is Tessark's own, where it was started (it
/// never changes its directory); a request that names none starts its
/// child in WORKDIR.
inline constexpr const char* kStartDirectory = ".";

/// Runs `command`, counting and echoing (masked) every attempt, and applies
/// the retry policy: one automatic retry after 10 s when `autoRetry` is
/// set, then the operator's Y/N question. True when the last attempt exited 0.
bool RunCommand(Run& run, const Command& command, bool isRetry = false);

/// The same with the child's standard input and/or output in files; every
/// attempt starts with the output file emptied.
bool RunCommand(Run& run, const Command& command, const ChildStreams& streams,
                bool isRetry = false);

enum class Attempt {
  kPassed,      ///< the command exited 0
  kFailed,      ///< it ran and failed (or outlived its wait): the retry policy applies
  kNotStarted,  ///< it could not be started: no retry
};

/// One attempt of `command`, counted and echoed as RunCommand does; a
/// child that could not start or did not end says so.
Attempt RunAttempt(Run& run, const Command& command, const ChildStreams& streams);

/// Counts one attempt of the command `shown` (masked) and echoes it with
/// DEBUG=1: for RunAttempt, and for a command started on another thread
/// (a get fetched ahead), when the writer reaches it.
void CountAttempt(Run& run, const std::string& shown);

/// The retry policy after a failed attempt: "Command failed", then one
/// automatic retry after 10 s when `autoRetry` is set and `*isRetry` is not,
/// then the operator's Y/N question. True when the command is to run again
/// (`*isRetry` is set then).
bool RetryWanted(Run& run, const Command& command, bool* isRetry);

/// Whether a command that fails may be tried again.
enum class Retry {
  kPolicy,  ///< the retry policy applies (RunCommand)
  kOnce,    ///< one attempt, whose failure is the caller's to judge (a probe)
};

/// Runs `command` with its standard output into a work file and gives that
/// output without its final line ends; false when the command failed.
bool RunForOutput(Run& run, const Command& command, std::string* output,
                  Retry retry = Retry::kPolicy);

/// Folders of WORKDIR beside the mirror tree: with TREE=history the
/// working copy, which the tree of each moment keeps apart from the places
/// the versions are fetched to; with tags, the shallow checkout a tag is
/// changed in.
inline constexpr const char* kCheckoutFolderName = "_checkout";
inline constexpr const char* kTagCheckoutFolderName = "_tag";

/// Deletes the mirror tree, `migrateDir` included, and the folders beside it.
void CleanWorkArea(Run& run);

/// The whole file as stored; empty, after a message, when it cannot be read.
std::string ReadTextFile(Run& run, const std::string& path);

/// The "-O@path" switch of a report command, quoted when the path holds a
/// blank or a quote so that it reaches the client as one argument.
CommandArg ReportSwitch(const std::string& path);

}  // namespace tessark
