// A tiny program for the runner's tests: prints its arguments, sleeps,
// exits with a given code.
//   child [--print TEXT]... [--error TEXT]... [--copy-input] [--fail-once FILE]
//         [--args] [--where] [--count-input] [--sleep MS] [--exit N]
// --copy-input copies standard input to standard output; --count-input
// reads all of it and prints how many bytes it held; --where prints the
// current directory; --fail-once, when
// FILE does not exist yet, makes it, prints a line and exits 1 at once.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv) {
  int code = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--print") == 0 && i + 1 < argc) {
      std::printf("%s\n", argv[++i]);
    } else if (std::strcmp(argv[i], "--error") == 0 && i + 1 < argc) {
      std::fprintf(stderr, "%s\n", argv[++i]);
    } else if (std::strcmp(argv[i], "--copy-input") == 0) {
      int c;
      while ((c = std::getchar()) != EOF) std::putchar(c);
    } else if (std::strcmp(argv[i], "--fail-once") == 0 && i + 1 < argc) {
      const char* flag = argv[++i];
      if (std::FILE* seen = std::fopen(flag, "rb")) {
        std::fclose(seen);
      } else if (std::FILE* made = std::fopen(flag, "wb")) {
        std::fclose(made);
        std::printf("the failed attempt, longer than the next\n");
        return 1;
      }
    } else if (std::strcmp(argv[i], "--args") == 0) {
      for (int j = i + 1; j < argc; ++j) std::printf("[%s]\n", argv[j]);
      break;
    } else if (std::strcmp(argv[i], "--count-input") == 0) {
      long count = 0;
      while (std::getchar() != EOF) ++count;
      std::printf("%ld\n", count);
    } else if (std::strcmp(argv[i], "--where") == 0) {
      char cwd[4096];
      std::printf("%s\n", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "(unknown)");
    } else if (std::strcmp(argv[i], "--sleep") == 0 && i + 1 < argc) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++i])));
    } else if (std::strcmp(argv[i], "--exit") == 0 && i + 1 < argc) {
      code = std::atoi(argv[++i]);
    }
  }
  std::fflush(stdout);
  return code;
}
