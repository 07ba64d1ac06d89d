/*
 * Checks how a list of exclusions is parsed into an Exclusions and how IsExcluded then judges
 * paths by it, with letter case ignored.
 */
#include "base/exclusions.h"

#include <gtest/gtest.h>

#include <string>

namespace tessark {
namespace {

bool NoLeadBytes(unsigned char) {
  return false;
}

TEST(Exclusions, PathsAndNamePatternsIgnoringLetterCase) {
  Exclusions x;
  // Blanks around an item, the empty item in ";;" and the slash that ends a path item are
  // accepted. The "?" stands for exactly one character, so a.tmp is excluded and ab.tmp is not.
  ASSERT_TRUE(ParseExclusions(" $/Product/Binaries/ ; *.EXE;;?.tmp;obj ", NoLeadBytes, &x));
  const struct {
    const char* path;
    bool excluded;
  } cases[] = {
      {"$/Product/Binaries", true},
      {"$/product/binaries/tool/x.txt", true},
      {"$/Product/BinariesOld/x.txt", false},
      {"$/Product/src/setup.exe", true},
      {"$/Product/src/setup.exe.config", false},
      {"$/Product/src/a.tmp", true},
      {"$/Product/src/ab.tmp", false},
      {"$/Product/obj/", true},
      {"$/Product/obj/main.o", true},
      {"$/Product/src/objects.c", false},
      {"$/Product/src/main.c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsExcluded(x, c.path, NoLeadBytes), c.excluded) << c.path;
}

TEST(Exclusions, AnItemNeitherPathNorNameIsRefused) {
  Exclusions x;
  // One bad item refuses the whole list, as in the second, where $/P alone would do.
  for (const char* bad : {"bin/*.exe", "$/P;a\\b", "Product/Binaries"}) {
    EXPECT_FALSE(ParseExclusions(bad, NoLeadBytes, &x)) << bad;
  }
  EXPECT_TRUE(ParseExclusions("", NoLeadBytes, &x));
  EXPECT_TRUE(x.empty());
  EXPECT_FALSE(IsExcluded(x, "$/P/a.exe", NoLeadBytes));
}

}  // namespace
}  // namespace tessark
