// Running one command line with its standard output and error sent to files,
// for the reports and file contents the verifier compares.
#pragma once

#include <optional>
#include <string>

namespace verify {

/// Runs `commandLine` (split by the Windows C-runtime rules; the first
/// argument names the program) with standard input empty, or holding
/// `input` through a pipe (at most a few KiB, such as a password: it is
/// written before the start), standard output into `outPath` and standard
/// error into `errPath`, and waits for it. False when it could not be
/// started, with the reason in `error`; otherwise its exit status in
/// `exitCode`.
bool RunCaptured(const std::string& commandLine, const std::optional<std::string>& input,
                 const std::string& outPath, const std::string& errPath, int* exitCode,
                 std::string* error);

}  // namespace verify
