// The stand-in client's reports, as kept with its tests, read back by
// Tessark's own parsers: both sides agree on the formats.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "sourcesafe/history.h"
#include "sourcesafe/listing.h"

namespace tessark {
namespace {

std::string Expected(const std::string& name) {
  // Binary mode keeps the line ends exactly as they are stored, so the parsers see the bytes of
  // the report.
  std::ifstream in(std::string(TESTS_SOURCE_DIR) + "/../tools/ss/tests/expected/" + name,
                   std::ios::binary);
  // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void. After a
  // failure the text is empty and the comparisons go on.
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using Paths = std::vector<std::string>;

// The recursive listing gives a subfolder in two forms, $/Product/src and $/Product/src/, the flat
// one only the form without the slash. Files come in byte order, capitals first, so B.txt stands
// before a.txt.
TEST(StandInReports, ListingsReadBackToTheirSets) {
  struct Case {
    const char* file;
    Paths dirs, files;
  } cases[] = {
      {"dir_product.txt",
       {"$/Product/", "$/Product/Empty", "$/Product/Empty/", "$/Product/src", "$/Product/src/"},
       {"$/Product/B.txt", "$/Product/a.txt", "$/Product/src/main.c"}},
      {"dir_product_flat.txt",
       {"$/Product/", "$/Product/Empty", "$/Product/src"},
       {"$/Product/B.txt", "$/Product/a.txt"}},
      {"dir_empty.txt", {"$/Product/Empty/"}, {}},
  };
  for (const Case& c : cases) {
    ProjectDirs dirs;
    ProjectFiles files;
    std::vector<std::string_view> unsafe;
    // Kept in a named variable because unsafe holds string_views, which must not outlive the text
    // they may point into.
    const std::string text = Expected(c.file);
    ParseFileList(text, NoLeadBytes, &dirs, &files, &unsafe);
    EXPECT_EQ(Paths(dirs.begin(), dirs.end()), c.dirs) << c.file;
    EXPECT_EQ(Paths(files.begin(), files.end()), c.files) << c.file;
    EXPECT_TRUE(unsafe.empty()) << c.file;
  }
}

using Comments = std::map<int32_t, std::string>;  // version to comment

// A version without a comment must come back with an empty one, not be left out. A comment of
// several lines is expected as a single line.
TEST(StandInReports, HistoriesReadBackToTheirVersions) {
  Comments twelve;
  for (int v = 1; v <= 12; ++v) twelve[v] = " Change " + std::to_string(v);
  struct Case {
    const char* file;
    Comments versions;
  } cases[] = {
      {"history_main.txt",
       {{1, " Initial version"}, {2, ""}, {3, " Fixed the parser and kept the old entry point"}}},
      {"history_quotes.txt",
       {{1, " He said \"hi\""},
        {2, " Path \"C:\\dir\\\" and C:\\dir\\ \\\\server\\share\\ tab\there"},
        {3, " Summary Details after a blank line"}}},
      {"history_twelve.txt", twelve},
      {"history_top.txt", {{1, ""}, {2, " New year"}}},
  };
  for (const Case& c : cases) {
    const FileHistory history = ParseHistory(Expected(c.file), NoLeadBytes);
    Comments comments;
    // Keyed by version number, so the order in which the parser returns the versions plays no part
    // in the comparison.
    for (const HistoryVersion& v : history.versions) comments[v.number] = v.comment;
    EXPECT_EQ(comments, c.versions) << c.file;
    EXPECT_EQ(history.missingCount, 0) << c.file;
    EXPECT_FALSE(history.damaged) << c.file;
  }
}

}  // namespace
}  // namespace tessark

#endif  // _WIN32
