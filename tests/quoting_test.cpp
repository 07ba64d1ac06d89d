#include <gtest/gtest.h>

#include "base/command_line.h"
#include "services/command_runner.h"
#include "quoting_cases.h"

namespace tessark {
namespace {

class Quoting : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(Quoting, EveryValueReachesTheClientsExactlyAndPrintsMasked) {
  const QuotedRun r = RunQuotingCase(GetParam());
  ASSERT_EQ(r.commands.size(), 3u);
  FakePlatform platform;
  tessark::Run run(platform);
  run.settings = r.settings;
  for (size_t i = 0; i < r.commands.size(); ++i) {
    EXPECT_EQ(SplitCommandLine(r.commands[i]), r.arguments[i]) << r.commands[i];
    EXPECT_EQ(SplitCommandLine(MaskPasswords(run, r.commands[i])), r.shown[i]) << r.commands[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, Quoting, ::testing::ValuesIn(QuotingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The forms of ordinary values stay as they were.
TEST(Quoting, OrdinaryValuesKeepTheirForm) {
  const QuotedRun plain = RunQuotingCase(QuotingCases()[0]);
  EXPECT_EQ(plain.settings.vssLogin, "-Yjo,s3cret");
  EXPECT_EQ(plain.settings.svnUserOption, "--username \"jo\"");
  EXPECT_EQ(plain.settings.svnPasswordOption, "--password svn-pw");
  const QuotedRun blanks = RunQuotingCase(QuotingCases()[1]);
  EXPECT_EQ(blanks.settings.vssLogin, "-Y\"Jane Doe,pass word\"");
  EXPECT_EQ(blanks.settings.svnUserOption, "--username \"Jane Doe\"");
  EXPECT_EQ(blanks.settings.svnPasswordOption, "--password \"two words\"");
  EXPECT_EQ(blanks.commands[0].substr(blanks.commands[0].find(" DIR ")),
            " DIR \"$/My Product\" -I- -R \"-O@Migration Work" + std::string(kFileListName) +
                "\" -Y\"Jane Doe,pass word\"");
}

}  // namespace
}  // namespace tessark
