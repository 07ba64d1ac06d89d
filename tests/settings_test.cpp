/*
 * Checks how LoadSettings turns configuration keys into a Settings object, and which single
 * message it prints when a rule fails. A test builds a Fixture whose fake platform holds a passing
 * configuration, changes keys, files or folders in that platform's maps, and only then calls Load,
 * since the rules are judged during that call. It then compares the settings, the whole printed
 * output and the folders present afterwards. Tests with many inputs keep them in a local table and
 * build a new Fixture for each row, so no key or created folder leaks from one row into the next.
 */
#include "services/settings.h"

#include <gtest/gtest.h>

#include "base/command_line.h"
#include "fake_platform.h"
#include "helpers/settings_fixture.h"

namespace tessark {
namespace {

// A string rather than a char, so that a literal followed by kSep, as in "svnbin" + kSep,
// concatenates. With a char that expression would be pointer arithmetic on the literal.
const std::string kSep(1, kPathSeparator);

// Puts in one separator whatever the parts hold; it neither skips an empty part nor looks for a
// trailing separator. Join("", "start") therefore gives a path that begins with the separator,
// which the work folder test uses as its full path.
std::string Join(const std::string& a, const std::string& b) {
  return a + kSep + b;
}

// A configuration on which every rule passes.
struct Fixture {
  // Stands in for the configuration, the files and the folders at once: profile holds the keys,
  // files and dirs what exists. Changes made here count only if they come before Load.
  FakePlatform platform;
  Settings settings;
  Fixture() { ConfigureSettingsBlock(platform, "$/Product"); }
  // Fills settings and returns whether the configuration was accepted. The tests set the keys in
  // platform.profile and not in a file of this name.
  bool Load() { return LoadSettings(platform, "config.ini", &settings); }
};

TEST(LoadSettings, AcceptsAValidConfiguration) {
  Fixture f;
  ASSERT_TRUE(f.Load());
  // The output is compared whole, so an accepted configuration must load without a word, not
  // merely without an error.
  EXPECT_EQ(f.platform.output, "");
  EXPECT_EQ(f.settings.ssExe.text, Join("vss", kSsExeName));
  EXPECT_EQ(f.settings.svnExe.text, Join("svnbin", kSvnExeName));
  EXPECT_EQ(f.settings.ssDir, "db");
  EXPECT_EQ(f.settings.migrateDir, Join("work", "_migrate"));
  // The folder is in the fake platform only because Load made it: the rejection tests start from
  // the same fixture and find it missing.
  EXPECT_EQ(f.platform.dirs.count(Join("work", "_migrate")), 1u);
  EXPECT_EQ(f.settings.vssLogin.text, "");
  // The svn options are lists of arguments, empty when the key is absent, while the SourceSafe
  // login is one ready piece of text. That is why one is tested with empty() and the other against
  // "".
  EXPECT_TRUE(f.settings.svnUserOption.empty());
  EXPECT_TRUE(f.settings.svnPasswordOption.empty());
  EXPECT_FALSE(f.settings.debugOutput);
  EXPECT_FALSE(f.settings.autoRetry);
}

// Each row breaks the passing configuration in one or more ways and expects exactly one message.
// The comparison is with the whole output, so a second rule reporting as well would fail the row.
// The two rows that break several rules pin the order: the client before everything else, and
// VSSPROJ before WORKDIR.
TEST(LoadSettings, RejectsTheFirstFailingRuleOnly) {
  const std::string ssPath = Join("vss", kSsExeName);
  const std::string svnPath = Join("svnbin", kSvnExeName);
  struct Case {
    const char* name;
    // Runs on the finished fixture just before Load. The lambdas that capture by reference use
    // ssPath and svnPath, which are declared ahead of the table and so outlive it.
    std::function<void(FakePlatform&)> breakIt;
    // The path after "Looking for" is the one really tried. With the folder key absent it is the
    // bare file name with no separator in front, otherwise the program would be sought in the root
    // folder.
    std::string message;
  } cases[] = {
      {"missing client", [&](FakePlatform& p) { p.files.erase(ssPath); },
       "VSSWIN32 does not point at the VSS\\Win32 directory which contains the ss.exe file. "
       "(Looking for: " +
           ssPath + ")\n"},
      {"absent VSSWIN32 key", [](FakePlatform& p) { p.profile.erase("VSSWIN32"); },
       "VSSWIN32 does not point at the VSS\\Win32 directory which contains the ss.exe file. "
       "(Looking for: " +
           std::string(kSsExeName) + ")\n"},
      {"no data folder", [](FakePlatform& p) { p.dirs.erase(Join("db", "data")); },
       "VSSDIR does not VSS repository (with a Data directory beneath it).  (Looking for: " +
           Join("db", "data") + ")\n"},
      {"two-character VSSPROJ", [](FakePlatform& p) { p.profile["VSSPROJ"] = "$/"; },
       "VSSPROJ is not set (also must have a project name e.g. $/myProject)\n"},
      {"missing svn", [&](FakePlatform& p) { p.files.erase(svnPath); },
       "SVNWIN32 does not point at the SVN\\bin directory which contains the svn.exe file. "
       "(Looking for: " +
           svnPath + ")\n"},
      {"empty SVNURL", [](FakePlatform& p) { p.profile.erase("SVNURL"); },
       "SVNURL is not set (must be the URL of the repository to check in to)\n"},
      {"two-character SVNPROJ", [](FakePlatform& p) { p.profile["SVNPROJ"] = "$/"; },
       "SVNPROJ is not set (also must have a project name e.g. $/myProject)\n"},
      {"SVNPROJ without $/", [](FakePlatform& p) { p.profile["SVNPROJ"] = "Product/trunk"; },
       "SVNPROJ must be a project path beginning with $/, such as $/Product\n"},
      {"SVNPROJ of a slash alone", [](FakePlatform& p) { p.profile["SVNPROJ"] = "/Product"; },
       "SVNPROJ must be a project path beginning with $/, such as $/Product\n"},
      {"SVNPROJ of a dollar alone", [](FakePlatform& p) { p.profile["SVNPROJ"] = "$Product"; },
       "SVNPROJ must be a project path beginning with $/, such as $/Product\n"},
      {"missing WORKDIR", [](FakePlatform& p) { p.dirs.erase("work"); },
       "WORKDIR does not point at an existing directory\n"},
      {"every rule failing",
       [](FakePlatform& p) {
         // With nothing left, every later rule would fail too, yet only the first one, about the
         // client, may speak.
         p.profile.clear();
         p.files.clear();
         p.dirs.clear();
       },
       "VSSWIN32 does not point at the VSS\\Win32 directory which contains the ss.exe file. "
       "(Looking for: " +
           std::string(kSsExeName) + ")\n"},
      {"VSSPROJ and WORKDIR both bad",
       [](FakePlatform& p) {
         // One character is below the three that VSSPROJ needs, and the missing work folder breaks
         // a later rule, which must stay silent.
         p.profile["VSSPROJ"] = "$";
         p.dirs.erase("work");
       },
       "VSSPROJ is not set (also must have a project name e.g. $/myProject)\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.breakIt(f.platform);
    EXPECT_FALSE(f.Load()) << c.name;
    EXPECT_EQ(f.platform.output, c.message) << c.name;
    // The mirror root may be made only after all rules have passed, so a refused configuration
    // leaves nothing behind in the work folder.
    EXPECT_EQ(f.platform.dirs.count(Join("work", "_migrate")), 0u) << c.name;
  }
}

// The client judges VSSPROJ itself; SVNPROJ maps into the repository
// without its first two characters, so it must begin with them.
TEST(LoadSettings, ProjectNamesNeedThreeCharactersOnly) {
  // "abc" is the shortest value accepted and has no $/ in front; "$/", one character shorter, is
  // refused in the table above.
  for (const char* value : {"$/A", "abc", "Product"}) {
    Fixture f;
    f.platform.profile["VSSPROJ"] = value;
    EXPECT_TRUE(f.Load()) << value;
  }
  // The second value shows that a backslash after the dollar serves as well as a slash, as
  // SourceSafe users may write either.
  for (const char* value : {"$/A", "$\\Product\\trunk"}) {
    Fixture f;
    f.platform.profile["SVNPROJ"] = value;
    EXPECT_TRUE(f.Load()) << value;
  }
}

// Checks both the text of the credential options and, for the svn password, that the text splits
// back into the value it came from. Quoting has to be exact here: an unescaped blank or quote
// would change the number or content of the arguments the tool receives.
TEST(LoadSettings, BuildsTheCredentialFragments) {
  struct Case {
    // Added to the passing configuration, which sets no credentials itself; the first row, with no
    // keys, shows that all three fragments then stay empty.
    std::map<std::string, std::string> keys;
    std::string vssLogin, svnUser, svnPassword;
  } cases[] = {
      {{}, "", "", ""},
      {{{"VSSUSER", "admin"}}, "-Yadmin", "", ""},
      {{{"VSSUSER", "admin"}, {"VSSPASSWORD", "secret"}}, "-Yadmin,secret", "", ""},
      // The password is not read without a user.
      {{{"VSSPASSWORD", "secret"}}, "", "", ""},
      // A blank anywhere puts user, comma and password in one pair of quotes.
      {{{"VSSUSER", "Jane Doe"}, {"VSSPASSWORD", "pw"}}, "-Y\"Jane Doe,pw\"", "", ""},
      {{{"VSSUSER", "jane"}, {"VSSPASSWORD", "two words"}}, "-Y\"jane,two words\"", "", ""},
      {{{"VSSUSER", "Jane Doe"}}, "-Y\"Jane Doe\"", "", ""},
      // A tab would split the option as a blank does.
      {{{"VSSUSER", "a\tb"}}, "-Y\"a\tb\"", "", ""},
      // A quote inside is escaped, in quotes or not; so are the backslashes
      // before it and, in quotes, a trailing run.
      {{{"VSSUSER", "jo"}, {"VSSPASSWORD", "a\\\"b"}}, "-Yjo,a\\\\\\\"b", "", ""},
      {{{"VSSUSER", "jo"}, {"VSSPASSWORD", "pw \\"}}, "-Y\"jo,pw \\\\\"", "", ""},
      {{{"SVNUSER", "say \"x\""}}, "", "--username \"say \\\"x\\\"\"", ""},
      {{{"SVNUSER", "dom\\"}}, "", "--username \"dom\\\\\"", ""},
      {{{"SVNUSER", "jane"}}, "", "--username \"jane\"", ""},
      {{{"SVNUSER", "Jane Doe"}}, "", "--username \"Jane Doe\"", ""},
      {{{"SVNPASSWORD", "secret"}}, "", "", "--password secret"},
      {{{"SVNUSER", "jane"}, {"SVNPASSWORD", "secret"}},
       "",
       "--username \"jane\"",
       "--password secret"},
      // A blank or a quote would split or mangle the password: it is quoted.
      {{{"SVNPASSWORD", "two words"}}, "", "", "--password \"two words\""},
      {{{"SVNPASSWORD", "say\"hi"}}, "", "", "--password \"say\\\"hi\""},
      {{{"SVNPASSWORD", "end \\"}}, "", "", "--password \"end \\\\\""},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The index operator adds a key or replaces the fixture's value, where insert would leave an
    // existing value alone.
    for (const auto& kv : c.keys) f.platform.profile[kv.first] = kv.second;
    ASSERT_TRUE(f.Load());
    // Renders an option as it would stand on a command line, so that the argument list can be
    // compared with the expected text. An empty list gives an empty text.
    auto written = [](const std::vector<CommandArg>& option) {
      return Command().Option(option).Text();
    };
    // For the password a\"b the backslash before the quote is doubled and the quote gets one of
    // its own, which makes three backslashes in a row. Without a blank no surrounding quotes are
    // added.
    EXPECT_EQ(f.settings.vssLogin.text, c.vssLogin);
    EXPECT_EQ(written(f.settings.svnUserOption), c.svnUser);
    EXPECT_EQ(written(f.settings.svnPasswordOption), c.svnPassword);
    // Whatever it holds, the password reaches svn as one argument.
    auto password = c.keys.find("SVNPASSWORD");
    if (password != c.keys.end()) {
      // Splitting undoes the quoting: the password that ends in a blank and a backslash is written
      // with two backslashes before the closing quote, and comes back with one. Left single, that
      // backslash would escape the closing quote.
      EXPECT_EQ(SplitCommandLine(written(f.settings.svnPasswordOption)),
                (std::vector<std::string>{"--password", password->second}));
    }
  }
}

TEST(LoadSettings, QuotesToolPathsWithABlank) {
  Fixture f;
  const std::string dir = "Program Files" + kSep + "VSS";
  f.platform.profile["VSSWIN32"] = dir;
  // The client must exist at the new path, or the first rule would refuse the configuration before
  // any quoting is seen.
  f.platform.files[Join(dir, kSsExeName)] = "";
  f.platform.profile["SVNWIN32"] = "svnbin" + kSep;  // a trailing separator gets no second one
  ASSERT_TRUE(f.Load());
  // The stored text is ready for a command line, so the quotes are part of it. The svn path has no
  // blank and stays bare.
  EXPECT_EQ(f.settings.ssExe.text, "\"" + Join(dir, kSsExeName) + "\"");
  EXPECT_EQ(f.settings.svnExe.text, Join("svnbin", kSvnExeName));
}

// The value is read as a leading integer and compared with 1, not matched as text. "01", "+1", "
// 1" and "1 and more" all give 1 and switch the flag on; "11" gives eleven and "yes" no number, so
// both leave it off.
TEST(LoadSettings, ReadsTheFlagsAsTheInteger1) {
  struct Case {
    const char* value;  // nullptr: key absent
    bool on;
  } cases[] = {{"1", true},    {"01", true}, {"+1", true},  {"1 and more", true},
               {" 1", true},   {"0", false}, {"2", false},  {"11", false},
               {"yes", false}, {"", false},  {"-1", false}, {nullptr, false}};
  for (const Case& c : cases) {
    Fixture f;
    // A std::string must not be assigned a null pointer, so the absent row leaves both keys out
    // instead.
    if (c.value) {
      f.platform.profile["DEBUG"] = c.value;
      f.platform.profile["AUTORETRY"] = c.value;
    }
    ASSERT_TRUE(f.Load());
    EXPECT_EQ(f.settings.debugOutput, c.on) << (c.value ? c.value : "(absent)");
    EXPECT_EQ(f.settings.autoRetry, c.on) << (c.value ? c.value : "(absent)");
  }
}

// A relative folder would move with every change of the current directory.
TEST(LoadSettings, MakesARelativeWorkFolderFull) {
  Fixture f;
  // The empty first part puts a separator in front, so this reads as a path from the root.
  const std::string full = Join(Join("", "start"), "work");
  // Tells the fake platform what the relative name resolves to; the settings must then carry the
  // resolved name and never the relative one.
  f.platform.fullPaths["work"] = full;
  ASSERT_TRUE(f.Load());
  EXPECT_EQ(f.settings.workDir, full);
  EXPECT_EQ(f.settings.migrateDir, Join(full, "_migrate"));
  EXPECT_EQ(f.platform.dirs.count(Join(full, "_migrate")), 1u);

  Fixture g;
  // An empty result stands for a failed resolution. The message names the value as configured,
  // since there is no full path to show.
  g.platform.fullPaths["work"] = "";  // cannot be made full
  EXPECT_FALSE(g.Load());
  EXPECT_EQ(g.platform.output, "WORKDIR cannot be made a full path (work)\n");
  EXPECT_EQ(g.platform.dirs.count(Join("work", "_migrate")), 0u);
}

TEST(LoadSettings, AnExistingMirrorRootIsNoError) {
  Fixture f;
  // This is the state a second run finds in the same work folder: the folder made by the first is
  // accepted silently.
  f.platform.dirs.insert(Join("work", "_migrate"));
  EXPECT_TRUE(f.Load());
  EXPECT_EQ(f.platform.output, "");
}

}  // namespace
}  // namespace tessark

namespace tessark {
namespace {

// Reads the keys that go with the time order once with values, once with RESUME alone and once all
// empty. The empty round pins the defaults and shows that an empty key does not trigger the "needs
// ORDER=time" refusal.
TEST(LoadSettings, ReadsTheOrderKeys) {
  Fixture f;
  const std::string svnadmin = Join("svnbin", kSvnadminExeName);
  // The time order needs svnadmin beside svn, so without this file the load would be refused.
  f.platform.files[svnadmin] = "";
  f.platform.files["authors.txt"] = "ann = anna\n";
  f.platform.profile.insert({{"ORDER", "Time"},
                             {"CHANGESETWINDOW", "300"},
                             {"AUTHORS", "authors.txt"},
                             {"DATEFORMAT", "dmy"},
                             {"FETCHJOBS", "32"}});
  ASSERT_TRUE(f.Load()) << f.platform.output;
  EXPECT_EQ(f.settings.order, MigrationOrder::kTime);
  EXPECT_EQ(f.settings.changesetWindow, 300);
  std::string author;
  bool mapped = false;
  // The file maps "ann" and the lookup asks for "ANN": names match without regard to case, and the
  // svn name comes back as written in the file.
  ASSERT_TRUE(MapAuthor(f.platform, f.settings.authors, "ANN", &author, &mapped));
  EXPECT_EQ(author, "anna");
  EXPECT_TRUE(f.settings.hasDateOrder);
  EXPECT_EQ(f.settings.dateOrder, DateOrder::kDmy);
  EXPECT_EQ(f.settings.svnadminExe.text, svnadmin);
  EXPECT_FALSE(f.settings.resume);

  Fixture resume;
  // RESUME is accepted here without ORDER=time, unlike the window, the authors file or the number
  // of fetch jobs.
  resume.platform.profile["RESUME"] = "1";
  ASSERT_TRUE(resume.Load()) << resume.platform.output;
  EXPECT_TRUE(resume.settings.resume);
  // Still the first fixture. 32 is the highest number accepted; 33 is refused in the table of bad
  // keys.
  EXPECT_EQ(f.settings.fetchJobs, 32);

  // Empty values count as absent.
  Fixture empty;
  empty.platform.profile.insert({{"ORDER", ""},
                                 {"CHANGESETWINDOW", ""},
                                 {"AUTHORS", ""},
                                 {"DATEFORMAT", ""},
                                 {"RESUME", ""},
                                 {"FETCHJOBS", ""}});
  ASSERT_TRUE(empty.Load()) << empty.platform.output;
  EXPECT_EQ(empty.settings.order, MigrationOrder::kFile);
  EXPECT_EQ(empty.settings.changesetWindow, 120);
  EXPECT_FALSE(empty.settings.hasDateOrder);
  // In file order svnadmin is not looked for, so its path stays empty and its absence is no error.
  EXPECT_EQ(empty.settings.svnadminExe.text, "");
  EXPECT_EQ(empty.settings.target, MigrationTarget::kWorkingCopy);
  EXPECT_FALSE(empty.settings.resume);
  EXPECT_EQ(empty.settings.fetchJobs, 1);
}

TEST(LoadSettings, TheLoadTargetTakesTheLoaderOfTheUrl) {
  struct Case {
    const char* url;
    std::string svnadmin, svnrdump;
  } cases[] = {
      {"file:///r", Join("svnbin", kSvnadminExeName), ""},
      {"svn://host/repo", "", Join("svnbin", kSvnrdumpExeName)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Fixture f;
    f.platform.files[Join("svnbin", kSvnadminExeName)] = "";
    f.platform.files[Join("svnbin", kSvnrdumpExeName)] = "";
    f.platform.profile.insert({{"ORDER", "time"}, {"TARGET", "Load"}});
    // Assigned and not inserted, because the fixture already has a SVNURL and insert would keep
    // that one.
    f.platform.profile["SVNURL"] = c.url;
    ASSERT_TRUE(f.Load()) << f.platform.output;
    EXPECT_EQ(f.settings.target, MigrationTarget::kLoad);
    EXPECT_EQ(f.settings.svnadminExe.text, c.svnadmin);
    // The path of the loader not chosen must be empty even though its file exists.
    EXPECT_EQ(f.settings.svnrdumpExe.text, c.svnrdump);
  }
  // The working copy, named, in either order.
  Fixture f;
  // Needs no ORDER=time, as TARGET=load does.
  f.platform.profile["TARGET"] = "workingcopy";
  ASSERT_TRUE(f.Load()) << f.platform.output;
  EXPECT_EQ(f.settings.target, MigrationTarget::kWorkingCopy);
}

// Each row is one refused combination with its one message. A key that needs the time order is
// refused even with its default value, as FETCHJOBS=1 shows. For TAGS, paths are compared after
// slashes are evened out: a trailing slash or backslashes still count as inside SVNPROJ, and "$"
// or "$/" counts as a folder that contains it.
TEST(LoadSettings, RejectsBadOrderKeysWithOneLine) {
  struct Case {
    std::map<std::string, std::string> keys;
    bool svnadmin;
    std::string message;
  } cases[] = {
      {{{"ORDER", "random"}}, true, "ORDER must be file or time\n"},
      {{{"CHANGESETWINDOW", "60"}}, true, "CHANGESETWINDOW needs ORDER=time\n"},
      {{{"ORDER", "file"}, {"AUTHORS", "authors.txt"}}, true, "AUTHORS needs ORDER=time\n"},
      {{{"DATEFORMAT", "dmy"}}, true, "DATEFORMAT needs ORDER=time\n"},
      {{{"FETCHJOBS", "1"}}, true, "FETCHJOBS needs ORDER=time\n"},
      {{{"TREE", "history"}}, true, "TREE needs ORDER=time\n"},
      {{{"ORDER", "time"}, {"TREE", "then"}}, true, "TREE must be current or history\n"},
      {{{"EXCLUDE", "$/Product/bin;obj/*.o"}},
       true,
       "EXCLUDE must be SourceSafe paths ($/Product/Binaries) and name patterns (*.exe), "
       "separated by ;\n"},
      {{{"TAGS", "$/Other/tags"}}, true, "TAGS needs ORDER=time\n"},
      {{{"ORDER", "time"}, {"SVNPROJ", "$/Product/trunk"}, {"TAGS", "$/Product/trunk/tags"}},
       true,
       "TAGS must be a project path beside SVNPROJ, neither inside the other (such as "
       "SVNPROJ=$/Product/trunk and TAGS=$/Product/tags)\n"},
      {{{"ORDER", "time"}, {"SVNPROJ", "$/Product/trunk"}, {"TAGS", "$/Product"}},
       true,
       "TAGS must be a project path beside SVNPROJ, neither inside the other (such as "
       "SVNPROJ=$/Product/trunk and TAGS=$/Product/tags)\n"},
      {{{"ORDER", "time"}, {"SVNPROJ", "$/Product/trunk"}, {"TAGS", "$/"}},
       true,
       "TAGS must be a project path beside SVNPROJ, neither inside the other (such as "
       "SVNPROJ=$/Product/trunk and TAGS=$/Product/tags)\n"},
      {{{"ORDER", "time"}, {"SVNPROJ", "$/Product/trunk"}, {"TAGS", "$/Product/trunk/"}},
       true,
       "TAGS must be a project path beside SVNPROJ, neither inside the other (such as "
       "SVNPROJ=$/Product/trunk and TAGS=$/Product/tags)\n"},
      {{{"ORDER", "time"}, {"SVNPROJ", "$/Product/trunk"}, {"TAGS", "$\\Product\\trunk\\t"}},
       true,
       "TAGS must be a project path beside SVNPROJ, neither inside the other (such as "
       "SVNPROJ=$/Product/trunk and TAGS=$/Product/tags)\n"},
      {{{"ORDER", "time"}, {"SVNPROJ", "$/Product/trunk"}, {"TAGS", "$"}},
       true,
       "TAGS must be a project path beside SVNPROJ, neither inside the other (such as "
       "SVNPROJ=$/Product/trunk and TAGS=$/Product/tags)\n"},
      {{{"ORDER", "time"}, {"SVNPROJ", "$/Product/trunk"}, {"TAGS", "Product/tags"}},
       true,
       "TAGS must be a project path beginning with $/, such as $/Product/tags\n"},
      {{{"ORDER", "time"}, {"SVNPROJ", "$/Product/trunk"}, {"TAGS", "/Product/tags"}},
       true,
       "TAGS must be a project path beginning with $/, such as $/Product/tags\n"},
      {{{"ORDER", "time"}, {"CHANGESETWINDOW", "two minutes"}},
       true,
       "CHANGESETWINDOW must be a number of seconds, such as 120\n"},
      {{{"ORDER", "time"}, {"CHANGESETWINDOW", "-5"}},
       true,
       "CHANGESETWINDOW must be a number of seconds, such as 120\n"},
      {{{"ORDER", "time"}, {"DATEFORMAT", "d.m.y"}}, true, "DATEFORMAT must be mdy, dmy or ymd\n"},
      {{{"ORDER", "time"}, {"FETCHJOBS", "0"}}, true, "FETCHJOBS must be a number from 1 to 32\n"},
      {{{"ORDER", "time"}, {"FETCHJOBS", "33"}}, true, "FETCHJOBS must be a number from 1 to 32\n"},
      {{{"ORDER", "time"}, {"FETCHJOBS", "-4"}}, true, "FETCHJOBS must be a number from 1 to 32\n"},
      {{{"ORDER", "time"}, {"FETCHJOBS", "four"}},
       true,
       "FETCHJOBS must be a number from 1 to 32\n"},
      {{{"ORDER", "time"}, {"AUTHORS", "missing.txt"}},
       true,
       "AUTHORS must name a readable file of user names (cannot read missing.txt)\n"},
      {{{"ORDER", "time"}, {"AUTHORS", "bad.txt"}},
       true,
       "AUTHORS must name a file of lines \"SourceSafe name = svn name\" (bad.txt:2 is not)\n"},
      {{{"ORDER", "time"}, {"AUTHORS", "latin1.txt"}},
       true,
       "AUTHORS must name a file in UTF-8 (latin1.txt:2 is not)\n"},
      {{{"RESUME", "yes"}}, true, "RESUME must be 0 or 1\n"},
      {{{"DRYRUN", "1"}, {"RESUME", "1"}},
       true,
       "RESUME=1 does not go with DRYRUN=1: a dry run neither continues a run nor keeps a "
       "journal\n"},
      {{{"RESUME", "2"}}, true, "RESUME must be 0 or 1\n"},
      {{{"ORDER", "time"}},
       false,
       "SVNWIN32 does not point at the SVN\\bin directory which contains the svnadmin.exe file. "
       "(Looking for: " +
           Join("svnbin", kSvnadminExeName) + ")\n"},
      {{{"ORDER", "time"}, {"TARGET", "dump"}}, true, "TARGET must be workingcopy or load\n"},
      {{{"TARGET", "load"}}, true, "TARGET=load needs ORDER=time\n"},
      {{{"ORDER", "file"}, {"TARGET", "LOAD"}}, true, "TARGET=load needs ORDER=time\n"},
      {{{"ORDER", "time"}, {"TARGET", "load"}},
       false,
       "SVNWIN32 does not point at the SVN\\bin directory which contains the svnadmin.exe file. "
       "(Looking for: " +
           Join("svnbin", kSvnadminExeName) + ")\n"},
      {{{"ORDER", "time"}, {"TARGET", "load"}, {"SVNURL", "svn://host/repo"}},
       true,
       "SVNWIN32 does not point at the SVN\\bin directory which contains the svnrdump.exe file. "
       "(Looking for: " +
           Join("svnbin", kSvnrdumpExeName) + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Fixture f;
    if (c.svnadmin) f.platform.files[Join("svnbin", kSvnadminExeName)] = "";
    f.platform.files["authors.txt"] = "ann = anna\n";
    // The second line has no equals sign, and the message counts lines from 1, hence bad.txt:2.
    f.platform.files["bad.txt"] = "ann = anna\nbob\n";
    f.platform.files["latin1.txt"] = "ann = anna\nJ\xFCrgen = juergen\n";
    for (const auto& [key, value] : c.keys) f.platform.profile[key] = value;
    EXPECT_FALSE(f.Load());
    EXPECT_EQ(f.platform.output, c.message);
    EXPECT_EQ(f.platform.dirs.count(Join("work", "_migrate")), 0u);
  }
}

// The dry run is where the AUTHORS file is made (its authors template):
// one that does not exist yet does not stop it, and stops a run.
TEST(LoadSettings, ADryRunGoesOnWithoutTheAuthorsFile) {
  Fixture f;
  f.platform.files[Join("svnbin", kSvnadminExeName)] = "";
  f.platform.profile["ORDER"] = "time";
  f.platform.profile["DRYRUN"] = "1";
  f.platform.profile["AUTHORS"] = "missing.txt";
  // Accepted and yet not silent: the missing file is reported as a notice. The same key without
  // DRYRUN is refused in the table above.
  EXPECT_TRUE(f.Load());
  EXPECT_EQ(f.platform.output,
            "AUTHORS names missing.txt, which does not exist yet; the dry run goes on without it "
            "and writes its authors template\n");
  // No mapping is loaded, so the dry run works with an empty list of authors.
  EXPECT_TRUE(f.settings.authors.empty());
}

TEST(LoadSettings, TakesTagsBesideTheProject) {
  // "$/Product/trunk2" begins with the text of "$/Product/trunk" but is a sibling, so the test for
  // one path inside the other has to stop at a separator and not compare bare prefixes.
  for (const char* tags : {"$/Product/tags", "$/Product/trunk2", "$/Product/tagsfolder/trunk"}) {
    SCOPED_TRACE(tags);
    Fixture f;
    f.platform.files[Join("svnbin", kSvnadminExeName)] = "";
    f.platform.profile.insert({{"ORDER", "time"}, {"TAGS", tags}});
    // Replaces the project the fixture has already set; insert would have kept "$/Product", which
    // contains all three tags paths.
    f.platform.profile["SVNPROJ"] = "$/Product/trunk";
    ASSERT_TRUE(f.Load()) << f.platform.output;
    EXPECT_EQ(f.settings.tags, tags);
  }
}

// PROGRESS and DRYRUN are matched as text, unlike DEBUG and AUTORETRY: "01" switches DEBUG on but
// is refused for DRYRUN. Absent and empty mean the default, which is progress shown and a real
// run.
TEST(LoadSettings, ReadsTheRunKeys) {
  struct Case {
    const char* progress;  // nullptr: key absent
    const char* dryRun;
    // The last two are compared only in accepted rows; in the refused ones their values have no
    // effect.
    bool accepted, showProgress, dry;
    std::string message;
  } cases[] = {
      {nullptr, nullptr, true, true, false, ""},
      {"", "", true, true, false, ""},
      {"auto", "0", true, true, false, ""},
      {"AUTO", "1", true, true, true, ""},
      {"0", nullptr, true, false, false, ""},
      {"1", nullptr, false, true, false, "PROGRESS must be auto or 0\n"},
      {"off", nullptr, false, true, false, "PROGRESS must be auto or 0\n"},
      {nullptr, "yes", false, true, false, "DRYRUN must be 0 or 1\n"},
      {nullptr, "01", false, true, false, "DRYRUN must be 0 or 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.progress ? c.progress : "(absent)") + " " +
                 (c.dryRun ? c.dryRun : "(absent)"));
    Fixture f;
    if (c.progress) f.platform.profile["PROGRESS"] = c.progress;
    if (c.dryRun) f.platform.profile["DRYRUN"] = c.dryRun;
    EXPECT_EQ(f.Load(), c.accepted);
    EXPECT_EQ(f.platform.output, c.message);
    // After a refusal the settings are not checked, as only the message and the result are
    // promised.
    if (!c.accepted) continue;
    EXPECT_EQ(f.settings.progress, c.showProgress);
    EXPECT_EQ(f.settings.dryRun, c.dry);
  }
}

TEST(LoadSettings, ADryRunWorksInAFolderOfItsOwn) {
  Fixture f;
  f.platform.profile["DRYRUN"] = "1";
  ASSERT_TRUE(f.Load());
  const std::string folder = Join("work", kDryRunFolder);
  // The work folder itself moves one level down, so every path derived from it follows. With
  // WORKDIR "work" the mirror tree is named below the dry run's folder and not directly in "work".
  EXPECT_EQ(f.settings.workDir, folder);
  EXPECT_EQ(f.platform.dirs.count(folder), 1u);
  // The mirror tree of a real run is neither made nor named.
  EXPECT_EQ(f.platform.dirs.count(Join("work", "_migrate")), 0u);
  EXPECT_EQ(f.settings.migrateDir, Join(folder, "_migrate"));
}

}  // namespace
}  // namespace tessark
