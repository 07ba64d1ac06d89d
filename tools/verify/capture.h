// Running one command line with its standard output and error sent to files,
// for the reports and file contents the verifier compares.
#pragma once

#include <string>

namespace verify {

/// Runs `commandLine` (split by the Windows C-runtime rules; the first
/// argument names the program) with standard input empty, standard output
/// into `outPath` and standard error into `errPath`, and waits for it. False
/// when it could not be started, with the reason in `error`; otherwise its
/// exit status in `exitCode`.
bool RunCaptured(const std::string& commandLine, const std::string& outPath,
                 const std::string& errPath, int* exitCode, std::string* error);

}  // namespace verify
