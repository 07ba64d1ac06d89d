// A small program for the Windows layer's tests.
//   win32_child [--exit N] [--sleep MS] [--pid FILE] [--where FILE] [--print TEXT]
//               [--error TEXT] [--copy-input] [--count-input] [--fail-once FILE]
//               [--handle N]
// --count-input reads all of standard input and prints how many bytes it held;
// --handle prints "inherited" when N (a handle value of the parent's, in
// decimal) names a handle in this process, else "not inherited"; --pid writes the process id,
// --where the current directory and SSDIR;
// --print and --error write a line to standard output or error, --copy-input
// copies standard input to standard output byte for byte; --fail-once, when
// FILE does not exist yet, makes it, prints a line and exits 1 at once.
// With WIN32_CHILD_ARGV set, it writes its arguments as the C runtime split
// them into that file instead, one "length:bytes" line each, and exits 0.
// With WIN32_CHILD_HANG set, it writes its process id into that file and
// sleeps for a minute, whatever its arguments.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool SaveText(const char* path, const std::string& text) {
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return false;
  std::fwrite(text.data(), 1, text.size(), out);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Started by a program under test: says who it is and waits to be killed.
  if (const char* hang = std::getenv("WIN32_CHILD_HANG")) {
    if (*hang != '\0') {
      if (!SaveText(hang, std::to_string(GetCurrentProcessId()))) return 100;
      Sleep(60000);
      return 0;
    }
  }
  if (const char* argvFile = std::getenv("WIN32_CHILD_ARGV")) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
      text += std::to_string(std::strlen(argv[i])) + ":" + argv[i] + "\n";
    }
    return SaveText(argvFile, text) ? 0 : 100;
  }
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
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
      if (GetFileAttributesA(value) == INVALID_FILE_ATTRIBUTES) {
        if (!SaveText(value, "")) return 100;
        std::printf("the failed attempt, longer than the next\n");
        return 1;
      }
    } else if (std::strcmp(option, "--handle") == 0) {
      DWORD flags = 0;
      const HANDLE handle = reinterpret_cast<HANDLE>(std::strtoull(value, nullptr, 10));
      std::printf("%s\n", GetHandleInformation(handle, &flags) ? "inherited" : "not inherited");
    } else if (std::strcmp(option, "--exit") == 0) {
      code = std::atoi(value);
    } else if (std::strcmp(option, "--sleep") == 0) {
      Sleep(static_cast<DWORD>(std::atoi(value)));
    } else if (std::strcmp(option, "--pid") == 0) {
      if (!SaveText(value, std::to_string(GetCurrentProcessId()))) return 100;
    } else if (std::strcmp(option, "--where") == 0) {
      char cwd[MAX_PATH];
      DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
      const char* ssdir = std::getenv("SSDIR");
      if (!SaveText(value, std::string(cwd, n) + "\n" + (ssdir ? ssdir : "(unset)") + "\n")) {
        return 100;
      }
    }
  }
  return code;
}
