// Throughput of the two report parsers on generated reports in the client's
// layout, each next to a baseline that only counts the same text's lines with
// memchr, and the heap peak of reading a listing of one million files.
//
// After the benchmarks it prints a summary: time per file line or per
// version, the ratio to the baseline, the growth between sizes, and the
// memory figure against its bound.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "sourcesafe/history.h"
#include "sourcesafe/listing.h"
#include "sourcesafe/project_history.h"

namespace {

// ---- Heap accounting: live bytes as malloc holds them, counted while on.

bool g_counting = false;
long long g_heapNow = 0;
long long g_heapPeak = 0;

void* Allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  if (g_counting) {
    // Usable size plus the chunk header: what the block costs the heap.
    g_heapNow += static_cast<long long>(malloc_usable_size(p) + sizeof(std::size_t));
    g_heapPeak = std::max(g_heapPeak, g_heapNow);
  }
  return p;
}

void Release(void* p) {
  if (!p) return;
  if (g_counting) g_heapNow -= static_cast<long long>(malloc_usable_size(p) + sizeof(std::size_t));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}

namespace {

using tessark::FileHistory;
using tessark::MultibyteLess;
using tessark::NoLeadBytes;
using tessark::ProjectDirs;
using tessark::ProjectFiles;

// ---- Generated reports, the same bytes on every run.

struct Random {
  uint64_t state;
  uint32_t Below(uint32_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33) % n;
  }
};

const char* const kWords[] = {
    "Http",   "Connection", "Parser",  "Buffer",  "Config",  "Main",     "Widget", "Data",
    "Model",  "View",       "Control", "Service", "Stream",  "Socket",   "Thread", "Timer",
    "Logger", "Cache",      "Index",   "Query",   "Record",  "Table",    "Report", "Print",
    "Dialog", "Window",     "Frame",   "Menu",    "Toolbar", "Resource", "String", "Array"};
const char* const kExtensions[] = {".cpp", ".h",    ".c",   ".cs",     ".rc",  ".txt",
                                   ".def", ".resx", ".ico", ".vcproj", ".sql", ".bmp"};
const char* const kProjects[] = {"src",    "include", "lib",       "tests",   "docs",
                                 "tools",  "Core",    "Net",       "UI",      "Data",
                                 "Common", "Setup",   "Resources", "Scripts", "Samples"};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// Unique names in the client's order: by name, ignoring case.
std::vector<std::string> SortedUnique(std::vector<std::string> names) {
  std::map<std::string, std::string> byLower;
  for (std::string& name : names) {
    std::string key = Lower(name);
    while (byLower.count(key)) {  // SourceSafe names ignore case
      name += "_2";
      key = Lower(name);
    }
    byLower.emplace(key, name);
  }
  std::vector<std::string> sorted;
  for (auto& entry : byLower) sorted.push_back(entry.second);
  return sorted;
}

struct Project {
  std::vector<std::string> files;
  std::vector<std::pair<std::string, Project>> children;
};

std::string FileName(Random& rng) {
  std::string name = kWords[rng.Below(32)];
  if (rng.Below(2)) name += kWords[rng.Below(32)];
  if (rng.Below(4) == 0) name += std::to_string(rng.Below(100));
  return name + kExtensions[rng.Below(12)];
}

Project Grow(int depth, size_t* budget, Random& rng) {
  Project p;
  std::vector<std::string> files;
  size_t wanted = std::min<size_t>(*budget, 3 + rng.Below(38));
  for (size_t i = 0; i < wanted; ++i) files.push_back(FileName(rng));
  p.files = SortedUnique(files);
  *budget -= p.files.size();
  if (depth < 5) {
    std::vector<std::string> names;
    for (uint32_t i = rng.Below(depth < 2 ? 6 : 4); i > 0; --i)
      names.push_back(kProjects[rng.Below(15)]);
    for (const std::string& name : SortedUnique(names)) {
      p.children.emplace_back(name, Grow(depth + 1, budget, rng));
    }
  }
  return p;
}

void Emit(const std::string& path, const Project& p, std::string* out) {
  *out += path + ":\r\n";
  if (p.files.empty() && p.children.empty()) *out += "No items found under " + path + "\r\n";
  for (const auto& child : p.children) *out += "$" + child.first + "\r\n";
  for (const std::string& file : p.files) *out += file + "\r\n";
  *out += "\r\n";
  for (const auto& child : p.children) Emit(path + "/" + child.first, child.second, out);
}

