/*
 * Runs a command through CreateProcessA with inheritable handles as its standard streams, then
 * waits for its exit code. The command line goes over unsplit, since a Windows program splits its
 * own. Each handle opened here is closed again whether or not the start succeeds.
 */
#include <windows.h>

#include <vector>

#include "capture.h"

namespace verify {

namespace {

HANDLE OpenForChild(const std::string& path, DWORD access, DWORD disposition) {
  // TRUE makes the handle inheritable; without it the child could not use it as a standard stream.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A pipe that holds `bytes` whole and is closed for writing: its read end,
// inheritable; INVALID_HANDLE_VALUE when it cannot be made.
HANDLE FilledPipe(const std::string& bytes) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  // The buffer is asked for larger than the input, so that the write can finish although nobody
  // reads yet.
  if (!CreatePipe(&read, &write, &inherit, static_cast<DWORD>(bytes.size() + 4096))) {
    return INVALID_HANDLE_VALUE;
  }
  // A process that inherited the write end would hold the pipe open, and its reader would never
  // meet the end of the input.
  SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
  DWORD written = 0;
  const BOOL ok = bytes.empty() || WriteFile(write, bytes.data(), static_cast<DWORD>(bytes.size()),
                                             &written, nullptr);
  CloseHandle(write);
  // A partial write counts as failure, so the child never gets a shortened input.
  if (!ok || written != bytes.size()) {
    CloseHandle(read);
    return INVALID_HANDLE_VALUE;
  }
  return read;
}

}  // namespace

bool RunCaptured(const std::string& commandLine, const std::optional<std::string>& input,
                 const std::string& outPath, const std::string& errPath, int* exitCode,
                 std::string* error) {
  HANDLE in = input ? FilledPipe(*input) : OpenForChild("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = OpenForChild(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = OpenForChild(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    *error = "cannot create " + outPath + " or " + errPath;
    // Some of the three may have opened before another failed.
    for (HANDLE h : {in, out, err}) {
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    return false;
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // CreateProcessA takes a non-const, null-terminated buffer, hence the copy.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  // With no application name given, the first part of the line names the program. Handle
  // inheritance must be TRUE for the standard handles to reach the child.
  BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &process);
  // Read before the CloseHandle calls, which may replace the error.
  DWORD lastError = GetLastError();
  // The child has its own copies by now, so these can go even while it runs.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    *error = "cannot start " + commandLine + " (error " + std::to_string(lastError) + ")";
    return false;
  }
  // Before the process ends, GetExitCodeProcess would report STILL_ACTIVE instead of a result.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  *exitCode = static_cast<int>(code);
  return true;
}

}  // namespace verify
