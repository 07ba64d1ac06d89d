// The bare commands of a migration, with nothing around them: replays a plan
// recorded from a Tessark run (see record.sh), so that the overhead benchmark
// can compare Tessark with the cost of its child processes alone.
//
// The plan is a sequence of NUL-terminated fields:
//   env NAME=VALUE          put into the environment of every later child
//   mkdir PATH              create PATH and its missing parents
//   rmtree PATH             delete PATH and everything below it
//   unlink PATH             delete one file (a report the client appends to)
//   run CWD N ARG0..ARGN-1  start ARG0 (a full path) in CWD and wait for it
//
// Usage: plain_driver PLAN. Exit status 0 when every command exited with 0.
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Step {
  std::string op;
  std::vector<std::string> fields;  // run: cwd, then the arguments
};

bool Truncated(const char* path) {
  std::fprintf(stderr, "plain_driver: %s ends inside a step\n", path);
  return false;
}

bool ReadPlan(const char* path, std::vector<Step>* steps) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "plain_driver: cannot open %s\n", path);
    return false;
  }
  std::string data;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, n);
  std::fclose(file);

  std::vector<std::string> tokens;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\0', pos);
    if (end == std::string::npos) return Truncated(path);
    tokens.emplace_back(data, pos, end - pos);
    pos = end + 1;
  }
  for (size_t i = 0; i < tokens.size();) {
    Step step;
    step.op = tokens[i++];
    size_t count = 1;
    if (step.op == "run") {
      if (i + 2 > tokens.size()) return Truncated(path);
      step.fields.push_back(tokens[i++]);  // the directory
      count = std::strtoul(tokens[i++].c_str(), nullptr, 10);
    } else if (step.op != "env" && step.op != "mkdir" && step.op != "rmtree" &&
               step.op != "unlink") {
      std::fprintf(stderr, "plain_driver: unknown step '%s' in %s\n", step.op.c_str(), path);
      return false;
    }
    if (count == 0 || i + count > tokens.size()) return Truncated(path);
    step.fields.insert(step.fields.end(), tokens.begin() + static_cast<long>(i),
                       tokens.begin() + static_cast<long>(i + count));
    i += count;
    steps->push_back(std::move(step));
  }
  return true;
}

bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "plain_driver: cannot create %s\n", prefix.c_str());
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

bool Run(const std::vector<std::string>& fields) {
  if (chdir(fields[0].c_str()) != 0) {
    std::fprintf(stderr, "plain_driver: cannot enter %s\n", fields[0].c_str());
    return false;
  }
  std::vector<char*> argv;
  for (size_t i = 1; i < fields.size(); ++i) argv.push_back(const_cast<char*>(fields[i].c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int error = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    std::fprintf(stderr, "plain_driver: cannot start %s: %s\n", argv[0], std::strerror(error));
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "plain_driver: command failed in %s:", fields[0].c_str());
    for (size_t i = 1; i < fields.size(); ++i) std::fprintf(stderr, " [%s]", fields[i].c_str());
    std::fprintf(stderr, "\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plain_driver PLAN\n");
    return 2;
  }
  std::vector<Step> steps;
  if (!ReadPlan(argv[1], &steps)) return 2;
  for (const Step& step : steps) {
    const std::string& arg = step.fields[0];
    if (step.op == "env") {
      if (putenv(const_cast<char*>(arg.c_str())) != 0) return 1;
    } else if (step.op == "mkdir") {
      if (!MakeDirectories(arg)) return 1;
    } else if (step.op == "rmtree") {
      nftw(arg.c_str(), RemoveEntry, 64, FTW_DEPTH | FTW_PHYS);
    } else if (step.op == "unlink") {
      unlink(arg.c_str());
    } else if (!Run(step.fields)) {
      return 1;
    }
  }
  return 0;
}
