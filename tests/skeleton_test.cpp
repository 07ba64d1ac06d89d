/*
 * Tests the phase that builds a project's empty folder tree on disk, imports it into Subversion
 * and checks it out again. A fake platform takes the place of disk and processes: it records
 * folder calls and commands as text in order, keeps the set of existing folders and can be told
 * which exit codes commands give. Most tests have CreateDirectories build the tree first, because
 * ImportDirectories has to enter the local root before it can import. They then compare commands,
 * the folder each ran in and the folders left behind, so a change in the order of steps fails as
 * surely as a change in the text.
 */
#include "subversion/skeleton.h"

#include <gtest/gtest.h>

#include "base/command_line.h"
#include "fake_platform.h"
#include "helpers/settings_fixture.h"
#include "services/command_runner.h"

namespace tessark {
namespace {

const std::string kSep(1, kPathSeparator);

// Joins with the platform's separator and puts none before the first part, so {"w", "_migrate"}
// gives w/_migrate or w\_migrate and the expectations hold on either system.
std::string Path(std::initializer_list<const char*> parts) {
  std::string path;
  for (const char* part : parts) path += (path.empty() ? "" : kSep) + part;
  return path;
}

// The run is built from the platform and the settings, so both must stay declared above it:
// members are initialised in declaration order. Tests change settings after construction and
// expect the run to see the change.
struct Fixture {
  FakePlatform platform;
  Settings settings = RunSettings();
  Run run{platform, settings};
  const std::string workDir = "w";
  const std::string migrateDir = Path({"w", "_migrate"});
  const std::string root = Path({"w", "_migrate", "Product"});
  Fixture() {
    Settings& s = settings;
    s.svnUrl = "file:///r";
    s.svnProject = s.vssProject = "$/Product";
    s.svnUserOption = {"--username", Quoted("jo")};
    // Secret takes the text for the command line and the text for printed output; the command
    // expectations use the first, the masking test the second.
    s.svnPasswordOption = {"--password", Secret("pw", "********")};
    platform.dirs = {workDir};
    platform.cwd = workDir;
  }
  // What the skeleton phase leaves for the import: the project root exists.
  void CreateRoot() {
    run.projectDirs = {"$/Product/"};
    CreateDirectories(run);
    // Drops the records of the setup but keeps the folders, so expected events begin with the
    // import's own first step.
    platform.events.clear();
    platform.output.clear();
  }
};

TEST(CreateDirectories, CreatesEveryPrefixOfEveryMirrorPath) {
  Fixture f;
  f.run.projectDirs = {"$/Product/", "$/Product/src", "$/Product/src/", "$/Product/Empty"};
  EXPECT_TRUE(CreateDirectories(f.run));
  EXPECT_EQ(f.platform.output, "##### Creating directories\n");
  EXPECT_EQ(f.platform.dirs,
            (std::set<std::string>{f.workDir, f.migrateDir, f.root, f.root + kSep,
                                   Path({"w", "_migrate", "Product", "Empty"}),
                                   Path({"w", "_migrate", "Product", "src"}),
                                   Path({"w", "_migrate", "Product", "src"}) + kSep}));
  // Parents before children, in the set's order ("E" sorts before "s"); a
  // trailing separator makes the full path one more prefix.
  const std::string empty = Path({"w", "_migrate", "Product", "Empty"});
  const std::string src = Path({"w", "_migrate", "Product", "src"});
  // One row per project folder in sorted order, without the two leading folders that the loop
  // below adds to every row. Existing folders are requested again for each entry, which gives 4 *
  // 2 + 9 = 17 events and must not count as failure.
  const std::vector<std::vector<std::string>> perEntry = {
      {f.root, f.root + kSep}, {f.root, empty}, {f.root, src}, {f.root, src, src + kSep}};
  std::vector<std::string> expected;
  for (const auto& dirs : perEntry) {
    expected.push_back("mkdir w");
    expected.push_back("mkdir " + f.migrateDir);
    for (const std::string& dir : dirs) expected.push_back("mkdir " + dir);
  }
  EXPECT_EQ(f.platform.events, expected);
}

TEST(CreateDirectories, NeverSplitsADoubleByteCharacter) {
  Fixture f;
  f.platform.isLead = ShiftJisLeadByte;
  f.run.isLead = ShiftJisLeadByte;
  // 0x95 0x5C is one character whose trail byte is '\'.
  const std::string name =
      "a\x95\x5C"
      "b";
  // The name is written as two literals because a hex escape takes in every hex digit that
  // follows, and "b" is one.
  f.run.projectDirs = {"$/Product/" + name};
  CreateDirectories(f.run);
  EXPECT_EQ(f.platform.dirs,
            (std::set<std::string>{f.workDir, f.migrateDir, f.root, f.root + kSep + name}));
}

TEST(ImportDirectories, ImportsFromTheRootThenChecksOutInItsPlace) {
  Fixture f;
  f.CreateRoot();
  EXPECT_TRUE(ImportDirectories(f.run));
  const std::string import =
      "svn --message \"Initial import\" import --non-interactive --no-auto-props --no-ignore "
      "--config-option config:miscellany:mime-types-file= \"file:///r/Product\" --username \"jo\" "
      "--password pw";
  const std::string checkout = "svn --non-interactive checkout \"file:///r/Product\" \"" + f.root +
                               "\" --username \"jo\" --password pw";
  // The mirror tree is deleted between the two commands: the import still needs it, and the
  // checkout then puts a working copy at the same path.
  EXPECT_EQ(f.platform.events,
            (std::vector<std::string>{"rm " + f.workDir + kImportDirsName, "run " + import,
                                      "rmtree " + f.migrateDir, "run " + checkout}));
  // The import command names no local path, so svn takes the current folder, which must be the
  // project root. The checkout runs from the work folder, since the root has been deleted by then.
  EXPECT_EQ(f.platform.commandDirs, (std::vector<std::string>{f.root, f.workDir}));
  EXPECT_EQ(f.run.counters.commandsRun, 2);
  EXPECT_EQ(f.platform.output, "##### Importing directories\nCleaning " + f.migrateDir + "\n");
}

// A project written with a trailing "/" gives a root that ends in the
// separator; on Windows that "\" must not escape the closing quote.
TEST(ImportDirectories, ChecksOutARootThatEndsInASeparatorAsOneArgument) {
  Fixture f;
  f.settings.vssProject = "$/Product/";
  f.run.projectDirs = {"$/Product/"};
  CreateDirectories(f.run);
  ASSERT_TRUE(ImportDirectories(f.run));
  ASSERT_EQ(f.platform.commands.size(), 2u);
  // Splitting the command line back into arguments tests what the program would receive, whatever
  // way of quoting was used.
  EXPECT_EQ(SplitCommandLine(f.platform.commands[1]),
            (std::vector<std::string>{"svn", "--non-interactive", "checkout", "file:///r/Product",
                                      f.root + kSep, "--username", "jo", "--password", "pw"}));
}

TEST(ImportDirectories, BuildsTheProjectUrl) {
  struct Case {
    const char* svnUrl;
    const char* svnProject;
    const char* url;
  } cases[] = {
      {"file:///r", "$/Product", "file:///r/Product"},
      {"file:///r/", "$/Product", "file:///r//Product"},
      {"file:///C:\\repos\\main", "$/Imported\\sub", "file:///C:/repos/main/Imported/sub"},
      {"svn://host/r", "$/Other", "svn://host/r/Other"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.CreateRoot();
    f.settings.svnUrl = c.svnUrl;
    f.settings.svnProject = c.svnProject;
    f.settings.svnUserOption.clear();
    f.settings.svnPasswordOption.clear();
    ImportDirectories(f.run);
    ASSERT_EQ(f.platform.commands.size(), 2u) << c.svnUrl;
    // Empty options leave their blanks in place; the local root stays that of VSSPROJ.
    EXPECT_EQ(f.platform.commands[0], std::string("svn --message \"Initial import\" import ") +
                                          kSvnAddOptions + " \"" + c.url + "\"  ")
        << c.svnUrl;
    EXPECT_EQ(f.platform.commands[1],
              std::string("svn --non-interactive checkout \"") + c.url + "\" \"" + f.root + "\"  ")
        << c.svnUrl;
  }
}

TEST(ImportDirectories, StopsWhereACommandFailed) {
  Fixture f;
  f.CreateRoot();
  f.platform.outcomes = {FakePlatform::Exit(1)};
  EXPECT_FALSE(ImportDirectories(f.run));
  EXPECT_EQ(f.platform.commands.size(), 1u);
  EXPECT_EQ(f.platform.commandDirs, std::vector<std::string>{f.root});
  // A failed import must leave the mirror tree in place; it is deleted after a successful one.
  EXPECT_EQ(f.platform.dirs.count(f.root), 1u);

  Fixture g;
  g.CreateRoot();
  // Here the import succeeds and the checkout fails, and the current folder must still be the work
  // folder afterwards.
  g.platform.outcomes = {FakePlatform::Exit(0), FakePlatform::Exit(1)};
  EXPECT_FALSE(ImportDirectories(g.run));
  EXPECT_EQ(g.platform.commands.size(), 2u);
  EXPECT_EQ(g.platform.cwd, g.workDir);
}

TEST(ImportDirectories, ImportsNothingWhenTheRootCannotBeEntered) {
  Fixture f;  // CreateDirectories never ran, so the root is missing
  EXPECT_FALSE(ImportDirectories(f.run));
  // Running the import from the wrong folder would put that folder's content into the repository,
  // so no command may run at all.
  EXPECT_TRUE(f.platform.commands.empty());
  EXPECT_EQ(f.platform.cwd, f.workDir);
  EXPECT_EQ(f.platform.output, "##### Importing directories\nCannot enter the local project root " +
                                   f.root + "; nothing was imported\n");
}

// With the tree as it was, the import is made in the working copy's own
// folder with only the folders given, and the mirror tree, where the
// versions are fetched to, stays; a resumed run restores that working copy.
TEST(ImportDirectories, ImportsOnlyTheFoldersGivenIntoAWorkingCopyOfItsOwn) {
  Fixture f;
  f.settings.tree = TreeShape::kHistory;
  f.run.projectDirs = {"$/Product", "$/Product/lib", "$/Product/src"};
  CreateDirectories(f.run);
  f.platform.events.clear();
  const std::vector<std::string> folders = {"$/Product/lib"};
  ASSERT_TRUE(ImportDirectories(f.run, &folders));
  const std::string wc = Path({"w", kCheckoutFolderName});
  // The folder is emptied before the import so that nothing left there gets in, and removed after
  // it to make room for the checkout. "src" is a project folder but not in the list given, so it
  // is never created here.
  EXPECT_EQ(f.platform.events,
            (std::vector<std::string>{
                "rm " + f.workDir + kImportDirsName, "rmtree " + wc, "mkdir w", "mkdir " + wc,
                "mkdir w", "mkdir " + wc, "mkdir " + wc + kSep + "lib",
                "run svn --message \"Initial import\" import " + std::string(kSvnAddOptions) +
                    " \"file:///r/Product\" --username \"jo\" --password pw",
                "rmtree " + wc,
                "run svn --non-interactive checkout \"file:///r/Product\" \"" + wc +
                    "\" --username \"jo\" --password pw"}));
  EXPECT_EQ(f.platform.dirs.count(Path({"w", "_migrate", "Product", "src"})), 1u);

  // The working copy is gone: checked out afresh, the mirror tree kept.
  f.platform.events.clear();
  ASSERT_TRUE(BringBackWorkingCopy(f.run));
  // The last command is the one compared, as the list still holds the two from the import.
  EXPECT_EQ(f.platform.commands.back(), "svn --non-interactive checkout \"file:///r/Product\" \"" +
                                            wc + "\" --username \"jo\" --password pw");
  EXPECT_EQ(f.platform.dirs.count(Path({"w", "_migrate", "Product", "src"})), 1u);
  EXPECT_EQ(WorkingCopyPath(f.run, "$/Product/lib/a.c"),
            Path({"w", kCheckoutFolderName, "lib", "a.c"}));
  // The project itself maps to the working copy folder with no separator at the end.
  EXPECT_EQ(WorkingCopyPath(f.run, "$/Product"), wc);
}

TEST(ImportDirectories, PrintsThePasswordMasked) {
  Fixture f;
  f.CreateRoot();
  f.settings.debugOutput = true;
  ImportDirectories(f.run);
  EXPECT_EQ(f.platform.output.find("--password pw"), std::string::npos);
  EXPECT_NE(f.platform.output.find("--password ********"), std::string::npos);
  // The masking must not reach the command that is run, or svn would be given the asterisks as the
  // password.
  EXPECT_NE(f.platform.commands[0].find("--password pw"), std::string::npos);
}

}  // namespace
}  // namespace tessark
