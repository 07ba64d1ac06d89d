#include <cstdio>
#include <exception>

#include "run/tessark.h"

int main(int argc, char** argv) {
  // Tessark raises no exceptions of its own; one from the standard library
  // (memory exhausted) still ends the run with one line and a failure.
  try {
    return tessark::RunTessark(tessark::SystemPlatform(), argc, argv);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::printf("\nStopped: %s\n", e.what());
    return tessark::kExitFailed;
  }
}
