// The INI reader of the platform layer against one fixture set, so that the
// POSIX reader and GetPrivateProfileStringA (the Windows build, run under
// wine) are held to the same values: tests/ini/expected.txt lists them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tessark {
namespace {

const std::string kIniDir = std::string(TESTS_SOURCE_DIR) + "/ini/";

// One checked line of expected.txt: file, section, key, default and expected value, in that order
// and separated by tabs. line serves the failure messages.
struct Row {
  int line = 0;
  std::string file, section, key, defaultValue, expected;
};

// "[text]" without its brackets, with each \xHH turned into its byte.
bool Unbracket(const std::string& field, std::string* out) {
  // The brackets make spaces at either end of a value visible. "[]" is a valid empty value, while
  // a field with no brackets is malformed.
  if (field.size() < 2 || field.front() != '[' || field.back() != ']') return false;
  out->clear();
  for (size_t i = 1; i + 1 < field.size(); ++i) {
    // The four characters of an escape must end before the closing bracket. In "[\x41]" i is 1 and
    // the size 6, so 5 < 6 holds and the byte 0x41 is added; "[\x4]" has size 5 and is copied as
    // it stands.
    if (field.compare(i, 2, "\\x") == 0 && i + 4 < field.size()) {
      *out += static_cast<char>(std::strtol(field.substr(i + 2, 2).c_str(), nullptr, 16));
      // The loop's own ++i steps over the fourth character.
      i += 3;
    } else {
      *out += field[i];
    }
  }
  return true;
}

std::vector<Row> LoadExpected() {
  std::string text;
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
  EXPECT_EQ(SystemPlatform().ReadWholeFile(kIniDir + "expected.txt", &text), ReadStatus::kOk);
  std::vector<Row> rows;
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank lines and comments are skipped, so that the number is the one an editor
    // shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      fields.push_back(line.substr(from, tab - from));
    }
    fields.push_back(line.substr(from));
    Row row;
    row.line = number;
    bool ok = fields.size() == 5 && Unbracket(fields[3], &row.defaultValue) &&
              Unbracket(fields[4], &row.expected);
    EXPECT_TRUE(ok) << "expected.txt line " << number << " is malformed";
    if (!ok) continue;
    row.file = fields[0];
    row.section = fields[1];
    row.key = fields[2];
    rows.push_back(row);
  }
  return rows;
}

TEST(IniReader, ReadsEveryFixtureKeyAsGetPrivateProfileStringDoes) {
  std::vector<Row> rows = LoadExpected();
  // Without rows the loop below would pass having compared nothing.
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    EXPECT_EQ(SystemPlatform().ReadProfileString(row.section, row.key, row.defaultValue,
                                                 kIniDir + row.file),
              row.expected)
        << "expected.txt line " << row.line << ": " << row.file << " [" << row.section << "] "
        << row.key;
  }
}

}  // namespace
}  // namespace tessark
