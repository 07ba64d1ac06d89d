/*
 * Feeds made-up client reports to BuildFileList and checks what it leaves behind: the sorted sets
 * of project folders and files, the table of pinned files, the outcome and the exact console text.
 * ListingRun is the shared harness; its scripted child writes the report while the listing command
 * "runs", so a test goes from report text through the command to the parsed sets. Two
 * parameterized suites cover accepted and skipped lines, and the later tests cover pins, empty
 * projects, the command line, damaged reports, locale checks and spelling. Many cases run with
 * both a single-byte and a double-byte lead table, since the same bytes can split into different
 * characters.
 */
#include "sourcesafe/listing.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "fake_platform.h"
#include "helpers/settings_fixture.h"
#include "services/command_runner.h"

namespace tessark {
namespace {

using Paths = std::vector<std::string>;

const char kBanner[] = "##### Building file list\n";
// The client closes every listing with its count line.
const char kCountLine[] = "\r\n9 item(s)\r\n";

// A run whose client writes `report` into the listing file, or writes
// nothing when `report` is null.
struct ListingRun {
  // The lead-byte table is put into the fake before Run is built from it. Settings changed after
  // construction still reach the listing, which is why tests can set `r.settings.vssProject` or
  // `vssLogin` on a finished ListingRun.
  explicit ListingRun(LeadByteTest isLead = NoLeadBytes, std::string workDir = "/work") {
    fake.isLead = isLead;
    settings = RunSettings(workDir);
    settings.vssProject = "$/Product";
    settings.vssLogin = "-Yadmin";
    run = std::make_unique<Run>(fake, settings);
    listingPath = workDir + kFileListName;
  }

  // The size is passed apart from the pointer so that a report may hold NUL bytes. The file is
  // written when the child runs, not here, so it appears after BuildFileList has deleted the old
  // one. The result is true for kIncomplete as well as kDone; a test that cares about skipped
  // lines must also ask Skipped().
  bool Build(const char* report, size_t size) {
    std::string text = report ? std::string(report, size) : std::string();
    fake.child = [this, report, text](FakePlatform& f, const std::string&) {
      if (report) f.files[listingPath] = text;
      return FakePlatform::Exit(0);
    };
    outcome = BuildFileList(*run, &listedProject);
    return outcome != Outcome::kFailed;
  }
  /// Something listed was skipped.
  bool Skipped() const { return outcome == Outcome::kIncomplete; }
  Outcome outcome = Outcome::kDone;
  // Takes the length from the string, so embedded NULs survive; a null report, meaning that no
  // file is written, needs the pointer overload.
  bool Build(const std::string& report) { return Build(report.data(), report.size()); }

  // Copied into a vector so that a comparison checks the set's iteration order too, not just its
  // members.
  Paths Dirs() const { return Paths(run->projectDirs.begin(), run->projectDirs.end()); }
  Paths Files() const { return Paths(run->projectFiles.begin(), run->projectFiles.end()); }

