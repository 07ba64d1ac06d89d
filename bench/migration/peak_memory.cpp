// Preloaded into tessark (LD_PRELOAD) by the scale benchmark: at exit it
// writes the process's own peak resident set in KiB into the file that
// TESSARK_PEAK_FILE names. /usr/bin/time reports the largest process of the
// whole tree, which may be a client; this is Tessark alone. The preload is
// taken out of the environment at once, so the children never load it.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char peakFile[4096];

__attribute__((constructor)) void TakeOverEnvironment() {
  const char* path = std::getenv("TESSARK_PEAK_FILE");
  if (path != nullptr) std::snprintf(peakFile, sizeof peakFile, "%s", path);
  unsetenv("TESSARK_PEAK_FILE");
  unsetenv("LD_PRELOAD");
}

__attribute__((destructor)) void WritePeak() {
  if (peakFile[0] == '\0') return;
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return;
  FILE* file = std::fopen(peakFile, "w");
  if (file == nullptr) return;
  std::fprintf(file, "%ld\n", usage.ru_maxrss);
  std::fclose(file);
}

}  // namespace
