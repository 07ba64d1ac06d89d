#include "base/multibyte.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace tessark {
namespace {

// 0x95 0x5C is one Shift-JIS character whose trail byte is '\'.
const std::string kDbcsPath =
    "a\x95\x5C"
    "b\\c";

TEST(Multibyte, SearchesSkipTrailBytes) {
  EXPECT_EQ(FindChar(kDbcsPath, '\\', ShiftJisLeadByte), 4u);
  EXPECT_EQ(FindChar(kDbcsPath, '\\', NoLeadBytes), 2u);
  EXPECT_EQ(FindLastChar("x\x95\x5C", '\\', ShiftJisLeadByte), std::string::npos);
  EXPECT_EQ(FindLastChar(kDbcsPath, '\\', ShiftJisLeadByte), 4u);
  EXPECT_EQ(FindText("\x95\x5C"
                     "ab",
                     "\x5C"
                     "a",
                     ShiftJisLeadByte),
            std::string::npos);
  EXPECT_EQ(FindText("\x95\x5C"
                     "ab",
                     "ab", ShiftJisLeadByte),
            2u);

  std::string replaced = kDbcsPath;
  ReplaceChar(replaced, '\\', '/', ShiftJisLeadByte);
  EXPECT_EQ(replaced,
            "a\x95\x5C"
            "b/c");
}

TEST(Multibyte, LeadByteAtTheEndStandsAlone) {
  EXPECT_EQ(FindChar("ab\x95", '\x95', ShiftJisLeadByte), 2u);
  EXPECT_EQ(CompareMultibyte("a\x95", "a\x95", ShiftJisLeadByte), 0);
}

TEST(Multibyte, ComparesCharactersAsLeadTimes256PlusTrail) {
  struct Case {
    std::string a, b;
    int single, dbcs;  // sign of the comparison in each code page
  } cases[] = {
      {"B", "a", -1, -1},
      {"src.old", "src/", -1, -1},
      {"ab", "abc", -1, -1},
      {"abc", "abc", 0, 0},
      // Single-byte: 0x5C < 0xA0. Double-byte: 0x95A0 > 0x955C.
      {"\x95\xA0", "\x95\x5C", 1, 1},
      // Single-byte: 0x95 > 0x41 at the first byte. Double-byte: the first
      // character 0x9541 is one unit, still greater than 'A'.
      {"\x95\x41", "A", 1, 1},
      // 0x81 0x40 (one character) against 0x81 then nothing: longer sorts last.
      {"\x81\x40", "\x81", 1, 1},
      // A two-byte character outweighs any one-byte one: 0x955C > 0x96.
      {"\x95\x5C", "\x96", -1, 1},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(CompareMultibyte(c.a, c.b, NoLeadBytes)), c.single) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(CompareMultibyte(c.a, c.b, ShiftJisLeadByte)), c.dbcs) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace tessark
