/*
 * Runs a command through posix_spawnp with its three standard streams redirected, then waits for
 * it. The input goes into a pipe before the start, file actions describe the redirection that
 * takes place in the child, and this process closes its pipe ends itself on each path.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/command_line.h"
#include "capture.h"

extern char** environ;

namespace verify {

bool RunCaptured(const std::string& commandLine, const std::optional<std::string>& input,
                 const std::string& outPath, const std::string& errPath, int* exitCode,
                 std::string* error) {
  std::vector<std::string> args = tessark::SplitCommandLine(commandLine);
  if (args.empty()) {
    *error = "empty command line";
    return false;
  }
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must stay unchanged until the child is
  // started.
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  // The pipe holds the input whole before the child starts, so that
  // writing it never waits for the child nor meets one that has ended.
  int feed[2] = {-1, -1};
  if (input) {
    // O_CLOEXEC keeps both original ends out of the child; the copy that dup2 puts on descriptor 0
    // does not carry the flag.
    if (pipe2(feed, O_CLOEXEC) != 0) {
      *error = std::string("a pipe: ") + std::strerror(errno);
      return false;
    }
    const bool written =
        write(feed[1], input->data(), input->size()) == static_cast<ssize_t>(input->size());
    // With no writer left, the child reads the input and then meets its end instead of waiting for
    // more.
    close(feed[1]);
    if (!written) {
      close(feed[0]);
      *error = "the input of " + args[0] + " does not fit its pipe";
      return false;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) {
    posix_spawn_file_actions_adddup2(&actions, feed[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid;
  // The error number is the return value, not errno, so the message below is made from `failed`.
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (input) close(feed[0]);
  if (failed != 0) {
    *error = args[0] + ": " + std::strerror(failed);
    return false;
  }
  // An exit gives its own status; an end by a signal gives 128 plus its number, so signal 9 is
  // reported as 137.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // An interrupted wait is repeated, as the child is still to be collected.
    if (errno != EINTR) {
      *error = args[0] + ": " + std::strerror(errno);
      return false;
    }
  }
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

}  // namespace verify