// A recursive listing of `files` files below $/Product: modules of nested
// projects up to six levels deep, 3 to 40 files each, depth first.
std::string GenerateListing(size_t files) {
  Random rng{files};
  size_t budget = files;
  Project root;
  for (int module = 0; budget > 0; ++module) {
    char name[32];
    std::snprintf(name, sizeof name, "Module%04d", module);
    root.children.emplace_back(name, Grow(1, &budget, rng));
  }
  std::string text;
  Emit("$/Product", root, &text);
  text += std::to_string(files) + " item(s)\r\n";
  return text;
}

const char* const kCommentLines[] = {"Fixed the parser for long lines",
                                     "Reworked the connection pool after review",
                                     "Merged the changes from the branch",
                                     "See the bug tracker for details",
                                     "Second attempt; the first broke the nightly build",
                                     "Added tests"};

// A history of `versions` versions, newest first, with a label every ten
// versions and zero to three comment lines per version.
std::string GenerateHistory(int versions) {
  Random rng{static_cast<uint64_t>(versions)};
  const std::string stars(17, '*');
  std::string text = "History of $/Product/Module0001/src/Net/HttpConnection.cpp ...\r\n\r\n";
  for (int v = versions; v >= 1; --v) {
    if (v % 10 == 0) {
      text += std::string(22, '*') + "\r\nLabel: \"Release " + std::to_string(v / 10) +
              "\"\r\nUser: Build        Date:  1/02/05   Time:  3:04p\r\nLabeled\r\n"
              "Label comment: nightly build\r\n\r\n";
    }
    char header[80];
    std::snprintf(header, sizeof header, "%s  Version %-4d%s\r\n", stars.c_str(), v, stars.c_str());
    text += header;
    text += "User: Admin        Date: 12/31/04   Time: 11:40a\r\n";
    text += v == 1 ? "Created\r\n" : "Checked in $/Product/Module0001/src/Net\r\n";
    uint32_t lines = rng.Below(4);
    for (uint32_t i = 0; i < lines; ++i) {
      text += i == 0 ? "Comment: " : "";
      text += kCommentLines[rng.Below(6)];
      text += "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

// A project's report of `events` entries of its own, newest first, each
// after a check-in entry of a file in it.
std::string GenerateProjectHistory(int events) {
  Random rng{static_cast<uint64_t>(events)};
  static const char* const kActions[] = {"read me.txt added",
                                         "$lib added",
                                         "old.c deleted",
                                         "old.c recovered",
                                         "a.c renamed to b.c",
                                         "$/Product/Common/util.c shared",
                                         "$/Product/build.xml pinned to version 3"};
  const std::string stars(17, '*');
  std::string text = "Building list for $/Product/Module0001/src..........\r\n\r\n";
  for (int n = events; n >= 1; --n) {
    text += "*****  HttpConnection.cpp  *****\r\nVersion " + std::to_string(n) +
            "\r\nUser: Jane         Date:  1/02/05   Time:  3:04p\r\nChecked in "
            "$/Product/Module0001/src\r\nComment: a fix\r\n\r\n";
    char header[80];
    std::snprintf(header, sizeof header, "%s  Version %-4d%s\r\n", stars.c_str(), n, stars.c_str());
    text += header;
    text += "User: Admin        Date: 12/31/04   Time: 11:40a\r\n";
    text += n == 1 ? "Created" : kActions[rng.Below(7)];
    text += "\r\n\r\n";
  }
  return text;
}

const std::string& ListingText(size_t files) {
  static std::map<size_t, std::string> cache;
  auto it = cache.find(files);
  if (it == cache.end()) it = cache.emplace(files, GenerateListing(files)).first;
  return it->second;
}

const std::string& HistoryText(int versions) {
  static std::map<int, std::string> cache;
  auto it = cache.find(versions);
  if (it == cache.end()) it = cache.emplace(versions, GenerateHistory(versions)).first;
  return it->second;
}

size_t CountLinesWithMemchr(const std::string& text) {
  size_t lines = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (const void* hit = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
    ++lines;
    p = static_cast<const char*>(hit) + 1;
  }
  return lines;
}

void SetRates(benchmark::State& state, size_t bytes, size_t items) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(items) * state.iterations());
}

// ---- The benchmarks. Listing sizes are files, history sizes versions.

void BM_ParseFileList(benchmark::State& state) {
  const size_t files = static_cast<size_t>(state.range(0));
  const std::string& text = ListingText(files);
  for (auto _ : state) {
    ProjectDirs dirs(MultibyteLess{NoLeadBytes});
    ProjectFiles found(MultibyteLess{NoLeadBytes});
    std::vector<std::string_view> unsafe;
    tessark::ParseFileList(text, NoLeadBytes, &dirs, &found, &unsafe);
    if (found.size() != files) state.SkipWithError("wrong number of files");
    // Freeing the sets is not part of reading the listing. Trimming the heap
    // afterwards gives every iteration the fresh heap that a run starts with.
    state.PauseTiming();
    dirs.clear();
    found.clear();
    malloc_trim(0);
    state.ResumeTiming();
  }
  SetRates(state, text.size(), files);
}

void BM_ListingBaseline(benchmark::State& state) {
  const size_t files = static_cast<size_t>(state.range(0));
  const std::string& text = ListingText(files);
  for (auto _ : state) benchmark::DoNotOptimize(CountLinesWithMemchr(text));
  SetRates(state, text.size(), files);
}

void BM_ParseHistory(benchmark::State& state) {
  const int versions = static_cast<int>(state.range(0));
  const std::string& text = HistoryText(versions);
  for (auto _ : state) {
    FileHistory history = tessark::ParseHistory(text, NoLeadBytes);
    if (history.versions.size() != static_cast<size_t>(versions) || history.missingCount != 0) {
      state.SkipWithError("wrong parse");
    }
    // Freeing the model is the caller's work, as with the listing's sets.
    state.PauseTiming();
    history = FileHistory();
    state.ResumeTiming();
  }
  SetRates(state, text.size(), static_cast<size_t>(versions));
}

void BM_ParseProjectHistory(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  static std::map<int, std::string> cache;
  auto it = cache.find(events);
  if (it == cache.end()) it = cache.emplace(events, GenerateProjectHistory(events)).first;
  const std::string& text = it->second;
  for (auto _ : state) {
    tessark::ProjectHistory history = tessark::ParseProjectHistory(text, NoLeadBytes);
    if (history.events.size() != static_cast<size_t>(events) || history.missingCount != 0) {
      state.SkipWithError("wrong parse");
    }
    state.PauseTiming();
    history = tessark::ProjectHistory();
    state.ResumeTiming();
  }
  SetRates(state, text.size(), static_cast<size_t>(events));
}

void BM_HistoryBaseline(benchmark::State& state) {
  const int versions = static_cast<int>(state.range(0));
  const std::string& text = HistoryText(versions);
  for (auto _ : state) benchmark::DoNotOptimize(CountLinesWithMemchr(text));
  SetRates(state, text.size(), static_cast<size_t>(versions));
}

// 500k and 50k stand next to 1M and 100k, so that a doubling is visible.
const std::vector<int64_t> kListingSizes = {10000, 100000, 500000, 1000000};
const std::vector<int64_t> kHistorySizes = {100, 10000, 50000, 100000};

// The machine's other work makes single runs noisy: the summary takes the
// median of three repetitions.
#define TESSARK_SIZES(sizes, unit) \
  ArgsProduct({sizes})->Unit(unit)->Repetitions(3)->ReportAggregatesOnly(true)
BENCHMARK(BM_ParseFileList)->TESSARK_SIZES(kListingSizes, benchmark::kMillisecond);
BENCHMARK(BM_ListingBaseline)->TESSARK_SIZES(kListingSizes, benchmark::kMillisecond);
BENCHMARK(BM_ParseHistory)->TESSARK_SIZES(kHistorySizes, benchmark::kMicrosecond);
BENCHMARK(BM_HistoryBaseline)->TESSARK_SIZES(kHistorySizes, benchmark::kMicrosecond);
BENCHMARK(BM_ParseProjectHistory)->TESSARK_SIZES(kHistorySizes, benchmark::kMicrosecond);

// ---- The summary.

// Seconds per iteration of each benchmark run, by name ("BM_ParseHistory/100").
class Collector : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, so that a saved report stays plain text.
  Collector() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      seconds[run.run_name.function_name + "/" + run.run_name.args] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
  }
  std::map<std::string, double> seconds;
};

