/*
 * Runs each case through RunQuotingCase, splits the commands it built back into arguments and
 * compares them with the configured values; the echoed lines must split the same way with the
 * passwords masked. A second test pins the exact text for two ordinary cases.
 */
#include <gtest/gtest.h>

#include "base/command_line.h"
#include "quoting_cases.h"
#include "services/command_runner.h"

namespace tessark {
namespace {

class Quoting : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(Quoting, EveryValueReachesTheClientsExactlyAndPrintsMasked) {
  const QuotedRun r = RunQuotingCase(GetParam());
  // Both sizes are asserted first because the loop indexes the commands, echoes, arguments and
  // masked forms in step.
  ASSERT_EQ(r.commands.size(), 5u);
  ASSERT_EQ(r.echoed.size(), 5u);
  for (size_t i = 0; i < r.commands.size(); ++i) {
    EXPECT_EQ(SplitCommandLine(r.commands[i]), r.arguments[i]) << r.commands[i];
    EXPECT_EQ(SplitCommandLine(r.echoed[i]), r.shown[i]) << r.echoed[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, Quoting, ::testing::ValuesIn(QuotingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The forms of ordinary values stay as they were.
TEST(Quoting, OrdinaryValuesKeepTheirForm) {
  // Cases are picked by position, so "Plain" and "Blanks" must stay first and second in the table.
  const QuotedRun plain = RunQuotingCase(QuotingCases()[0]);
  auto written = [](const std::vector<CommandArg>& option) {
    return Command().Option(option).Text();
  };
  EXPECT_EQ(plain.settings.vssLogin.text, "-Yjo,s3cret");
  EXPECT_EQ(written(plain.settings.svnUserOption), "--username \"jo\"");
  // The password is quoted only where it needs it, unlike the user name, which has quotes even
  // around "jo".
  EXPECT_EQ(written(plain.settings.svnPasswordOption), "--password svn-pw");
  const QuotedRun blanks = RunQuotingCase(QuotingCases()[1]);
  EXPECT_EQ(blanks.settings.vssLogin.text, "-Y\"Jane Doe,pass word\"");
  EXPECT_EQ(written(blanks.settings.svnUserOption), "--username \"Jane Doe\"");
  EXPECT_EQ(written(blanks.settings.svnPasswordOption), "--password \"two words\"");
  EXPECT_EQ(blanks.echoed[0].substr(blanks.echoed[0].find(" -Y")), " -Y\"Jane Doe,********\"");
  EXPECT_EQ(blanks.commands[1].substr(blanks.commands[1].find(" HISTORY ")),
            " HISTORY -I- \"-O@" + blanks.settings.workDir + kFileHistName +
                "\" \"$/My Product/f.txt\" -Y\"Jane Doe,pass word\"");
  EXPECT_EQ(blanks.commands[0].substr(blanks.commands[0].find(" DIR ")),
            " DIR \"$/My Product\" -I- -R \"-O@Migration Work" + std::string(kFileListName) +
                "\" -Y\"Jane Doe,pass word\"");
}

}  // namespace
}  // namespace tessark
