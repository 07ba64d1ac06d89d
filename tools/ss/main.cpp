// ss: a stand-in for the SourceSafe command-line client. It answers DIR,
// HISTORY and GET from a database of its own; "ss admin" builds that database.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "admin.h"
#include "client.h"
#include "platform.h"

int main(int argc, char** argv) {
  UseBinaryStandardStreams();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs("usage: ss DIR|HISTORY|GET ... or ss admin ...\r\n", stdout);
    return kExitError;
  }
  try {
    return args[0] == "admin" ? RunAdminCommand(args) : RunClientCommand(args);
  } catch (const std::exception& e) {
    std::printf("ss: %s\r\n", e.what());
    return kExitError;
  }
}
