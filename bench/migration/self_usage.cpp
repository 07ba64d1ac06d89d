// Preloaded (LD_PRELOAD) into tessark or plain_driver by the benchmarks: at
// exit it writes the process's own peak resident set in KiB, its own user and
// system CPU seconds, and those of all its children together, into the file
// that SELF_USAGE_FILE names ("KIB USER SYSTEM CHILDREN_USER CHILDREN_SYSTEM"). /usr/bin/time
// reports the largest process of the whole tree, which may be a client, and the CPU time of all of
// them; this is the one program alone. The preload is taken out of the environment at once, so the
// children never load it.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

char usageFile[4096];

__attribute__((constructor)) void TakeOverEnvironment() {
  const char* path = std::getenv("SELF_USAGE_FILE");
  if (path != nullptr) std::snprintf(usageFile, sizeof usageFile, "%s", path);
  unsetenv("SELF_USAGE_FILE");
  unsetenv("LD_PRELOAD");
}

double Seconds(const struct timeval& t) {
  return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
}

__attribute__((destructor)) void WriteUsage() {
  if (usageFile[0] == '\0') return;
  struct rusage usage;
  struct rusage children;
  if (getrusage(RUSAGE_SELF, &usage) != 0 || getrusage(RUSAGE_CHILDREN, &children) != 0) return;
  FILE* file = std::fopen(usageFile, "w");
  if (file == nullptr) return;
  std::fprintf(file, "%ld %.6f %.6f %.6f %.6f\n", usage.ru_maxrss, Seconds(usage.ru_utime),
               Seconds(usage.ru_stime), Seconds(children.ru_utime), Seconds(children.ru_stime));
  std::fclose(file);
}

}  // namespace