  FakePlatform fake;
  Settings settings;
  std::unique_ptr<Run> run;
  std::string listedProject;  ///< what the listing handed back
  std::string listingPath;
};

// `dirs` and `files` must be given in the order the sets iterate, because they are compared as
// sequences.
struct ListingCase {
  const char* name;
  std::string report;
  Paths dirs;
  Paths files;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of the raw bytes of the struct.
void PrintTo(const ListingCase& c, std::ostream* os) {
  *os << c.name;
}

const Paths kProductAB = {"$/Product/a.txt", "$/Product/b.txt"};

// A header "$/Product:" gives the folder "$/Product/", and the lines below it are joined to that.
// A line "$src" gives "$/Product/src" without a slash, so a subproject with a header of its own
// appears twice, once in each form. In a header each colon becomes a slash: "$/A:B:" gives
// "$/A/B/". A line that starts with "No items found", or ends in "item(s)" with something before
// it, is a summary in either case of letters; "item(s)" alone is a file name. Order is by byte:
// "Src" before "src", and "src.old/" before "src/" because '.' is below '/'.
const ListingCase kListingCases[] = {
    {"CrLf", "$/Product:\r\na.txt\r\nb.txt\r\n2 item(s)\r\n", {"$/Product/"}, kProductAB},
    {"LfOnly", "$/Product:\na.txt\nb.txt\n2 item(s)\n", {"$/Product/"}, kProductAB},
    {"CrOnly", "$/Product:\ra.txt\rb.txt\r2 item(s)", {"$/Product/"}, kProductAB},
    {"MixedAndBlankLines",
     "\r\n\n$/Product:\n\r\r\na.txt\r\n\r\n\r\n\n\rb.txt\n\n2 item(s)\r\n\r\n",
     {"$/Product/"},
     kProductAB},
    {"DuplicateLine", "$/Product:\r\na.txt\r\nb.txt\r\na.txt\r\n", {"$/Product/"}, kProductAB},
    {"SubprojectAndItsHeader",
     "$/Product:\r\n$src\r\nb.txt\r\n\r\n$/Product/src:\r\nmain.c\r\n",
     {"$/Product/", "$/Product/src", "$/Product/src/"},
     {"$/Product/b.txt", "$/Product/src/main.c"}},
    {"CaseDifferentHeadersAndByteOrder",
     "$/Product/src:\r\nx\r\n$/Product/Src:\r\nx\r\n$/Product:\r\na.txt\r\nB.txt\r\n"
     "$src.old\r\n$/Product/src.old:\r\ny\r\n",
     {"$/Product/", "$/Product/Src/", "$/Product/src.old", "$/Product/src.old/", "$/Product/src/"},
     {"$/Product/B.txt", "$/Product/Src/x", "$/Product/a.txt", "$/Product/src.old/y",
      "$/Product/src/x"}},
    {"SummaryLinesInAnyCase",
     "$/Product:\r\nNO ITEMS FOUND under $/Product\r\nno items found\r\n3 ITEM(S)\r\n"
     "all item(s)\r\nNo items found.txt\r\nitem(s)\r\nNo items foun\r\nitem(s).c\r\n",
     {"$/Product/"},
     {"$/Product/No items foun", "$/Product/item(s)", "$/Product/item(s).c"}},
    {"MultiColonHeader", "$/A:B:\r\nc\r\n", {"$/A/B/"}, {"$/A/B/c"}},
    {"HeadersOnly",
     "$/Product:\r\n\r\n$/Product/Empty:\r\n",
     {"$/Product/", "$/Product/Empty/"},
     {}},
    {"BlanksBelongToTheLine",
     "$/Product:\r\n a.txt \r\n$ lib\r\n",
     {"$/Product/", "$/Product/ lib"},
     {"$/Product/ a.txt "}},
};

class ListingCases : public ::testing::TestWithParam<ListingCase> {};

// Every case here must pass without a skipped line, so the output is the banner and the count and
// nothing else.
TEST_P(ListingCases, FillsTheSetsAndCountsTheFiles) {
  const ListingCase& c = GetParam();
  // The listings are ASCII, so a double-byte table reads them the same.
  for (LeadByteTest isLead : {NoLeadBytes, ShiftJisLeadByte}) {
    ListingRun r(isLead);
    // The count line is added because a listing that does not end in one is refused as cut short.
    // It starts with a line break of its own, which closes a report that ends in mid-line, as
    // CrOnly does.
    ASSERT_TRUE(r.Build(c.report + kCountLine));
    EXPECT_EQ(r.Dirs(), c.dirs);
    EXPECT_EQ(r.Files(), c.files);
    // The count is that of distinct files: DuplicateLine lists three file lines, "a.txt" twice,
    // and prints "2 files".
    EXPECT_EQ(r.fake.output, kBanner + std::to_string(c.files.size()) + " files\n");
    EXPECT_FALSE(r.Skipped());
  }
}

// The last argument turns the case's name into the test's name, which GoogleTest requires to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Listing, ListingCases, ::testing::ValuesIn(kListingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// `skipped` holds the lines as they stand in the report, in report order, since the messages quote
// them unchanged. `dirs` and `files` hold what must still be accepted around them.
struct UnsafeCase {
  const char* name;
  std::string report;
  std::vector<std::string> skipped;  // the lines named by "Skipping unsafe name"
  Paths dirs;
  Paths files;
};

void PrintTo(const UnsafeCase& c, std::ostream* os) {
  *os << c.name;
}

// A refused header drops its whole block, and only the header is named: below "$/Product/..:" both
// "evil" and "$sub" vanish without a message, until "$/Product/b:" starts a new block. Components
// made of dots and blanks are refused, as are separators inside a name. The admin folder is
// matched in any case and with a trailing dot or blank, so ".svn." is refused while ".svnx",
// "..svn" and "_svn" pass. A count line before the first header is dropped silently.
const UnsafeCase kUnsafeCases[] = {
    {"ParentInHeaderSkipsItsBlock",
     "$/Product:\r\na\r\n$/Product/..:\r\nevil\r\n$sub\r\n$/Product/b:\r\nc\r\n",
     {"$/Product/..:"},
     {"$/Product/", "$/Product/b/"},
     {"$/Product/a", "$/Product/b/c"}},
    {"DotComponentsInHeaders",
     "$/.:\r\nx\r\n$/a/../b:\r\ny\r\n$/a:..:\r\nz\r\n$/a/..\\..:\r\nw\r\n$/a/...:\r\nv\r\n",
     {"$/.:", "$/a/../b:", "$/a:..:", "$/a/..\\..:", "$/a/...:"},
     {},
     {}},
    {"SubprojectNames",
     "$/P:\r\n$..\r\n$.\r\n$a/b\r\n$a\\b\r\n$a:b\r\n$ok\r\n",
     {"$..", "$.", "$a/b", "$a\\b", "$a:b"},
     {"$/P/", "$/P/ok"},
     {}},
    {"FileNames",
     "$/P:\r\n..\r\n.\r\n. .\r\na/b\r\n..\\..\\boot.ini\r\nc:x\r\nok\r\n",
     {"..", ".", ". .", "a/b", "..\\..\\boot.ini", "c:x"},
     {"$/P/"},
     {"$/P/ok"}},
    // Bare names would mirror beside the tree: "a.txt" to "_migrate.txt".
    {"LinesBeforeTheFirstHeader",
     "a.txt\r\n$lib\r\n3 item(s)\r\n$/Product:\r\nb.txt\r\n",
     {"a.txt", "$lib"},
     {"$/Product/"},
     {"$/Product/b.txt"}},
    {"HeaderOutsideTheRoot",
     "$foo:\r\na\r\n$sub\r\n$x:y:\r\nb\r\n$/P:\r\nc\r\n",
     {"$foo:", "$x:y:"},
     {"$/P/"},
     {"$/P/c"}},
    // A get into the working copy's own folder would overwrite its records.
    {"AdminFolderInAnyCase",
     "$/P:\r\n$.svn\r\n$.SVN\r\n.Svn\r\n.svn.\r\n.svn \r\n$/P/.svn:\r\nentries\r\n"
     "$/P/x/.sVn/y:\r\nz\r\n$/P/_svn:\r\n.svnx\r\nx.svn\r\n..svn\r\n$svn\r\n",
     {"$.svn", "$.SVN", ".Svn", ".svn.", ".svn ", "$/P/.svn:", "$/P/x/.sVn/y:"},
     {"$/P/", "$/P/_svn/", "$/P/_svn/svn"},
     {"$/P/_svn/..svn", "$/P/_svn/.svnx", "$/P/_svn/x.svn"}},
    {"DotsInsideNamesAreSafe",
     "$/P/..x/.y:\r\n..a\r\na..b\r\n.hidden\r\n$..lib\r\n",
     {},
     {"$/P/..x/.y/", "$/P/..x/.y/..lib"},
     {"$/P/..x/.y/..a", "$/P/..x/.y/.hidden", "$/P/..x/.y/a..b"}},
};

class UnsafeNames : public ::testing::TestWithParam<UnsafeCase> {};

TEST_P(UnsafeNames, AreSkippedWithAMessageAndFailTheRun) {
  const UnsafeCase& c = GetParam();
  // Messages come while the lines are read, so they stand between the banner and the file count.
  std::string expected = kBanner;
  for (const std::string& line : c.skipped) expected += "Skipping unsafe name " + line + "\n";
  expected += std::to_string(c.files.size()) + " files\n";
  for (LeadByteTest isLead : {NoLeadBytes, ShiftJisLeadByte}) {
    ListingRun r(isLead);
    // A skipped line does not make Build false: the listing goes on and ends as kIncomplete, with
    // the other names kept.
    ASSERT_TRUE(r.Build(c.report + kCountLine));
    EXPECT_EQ(r.Dirs(), c.dirs);
    EXPECT_EQ(r.Files(), c.files);
    EXPECT_EQ(r.fake.output, expected);
    // Holds both ways: DotsInsideNamesAreSafe skips nothing and must not be marked incomplete.
    EXPECT_EQ(r.Skipped(), !c.skipped.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Listing, UnsafeNames, ::testing::ValuesIn(kUnsafeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The client lists a file pinned in its project as "name;N".
TEST(Listing, ReadsAPinnedFileAsItsNameAndVersion) {
  const std::string pinLine = " is listed as pinned at version ";
  // What counts as a pin is the text after the last ";", made of digits alone, above zero and at
  // most nine digits long, with a name before it. So "a;b;12" is version 12 of "a;b", while
  // "f;1234567890" with its ten digits stays a plain file name.
  struct Case {
    const char* line;  // the file line below "$/P:"
    LeadByteTest isLead;
    const char* file;  // what ProjectFiles holds
    int32_t pin;       // 0: not a pin
  } cases[] = {
      {"f.txt;3", NoLeadBytes, "$/P/f.txt", 3},
      {"a;b;12", NoLeadBytes, "$/P/a;b", 12},
      {"f.txt;999999999", NoLeadBytes, "$/P/f.txt", 999999999},
      {"f.txt;007", NoLeadBytes, "$/P/f.txt", 7},
      // Names of their own.
      {"f.txt;", NoLeadBytes, "$/P/f.txt;", 0},
      {"semi;colon.txt", NoLeadBytes, "$/P/semi;colon.txt", 0},
      {";3", NoLeadBytes, "$/P/;3", 0},
      {"f;0", NoLeadBytes, "$/P/f;0", 0},
      {"f;1a", NoLeadBytes, "$/P/f;1a", 0},
      {"f;-1", NoLeadBytes, "$/P/f;-1", 0},
      {"f;1234567890", NoLeadBytes, "$/P/f;1234567890", 0},
      // ";" as the trail byte of a double-byte character is no separator.
      {"\x95;3", ShiftJisLeadByte, "$/P/\x95;3", 0},
      {"\x95;3", NoLeadBytes, "$/P/\x95", 3},
  };
  for (const Case& c : cases) {
    ListingRun r(c.isLead);
    // The extra file "!" shows that reading goes on after the line under test. Its byte is below
    // the first byte of each tested name, so it sorts first and the expected order is the same for
    // every case.
    ASSERT_TRUE(r.Build(std::string("$/P:\r\n") + c.line + "\r\n!\r\n" + kCountLine)) << c.line;
    EXPECT_EQ(r.Files(), (Paths{"$/P/!", c.file})) << c.line;
    PinnedFiles pins;
    // Pins are keyed by the full path without the version, the same string that stands in the file
    // set. A name that is no pin must leave the table empty.
    if (c.pin != 0) pins[c.file] = c.pin;
    EXPECT_EQ(r.run->pinnedFiles, pins) << c.line;
    const std::string n = std::to_string(c.pin);
    // The notice is built from the parsed number, not the digits as listed: "f.txt;007" is
    // reported as "$/P/f.txt;7". The pinned file still counts as one file, so the total is two
    // with "!".
    EXPECT_EQ(r.fake.output, kBanner +
                                 (c.pin == 0 ? std::string()
                                             : std::string(c.file) + ";" + n + pinLine + n +
                                                   "; it is migrated as " + c.file + "\n") +
                                 "2 files\n")
        << c.line;
    EXPECT_FALSE(r.Skipped()) << c.line;
  }
  // A pinned name is as safe as its name.
  ListingRun unsafe;
  // The version is taken off before the name is checked, so ".svn;2" is caught as ".svn", yet the
  // message quotes the line with its version.
  ASSERT_TRUE(unsafe.Build(std::string("$/P:\r\n.svn;2\r\n..;4\r\nok;1\r\n") + kCountLine));
  EXPECT_EQ(unsafe.Files(), Paths{"$/P/ok"});
  EXPECT_EQ(unsafe.run->pinnedFiles, (PinnedFiles{{"$/P/ok", 1}}));
  EXPECT_TRUE(unsafe.Skipped());
  EXPECT_NE(unsafe.fake.output.find("Skipping unsafe name .svn;2\nSkipping unsafe name ..;4\n"),
            std::string::npos);
}

// With no item below it the client writes the project's block and ends
// with status 1: the runner's line, then one that says why.
TEST(Listing, AProjectWithoutItemsIsNamed) {
  const std::string block = "$/Empty:\r\nNo items found under $/Empty\r\n";
  struct Case {
    const char* name;
    int status;
    const char* report;  // null: the client writes no file
    // True where the explanation must be printed: the status is 1 and the report holds nothing but
    // empty blocks. One listed file, another status or a missing report leaves just the runner's
    // own failure.
    bool named;
  } cases[] = {
      {"NoItems", 1, block.c_str(), true},
      // Each attempt appends its block.
      {"RetriedAndAppended", 1,
       "$/Empty:\r\nNo items found under $/Empty\r\n$/Empty:\r\n"
       "No items found under $/Empty\r\n",
       true},
      {"OtherError", 100, "$/Empty is not an existing filename or project\r\n", false},
      {"NoFile", 1, nullptr, false},
      {"ItemsListed", 1, "$/Empty:\r\nNo items found under $/Empty\r\na.txt\r\n", false},
  };
  for (const Case& c : cases) {
    ListingRun r;
    // Spelt unlike the listing's "$/Empty" on purpose: the command must carry the setting's
    // spelling and the explanation the listing's.
    r.settings.vssProject = "$/empty";
    const std::string report = c.report != nullptr ? c.report : "";
    r.fake.child = [&](FakePlatform& f, const std::string&) {
      // Appends as the client does, so a child called again would add a second block instead of
      // replacing the first.
      if (c.report != nullptr) f.files[r.listingPath] += report;
      return FakePlatform::Exit(c.status);
    };
    EXPECT_EQ(BuildFileList(*r.run, &r.listedProject), Outcome::kFailed) << c.name;
    EXPECT_TRUE(r.Files().empty()) << c.name;
    const std::string& out = r.fake.output;
    const size_t failed = out.find("Command failed: ss DIR \"$/empty\"");
    EXPECT_NE(failed, std::string::npos) << c.name;
    const std::string line = "$/Empty holds no items: there is nothing to migrate\n";
    EXPECT_EQ(out.find(line) != std::string::npos, c.named) << c.name << ": " << out;
    if (c.named) {
      // The explanation must follow the runner's failure line and be the last thing printed, so
      // that the reason is what the user reads at the end.
      EXPECT_GT(out.find(line), failed) << c.name;
      EXPECT_EQ(out.substr(out.size() - line.size()), line) << c.name;
    }
    // After a failed command a missing report is expected and must not add an error of its own.
    EXPECT_EQ(out.find("Failed to open"), std::string::npos) << c.name;
  }
}

TEST(Listing, DeletesTheOldReportThenRunsTheListingCommand) {
  struct Case {
    const char* login;
    const char* workDir;
    // With an empty login the command keeps a trailing blank, which yields no argument. A blank in
    // the working folder puts quotes around the whole "-O@" argument, switch included.
    std::string tail;                    // the command after "ss DIR "$/Product" -I- -R "
    std::vector<std::string> arguments;  // what the client receives
  } cases[] = {
      {"-Yadmin,secret",
       "/work",
       "-O@/work" + std::string(kFileListName) + " -Yadmin,secret",
       {"-O@/work" + std::string(kFileListName), "-Yadmin,secret"}},
      {"",
       "/work",
       "-O@/work" + std::string(kFileListName) + " ",
       {"-O@/work" + std::string(kFileListName)}},
      {"-Yadmin",
       "/my work",
       "\"-O@/my work" + std::string(kFileListName) + "\" -Yadmin",
       {"-O@/my work" + std::string(kFileListName), "-Yadmin"}},
  };
  for (const Case& c : cases) {
    ListingRun r(NoLeadBytes, c.workDir);
    r.settings.vssLogin = c.login;
    // Left over from an earlier run. Since the client appends to its report, a file not deleted
    // first would mix old names into the new sets.
    r.fake.files[r.listingPath] = "stale\r\n";
    ASSERT_TRUE(r.Build(std::string("$/Product:\r\na\r\n") + kCountLine)) << c.workDir;
    EXPECT_EQ(r.Files(), Paths{"$/Product/a"});
    // Exactly two events, the deletion first and then the command.
    ASSERT_EQ(r.fake.events.size(), 2u);
    EXPECT_EQ(r.fake.events[0], "rm " + r.listingPath);
    EXPECT_EQ(r.fake.commands[0], "ss DIR \"$/Product\" -I- -R " + c.tail);
    std::vector<std::string> expected = {"ss", "DIR", "$/Product", "-I-", "-R"};
    expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
    // Splitting the command line again proves that the quotes give the client one argument even
    // where the path holds a blank.
    EXPECT_EQ(SplitCommandLine(r.fake.commands[0]), expected);
  }
}

TEST(Listing, FailuresLeaveTheSetsEmpty) {
  struct Case {
    const char* name;
    bool commandFails;
    const char* report;  // null: the client writes no file
    // Given by hand because the reports hold NULs, where strlen would stop. In NulInside the
    // header takes 12 bytes and "a.txt" with its line break 7, so the NUL stands at offset 19, and
    // 7 more bytes after it make 27.
    size_t size;
    std::string afterBanner;
  } cases[] = {
      {"CommandFailed", true, "$/Product:\r\na\r\n", 15, ""},
      {"NoFile", false, nullptr, 0,
       "Failed to open /work" + std::string(kFileListName) +
           " for reading\nNo results from building file list\n"},
      {"EmptyFile", false, "", 0, "No results from building file list\n"},
      // No name holds a NUL: the listing is damaged wherever it stands, and
      // nothing of it is taken.
      {"NulFirst", false, "\0$/Product:\r\na\r\n", 16,
       "The file list /work" + std::string(kFileListName) +
           " is damaged (a NUL byte at offset 0); nothing was migrated\n"},
      {"NulInside", false, "$/Product:\r\na.txt\r\n\0b.txt\r\n", 27,
       "The file list /work" + std::string(kFileListName) +
           " is damaged (a NUL byte at offset 19); nothing was migrated\n"},
      {"NulLast", false, "$/Product:\r\na.txt\r\n\0", 20,
       "The file list /work" + std::string(kFileListName) +
           " is damaged (a NUL byte at offset 19); nothing was migrated\n"},
      // The files after the cut would be left out without a word.
      {"CutShort", false, "$/Product:\r\na.txt\r\nb.t", 22,
       "The file list /work" + std::string(kFileListName) +
           " was cut short (it does not end in its item(s) line); nothing was migrated\n"},
  };
  for (const Case& c : cases) {
    ListingRun r;
    // Scripts status 100 for the listing command, so the run must fail before any report is read.
    if (c.commandFails) r.fake.outcomes.push_back(FakePlatform::Exit(100));
    r.fake.files[r.listingPath] = "$/Old:\r\nold\r\n";  // deleted before the command
    EXPECT_FALSE(r.Build(c.report, c.size)) << c.name;
    EXPECT_TRUE(r.Dirs().empty()) << c.name;
    EXPECT_TRUE(r.Files().empty()) << c.name;
    if (c.commandFails) {
      // The runner's own diagnostics, and nothing from the listing phase.
      EXPECT_EQ(r.fake.output.find("No results"), std::string::npos);
      EXPECT_NE(r.fake.output.find("Command failed: "), std::string::npos);
    } else {
      EXPECT_EQ(r.fake.output, kBanner + c.afterBanner) << c.name;
    }
  }
}

// svn refuses a name its locale cannot carry, and the failure would end the
// run halfway: the listing stops before anything is written.
TEST(Listing, StopsAtTheFirstNameTheLocaleCannotCarry) {
  const std::string utf8 = "$/P/caf\xC3\xA9.txt", latin1 = "$/P/caf\xE9.txt";
  // The literal is split after \x9C because "b" and "e" are hex digits and would be read as part
  // of the escape.
  const std::string utf8Dir =
      "$/P/\xC3\x9C"
      "bersicht";
  // Holds the same word once as UTF-8 and once as single bytes, as a listing of mixed origin may.
  // It ends in a count line of its own, so Build is given it as it is.
  const std::string report =
      "$/P:\r\n$\xC3\x9C"
      "bersicht\r\ncaf\xC3\xA9.txt\r\ncaf\xE9.txt\r\nplain\r\n4 item(s)\r\n";
  const std::string stop = "The name ";
  const std::string cannot =
      " cannot be written in this locale's character set (ANSI_X3.4-1968); run "
      "Tessark in a locale of the code page the reports were written in, such as ";
  struct Case {
    const char* name;
    // The full paths that the fake platform says the locale cannot carry. Putting ASCII paths in
    // it shows that they are not looked up.
    std::set<std::string> notInLocale;
    std::string message;  // empty: the listing passes
  } cases[] = {
      {"EveryNameCarried", {}, ""},
      // ASCII names are never asked about.
      {"AsciiNamesNeedNoCheck", {"$/P/", "$/P/plain"}, ""},
      {"DirectoriesFirst", {utf8Dir, utf8, latin1}, stop + utf8Dir + cannot + "LC_ALL=C.UTF-8\n"},
      {"Utf8Name", {utf8}, stop + utf8 + cannot + "LC_ALL=C.UTF-8\n"},
      {"SingleByteName",
       {latin1},
       stop + latin1 + cannot +
           "one made with localedef -i en_US -f CP1252 en_US.CP1252 (see the README)\n"},
  };
  for (const Case& c : cases) {
    ListingRun r;
    r.fake.notInLocale = c.notInLocale;
    r.fake.localeCharset = "ANSI_X3.4-1968";
    EXPECT_EQ(r.Build(report), c.message.empty()) << c.name;
    // One message, then nothing more: with three names refused, just the folder is reported, as
    // folders are checked before files. The advice depends on the bytes: a name that is valid
    // UTF-8 is pointed to a UTF-8 locale, another to a code page locale. On success the two
    // spellings and "plain" make "3 files".
    EXPECT_EQ(r.fake.output, kBanner + (c.message.empty() ? "3 files\n" : c.message)) << c.name;
    EXPECT_FALSE(r.Skipped()) << c.name;
  }
}

TEST(Listing, IsWholeWhenItsLastLineIsTheCount) {
  // The last line that is not blank decides. A count line followed by a file name proves nothing,
  // and "item(s)" without text before it is a file of that name.
  struct Case {
    std::string text;
    bool whole;
  } cases[] = {
      {"$/P:\r\na.txt\r\n\r\n2 item(s)\r\n\r\n", true},
      {"$/P:\na.txt\n2 ITEM(S)", true},
      {"$/P:\r\na.txt\r\n2 item(s)\r\nb.txt\r\n", false},  // a count line inside
      {"$/P:\r\na.txt\r\n2 item", false},
      {"$/P:\r\nitem(s)\r\n", false},  // a file of that name
      {"$/P:\r\na.txt\r\n2 item(s)\0", true},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListingIsWhole(c.text, NoLeadBytes), c.whole) << c.text;
  }
  // "\x95I" is one double-byte character, so the line does not end in "item(s)".
  EXPECT_FALSE(ListingIsWhole("$/P:\r\n2 \x95ITEM(S)\r\n", ShiftJisLeadByte));
  // Read as single bytes, 0x95 is a character of its own and "ITEM(S)" ends the line, so the same
  // text passes.
  EXPECT_TRUE(ListingIsWhole("$/P:\r\n2 \x95ITEM(S)\r\n", NoLeadBytes));
}

TEST(Listing, ProjectTakesTheListingsSpelling) {
  // Whole path components are matched without regard to case: "$/pro" is a prefix of "$/Proj/" but
  // no component, so it comes back unchanged, as does a project that was not listed.
  struct Case {
    const char* vssProject;
    const char* spelt;
  } cases[] = {
      {"$/proj", "$/Proj"},         {"$/PROJ/", "$/Proj/"},  // its trailing "/" kept
      {"$/proj/sub", "$/Proj/Sub"}, {"$/Proj", "$/Proj"},
      {"$/pro", "$/pro"},           {"$/other", "$/other"},
  };
  // The set's comparator takes the same lead-byte test that is passed to ListedSpelling, so both
  // split names into the same characters.
  ProjectDirs dirs(MultibyteLess{NoLeadBytes});
  dirs.insert({"$/Proj/", "$/Proj/Sub/", "$/Proj/Sub/Deep"});
  for (const Case& c : cases) {
    EXPECT_EQ(ListedSpelling(c.vssProject, dirs, NoLeadBytes), c.spelt) << c.vssProject;
  }
  // A trail byte is no letter: "\x95I" and "\x95i" are two characters.
  ProjectDirs shiftJis(MultibyteLess{ShiftJisLeadByte});
  shiftJis.insert("$/A\x95I/");
  EXPECT_EQ(ListedSpelling("$/a\x95i", shiftJis, ShiftJisLeadByte), "$/a\x95i");
  EXPECT_EQ(ListedSpelling("$/a\x95I", shiftJis, ShiftJisLeadByte), "$/A\x95I");
}

// The listing's spelling is what it hands back for the rest of the run.
TEST(Listing, RunTakesTheListingsSpellingOfItsProject) {
  ListingRun listing;
  listing.settings.vssProject = "$/product";
  ASSERT_TRUE(listing.Build("$/Product:\r\na.txt\r\n" + std::string(kCountLine)));
  EXPECT_EQ(listing.listedProject, "$/Product");
}

TEST(Listing, DoubleByteNamesSortByCharacterAndKeepTheirTrailBytes) {
  // 0x95 0x5C is one character whose trail byte is '\'; 0x95 'I' is one
  // whose trail byte is 'I', so "\x95ITEM(S)" does not end in "item(s)".
  const std::string report =
      "$/P:\r\n\x95\x5C.txt\r\n\xA0.txt\r\n\x95ITEM(S)\r\n$\x95\x5C\r\n"
      "$/P/\x95\x5C..:\r\nx\r\n7 item(s)\r\n";
  ListingRun dbcs(ShiftJisLeadByte);
  // Sorting goes by character value: the single byte 0xA0 comes before the two-byte 0x9549, though
  // its byte is above 0x95. The folder name followed by ".." is accepted, because its component is
  // not made of dots alone.
  ASSERT_TRUE(dbcs.Build(report));
  EXPECT_EQ(dbcs.Files(),
            (Paths{"$/P/\xA0.txt", "$/P/\x95ITEM(S)", "$/P/\x95\x5C../x", "$/P/\x95\x5C.txt"}));
  EXPECT_EQ(dbcs.Dirs(), (Paths{"$/P/", "$/P/\x95\x5C", "$/P/\x95\x5C../"}));
  EXPECT_FALSE(dbcs.Skipped());

  // Read byte by byte, the same bytes hold backslashes and a summary line.
  ListingRun single;
  // Here 0x5C is a separator, so the file and the subproject are refused, and the header ends in a
  // ".." component, which drops "x" with its block. "\x95ITEM(S)" is taken for a summary line, and
  // "\xA0.txt" is all that is left.
  ASSERT_TRUE(single.Build(report));
  EXPECT_EQ(single.Files(), (Paths{"$/P/\xA0.txt"}));
  EXPECT_EQ(single.Dirs(), (Paths{"$/P/"}));
  EXPECT_TRUE(single.Skipped());
}

}  // namespace
}  // namespace tessark
