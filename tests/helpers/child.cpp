// The child program of the platform tests, one source for both systems
// (test_child, and win32_child in the Windows build):
//   child [--print TEXT] [--error TEXT] [--copy-input] [--count-input]
//         [--fail-once FILE] [--where FILE] [--pid FILE] [--handle N]
//         [--sleep MS] [--exit N]
// in the order given. --print and --error write a line to standard output
// or error; --copy-input copies standard input to standard output byte for
// byte; --count-input reads all of it and prints how many bytes it held;
// --fail-once, when FILE does not exist yet, makes it, prints a line and
// exits 1 at once; --where writes the current directory and SSDIR into
// FILE, a line each; --pid writes the process id into FILE; --handle
// (Windows) prints "inherited" when N (a handle value of the parent's, in
// decimal) names a handle in this process, else "not inherited".
// With TEST_CHILD_ARGV set, it writes its arguments as the C runtime split
// them into that file instead, one "length:bytes" line each, and exits 0.
// With TEST_CHILD_HANG set, it writes its process id into that file and
// sleeps for a minute, whatever its arguments.
#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool SaveText(const char* path, const std::string& text) {
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  std::fwrite(text.data(), 1, text.size(), out);
  return std::fclose(out) == 0;
}

std::string ProcessId() {
#ifdef _WIN32
  return std::to_string(GetCurrentProcessId());
#else
  return std::to_string(getpid());
#endif
}

std::string CurrentDirectory() {
#ifdef _WIN32
  char cwd[MAX_PATH];
  const DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
  return std::string(cwd, n);
#else
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) != nullptr ? cwd : "(unknown)";
#endif
}

// An environment variable that is set and not empty.
const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Started by a program under test: says who it is and waits to be killed.
  if (const char* hang = Variable("TEST_CHILD_HANG")) {
    if (!SaveText(hang, ProcessId())) return 100;
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  if (const char* argvFile = Variable("TEST_CHILD_ARGV")) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
      text += std::to_string(std::strlen(argv[i])) + ":" + argv[i] + "\n";
    }
    return SaveText(argvFile, text) ? 0 : 100;
  }
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  int code = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--copy-input") == 0) {
      int c;
      while ((c = std::getchar()) != EOF) std::putchar(c);
      continue;
    }
    if (std::strcmp(argv[i], "--count-input") == 0) {
      long count = 0;
      while (std::getchar() != EOF) ++count;
      std::printf("%ld\n", count);
      continue;
    }
    if (i + 1 == argc) break;
    const char* option = argv[i];
    const char* value = argv[++i];
    if (std::strcmp(option, "--print") == 0) {
      std::printf("%s\n", value);
    } else if (std::strcmp(option, "--error") == 0) {
      std::fprintf(stderr, "%s\n", value);
    } else if (std::strcmp(option, "--fail-once") == 0) {
      if (std::FILE* seen = std::fopen(value, "rb")) {
        std::fclose(seen);
      } else {
        if (!SaveText(value, "")) return 100;
        std::printf("the failed attempt, longer than the next\n");
        return 1;
      }
    } else if (std::strcmp(option, "--where") == 0) {
      const char* ssdir = std::getenv("SSDIR");
      if (!SaveText(value, CurrentDirectory() + "\n" + (ssdir ? ssdir : "(unset)") + "\n")) {
        return 100;
      }
    } else if (std::strcmp(option, "--pid") == 0) {
      if (!SaveText(value, ProcessId())) return 100;
#ifdef _WIN32
    } else if (std::strcmp(option, "--handle") == 0) {
      DWORD flags = 0;
      const HANDLE handle = reinterpret_cast<HANDLE>(std::strtoull(value, nullptr, 10));
      std::printf("%s\n", GetHandleInformation(handle, &flags) ? "inherited" : "not inherited");
#endif
    } else if (std::strcmp(option, "--exit") == 0) {
      code = std::atoi(value);
    } else if (std::strcmp(option, "--sleep") == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value)));
    }
  }
  std::fflush(stdout);
  return code;
}
