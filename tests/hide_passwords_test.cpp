// HIDEPASSWORDS=1: the passwords leave the command lines; the SourceSafe
// login goes into the environment, svn's password to its standard input.
#include <gtest/gtest.h>

#include "base/command_line.h"
#include "fake_platform.h"
#include "helpers/settings_fixture.h"
#include "services/command_runner.h"
#include "services/settings.h"
#include "subversion/svn_client.h"

namespace tessark {
namespace {

const std::string kSep(1, kPathSeparator);

// The constructor fills in the whole profile but loads nothing, so a test adds its own keys first
// and then calls Load. A key set after Load would not reach `settings`.
struct Fixture {
  FakePlatform platform;
  Settings settings;
  Fixture() { ConfigureSettingsBlock(platform, "$/Product"); }
  bool Load() { return LoadSettings(platform, "config.ini", &settings); }
};

// Each row loads a fresh Fixture, so no key or output carries over from the row before. The first
// three rows expect the same result: an absent, an empty and a "0" key all leave both passwords on
// the lines.
TEST(HidePasswords, TakesThePasswordsOffTheLines) {
  struct Case {
    const char* hide;  // nullptr: key absent
    std::string vssPassword, svnPassword;
    std::string vssLogin, svnOption;  // as written
    std::optional<std::string> input;
    std::string ssUser, ssPassword;
  } cases[] = {
      {nullptr, "vpw", "spw", "-Yjo,vpw", "--password spw", std::nullopt, "", ""},
      {"", "vpw", "spw", "-Yjo,vpw", "--password spw", std::nullopt, "", ""},
      {"0", "vpw", "spw", "-Yjo,vpw", "--password spw", std::nullopt, "", ""},
      {"1", "vpw", "spw", "", "--password-from-stdin", "spw", "jo", "vpw"},
      // The bytes as configured: no quoting, no escapes, no line end.
      {"1", "two words", "a \"b\" c\\", "", "--password-from-stdin", "a \"b\" c\\", "jo",
       "two words"},
      // No password: no option, and nothing for the standard input.
      {"1", "", "", "", "", std::nullopt, "jo", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hide ? c.hide : "(absent)") + " " + c.svnPassword);
    Fixture f;
    // A null `hide` leaves the key out of the profile, which keeps the absent row apart from the
    // empty one.
    if (c.hide) f.platform.profile["HIDEPASSWORDS"] = c.hide;
    f.platform.profile["VSSUSER"] = "jo";
    f.platform.profile["VSSPASSWORD"] = c.vssPassword;
    f.platform.profile["SVNUSER"] = "jo";
    f.platform.profile["SVNPASSWORD"] = c.svnPassword;
    ASSERT_TRUE(f.Load());
    EXPECT_EQ(f.settings.vssLogin.text, c.vssLogin);
    // The option is read back through a Command because it has three sides to check: the text that
    // is run, the text that is shown, and the bytes for standard input.
    Command option;
    option.Option(f.settings.svnPasswordOption);
    EXPECT_EQ(option.Text(), c.svnOption);
    // With "1" the shown text equals the run text, as it holds no password to mask. Otherwise
    // "--password spw" is run but "--password ********" is shown.
    EXPECT_EQ(option.Shown(), c.hide && *c.hide == '1' ? c.svnOption : "--password ********");
    // An absent input differs from an empty one: the row without a password expects std::nullopt,
    // not "".
    EXPECT_EQ(option.Input(), c.input);
    EXPECT_EQ(f.settings.ssUser, c.ssUser);
    EXPECT_EQ(f.settings.ssPassword, c.ssPassword);
  }
}

// "01" shows that the value is compared as text, not as a number. The whole output is compared, so
// the message must be the only thing printed.
TEST(HidePasswords, RejectsAnyOtherValue) {
  for (const char* value : {"yes", "01", "2", "true"}) {
    Fixture f;
    f.platform.profile["HIDEPASSWORDS"] = value;
    EXPECT_FALSE(f.Load()) << value;
    EXPECT_EQ(f.platform.output, "HIDEPASSWORDS must be 0 or 1\n") << value;
  }
}

// A password without a user touches neither variable, as the second row shows.
TEST(HidePasswords, PutsTheSourceSafeLoginIntoTheEnvironment) {
  struct Case {
    const char* hide;
    const char* user;
    const char* password;
    std::vector<std::string> put, removed;
  } cases[] = {
      {"0", "jo", "pw", {}, {}},
      {"1", "", "pw", {}, {}},
      {"1", "jo", "pw", {"SSUSER=jo", "SSPWD=pw"}, {}},
      {"1", "Jane Doe", "two words", {"SSUSER=Jane Doe", "SSPWD=two words"}, {}},
      // As -Yjo: no password, whatever the operator's environment holds.
      {"1", "jo", "", {"SSUSER=jo"}, {"SSPWD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hide) + " " + c.user + " " + c.password);
    Fixture f;
    f.platform.profile["HIDEPASSWORDS"] = c.hide;
    f.platform.profile["VSSUSER"] = c.user;
    f.platform.profile["VSSPASSWORD"] = c.password;
    ASSERT_TRUE(f.Load());
    PutLoginEnvironment(f.platform, f.settings);
    EXPECT_EQ(f.platform.environment, c.put);
    // An empty password must remove SSPWD, not set it to an empty value: the last row expects
    // "SSPWD" here and no "SSPWD=" among the variables put.
    EXPECT_EQ(f.platform.removedEnvironment, c.removed);
  }
}

// Every attempt, retries included, gets the password on its standard input;
// no line started or printed holds it.
TEST(HidePasswords, EveryAttemptFeedsThePasswordToTheChild) {
  Fixture f;
  f.platform.profile["HIDEPASSWORDS"] = "1";
  f.platform.profile["SVNUSER"] = "jo";
  f.platform.profile["SVNPASSWORD"] = "s3 cret";
  f.platform.profile["DEBUG"] = "1";
  f.platform.profile["AUTORETRY"] = "1";
  tessark::Settings settings;
  // The run is made before the settings are loaded; the commands below still see the loaded values
  // through `run.settings`.
  tessark::Run run(f.platform, settings);
  ASSERT_TRUE(LoadSettings(f.platform, "config.ini", &settings));
  // One outcome for each start, in order: the update fails, its retry succeeds, then the info
  // succeeds.
  f.platform.outcomes = {FakePlatform::Exit(1), FakePlatform::Exit(0), FakePlatform::Exit(0)};
  EXPECT_TRUE(RunCommand(run, SvnServerCommand(run.settings, {"update"}, "root")));
  std::string output;
  EXPECT_TRUE(RunForOutput(run, SvnServerCommand(run.settings, {"info"}, "url"), &output));
  // A command without the option gets no input.
  EXPECT_TRUE(RunCommand(run, SvnCommand(run.settings, {"cleanup"})));

  const std::string svn = "svnbin" + kSep + kSvnExeName;
  const std::string update =
      svn + " update --non-interactive --username \"jo\" --password-from-stdin \"root\"";
  const std::string info =
      svn + " info --non-interactive --username \"jo\" --password-from-stdin \"url\"";
  // The update stands twice, for the failed attempt and its retry, with the same text.
  EXPECT_EQ(f.platform.commands,
            (std::vector<std::string>{update, update, info, svn + " cleanup"}));
  // An ASSERT, since the checks below index up to 3 and must not run on a shorter list.
  ASSERT_EQ(f.platform.commandStreams.size(), 4u);
  // Streams 0 and 1 are the two update attempts and 2 is the info; 3, the cleanup, is checked
  // apart.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(f.platform.commandStreams[i].inputBytes, std::optional<std::string>("s3 cret"));
  }
  // The info has its output captured in a file and still gets its input: the two redirections work
  // together on one start.
  EXPECT_FALSE(f.platform.commandStreams[2].outputPath.empty());
  EXPECT_EQ(f.platform.commandStreams[3].inputBytes, std::nullopt);
  // Proves that the command line was printed at all; without it, the search for the password below
  // would also pass on empty output.
  EXPECT_NE(f.platform.output.find("Running [" + update + "]"), std::string::npos);
  EXPECT_EQ(f.platform.output.find("s3 cret"), std::string::npos);
}

}  // namespace
}  // namespace tessark
