// A tiny program for the runner's tests: prints its arguments, sleeps,
// exits with a given code.
//   child [--print TEXT]... [--args] [--sleep MS] [--exit N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
  int code = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--print") == 0 && i + 1 < argc) {
      std::printf("%s\n", argv[++i]);
    } else if (std::strcmp(argv[i], "--args") == 0) {
      for (int j = i + 1; j < argc; ++j) std::printf("[%s]\n", argv[j]);
      break;
    } else if (std::strcmp(argv[i], "--sleep") == 0 && i + 1 < argc) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++i])));
    } else if (std::strcmp(argv[i], "--exit") == 0 && i + 1 < argc) {
      code = std::atoi(argv[++i]);
    }
  }
  std::fflush(stdout);
  return code;
}
