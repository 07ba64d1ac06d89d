// A small program for the Windows layer's tests.
//   win32_child [--exit N] [--sleep MS] [--pid FILE] [--where FILE]
// --pid writes the process id, --where the current directory and SSDIR.
// With WIN32_CHILD_ARGV set, it writes its arguments as the C runtime split
// them into that file instead, one "length:bytes" line each, and exits 0.
#include <windows.h>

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
  if (const char* argvFile = std::getenv("WIN32_CHILD_ARGV")) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
      text += std::to_string(std::strlen(argv[i])) + ":" + argv[i] + "\n";
    }
    return SaveText(argvFile, text) ? 0 : 100;
  }
  int code = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* value = argv[i + 1];
    if (std::strcmp(argv[i], "--exit") == 0) {
      code = std::atoi(value);
    } else if (std::strcmp(argv[i], "--sleep") == 0) {
      Sleep(static_cast<DWORD>(std::atoi(value)));
    } else if (std::strcmp(argv[i], "--pid") == 0) {
      if (!SaveText(value, std::to_string(GetCurrentProcessId()))) return 100;
    } else if (std::strcmp(argv[i], "--where") == 0) {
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
