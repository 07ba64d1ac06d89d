// The client commands DIR, HISTORY and GET, with the switches and exit codes
// of the SourceSafe command-line client.
#pragma once

#include <string>
#include <vector>

constexpr int kExitOk = 0;
constexpr int kExitNothingFound = 1;
constexpr int kExitError = 100;

/// args[0] is the command name; the rest are its arguments as the C runtime split them.
int RunClientCommand(const std::vector<std::string>& args);