double Seconds(const Collector& c, const char* name, int64_t size) {
  auto it = c.seconds.find(std::string(name) + "/" + std::to_string(size));
  return it == c.seconds.end() ? 0 : it->second;
}

void PrintSummary(const Collector& c, const char* what, const char* parser, const char* baseline,
                  const std::vector<int64_t>& sizes, const char* unit) {
  std::printf("\n%s\n%10s %14s %14s %10s %12s\n", what, unit, "ns per item", "baseline ns", "ratio",
              "growth");
  for (size_t i = 0; i < sizes.size(); ++i) {
    double t = Seconds(c, parser, sizes[i]);
    double b = Seconds(c, baseline, sizes[i]);
    if (t == 0 || b == 0) continue;
    double n = static_cast<double>(sizes[i]);
    std::printf("%10" PRId64 " %14.1f %14.2f %10.2f", sizes[i], t * 1e9 / n, b * 1e9 / n, t / b);
    // Growth of the time against growth of the input: 1.00 is linear.
    double previous = i > 0 ? Seconds(c, parser, sizes[i - 1]) : 0;
    if (previous > 0) {
      std::printf(" %12.2f", (t / previous) / (n / static_cast<double>(sizes[i - 1])));
    }
    std::printf("\n");
  }
}

// The heap peak while one listing of a million files is read, against the
// bound: the listing's own size plus three times the bytes of the kept paths.
void PrintListingMemory() {
  const size_t files = 1000000;
  const std::string& text = ListingText(files);
  ProjectDirs dirs(MultibyteLess{NoLeadBytes});
  ProjectFiles found(MultibyteLess{NoLeadBytes});
  std::vector<std::string_view> unsafe;
  malloc_trim(0);
  rusage before;
  getrusage(RUSAGE_SELF, &before);
  g_heapNow = g_heapPeak = 0;
  g_counting = true;
  tessark::ParseFileList(text, NoLeadBytes, &dirs, &found, &unsafe);
  g_counting = false;
  rusage after;
  getrusage(RUSAGE_SELF, &after);
  size_t kept = 0;
  for (const std::string& path : dirs) kept += path.size();
  for (const std::string& path : found) kept += path.size();
  const double mib = 1024.0 * 1024.0;
  const double listing = static_cast<double>(text.size());
  const double peak = listing + static_cast<double>(g_heapPeak);
  const double bound = listing + 3.0 * static_cast<double>(kept);
  std::printf("\nPeak memory reading a listing of %zu files (%zu projects)\n", found.size(),
              dirs.size());
  std::printf("  listing text               %10.1f MiB\n", listing / mib);
  std::printf("  kept path bytes            %10.1f MiB (%.1f bytes per path)\n", kept / mib,
              static_cast<double>(kept) / static_cast<double>(dirs.size() + found.size()));
  std::printf("  heap peak while parsing    %10.1f MiB\n", g_heapPeak / mib);
  std::printf("  peak: listing + heap       %10.1f MiB\n", peak / mib);
  std::printf("  bound: listing + 3 x paths %10.1f MiB  (peak/bound %.2f, heap/paths %.2f)\n",
              bound / mib, peak / bound, static_cast<double>(g_heapPeak) / kept);
  // On a fresh heap every new page is a fault: the system time shows what
  // the machine charges for them.
  auto nsPerFile = [&](const timeval& from, const timeval& to) {
    return ((to.tv_sec - from.tv_sec) * 1e9 + (to.tv_usec - from.tv_usec) * 1e3) /
           static_cast<double>(files);
  };
  std::printf("  this read: %.0f ns per file in user time, %.0f in system time, %ld page faults\n",
              nsPerFile(before.ru_utime, after.ru_utime),
              nsPerFile(before.ru_stime, after.ru_stime), after.ru_minflt - before.ru_minflt);
}

}  // namespace

int main(int argc, char** argv) {
  // The replay parses one history per file in one long run, so freed heap
  // stays with the process, as it does there once the heap has grown; the
  // listing benchmark trims the heap itself to start each read afresh.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintSummary(collector, "Listing: time per file line (target: at most 300 ns at 1M files)",
               "BM_ParseFileList", "BM_ListingBaseline", kListingSizes, "files");
  PrintSummary(collector, "History: time per version (target: at most 10x the baseline)",
               "BM_ParseHistory", "BM_HistoryBaseline", kHistorySizes, "versions");
  PrintListingMemory();
  benchmark::Shutdown();
  return 0;
}
