// tessark.exe end to end on Windows: the stand-in ss.exe serves a small
// SourceSafe database, and a recording svn.exe (record_svn.cpp) takes the
// place of the Subversion client, which cannot run here. The recorded
// command lines are compared byte for byte with the command templates.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "platform/platform.h"
#include "win32_test_util.h"

namespace tessark {
namespace {

// Made absolute before any test changes the current directory.
std::string FullPath(const char* path) {
  // GetFullPathNameA returns 0 on failure, the length without the terminator on success, and the
  // size it needs when the buffer is too small. Hence both bounds on n: a result of MAX_PATH or
  // more means that `full` was not filled, and the path is then handed back as it was given.
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::string(full, n) : std::string(path);
}

// These are built during static initialisation, before main starts a test. Admin runs kSs
// directly, so a test may replace the copy of ss.exe in the client folder and still use the admin
// commands.
const std::string kTessark = FullPath(TESSARK_EXE);
const std::string kSs = FullPath(SS_EXE);
const std::string kSvn = TestBinaryDir() + "\\win32_svn.exe";

// Runs `commandLine` with standard output and error into `outPath` and no
// console input; the exit code, or -1 when it could not run to its end.
int RunProgram(const std::string& commandLine, const std::string& outPath) {
  // The third field makes the handles opened below inheritable. Together with the TRUE passed to
  // CreateProcessA it lets the child use them; without either one the child would get handle
  // values that mean nothing to it.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  // CREATE_ALWAYS empties the file, so after several runs in one test it holds the output of the
  // last run alone.
  HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           0, nullptr);
  // A read from NUL meets the end of input at once, so a question to the operator cannot hang the
  // test. AFailedCommitEndsTheReplay depends on this.
  HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  // Without this flag the three handles are ignored. Output and error share one handle and so one
  // file position, which keeps their lines in the order in which they were written.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process;
  // CreateProcessA takes a writable, terminated buffer, so the constant string is copied and the
  // terminator added by hand.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  int code = -1;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    DWORD exitCode;
    // Two minutes is the limit for one run. The exit code is read after the wait has succeeded,
    // because a process that still runs would report STILL_ACTIVE (259) as its code.
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process.hProcess, &exitCode)) {
      code = static_cast<int>(exitCode);
    } else {
      // A process past its time is ended here, so that it does not run on beside the next test;
      // `code` stays -1.
      TerminateProcess(process.hProcess, 1);
    }
    // CreateProcessA hands over both a thread and a process handle, and the caller owns them
    // whether or not the wait succeeded.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(in);
  CloseHandle(out);
  return code;
}

// The result of the read is dropped: callers judge by the text. AKilledRunTakesItsClientAlong
// calls this in a loop while the file may not exist yet.
std::string Slurp(const std::string& path) {
  std::string text;
  SystemPlatform().ReadWholeFile(path, &text);
  return text;
}

// The lines of `text` (CRLF or LF) that begin with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  // A last line without a line end still counts, and a final line end adds no empty line: "a\r\nb"
  // and "a\r\nb\r\n" both give "a" and "b". An empty prefix matches every line, empty ones
  // included, which two tests use to get the whole record by index.
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // compare looks at no more than the characters the line has, so a line shorter than the prefix
    // comes out unequal rather than out of range.
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    // After a last line without '\n' this is one past the size, which the loop condition takes as
    // the end.
    pos = end + 1;
  }
  return lines;
}

// Googletest builds a new fixture object for each test, and SetUp then stores three files with six
// versions: one of B.txt, two of a.txt and three of read me.txt. The totals in the tests come from
// these numbers. Tests with another project add to this database and point VSSPROJ elsewhere, so a
// change here shows mostly in the tests that migrate $/Product.
class WindowsMigration : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform& platform = SystemPlatform();
    // The folders come first, because CopyFileA does not create the directory it copies into.
    ASSERT_TRUE(platform.MakeDirectory(work));
    ASSERT_TRUE(platform.MakeDirectory(vssClient));
    ASSERT_TRUE(platform.MakeDirectory(svnClient));
    ASSERT_TRUE(CopyFileA(kSs.c_str(), (vssClient + "\\ss.exe").c_str(), FALSE)) << kSs;
    ASSERT_TRUE(CopyFileA(kSvn.c_str(), (svnClient + "\\svn.exe").c_str(), FALSE)) << kSvn;
    // The same recorder stands in for svnadmin.exe, so setrevprop and load calls land in the one
    // record, in sequence with the svn calls.
    ASSERT_TRUE(CopyFileA(kSvn.c_str(), (svnClient + "\\svnadmin.exe").c_str(), FALSE)) << kSvn;

    // The admin commands below name no database, so this has to be set before the first of them.
    // Child processes inherit the environment of the test process.
    platform.PutEnvironment("SSDIR=" + db);
    Admin("create-db");
    // The password holds a space, so it needs quotes on a command line, while the ini file below
    // carries it bare. Both must stay the same text.
    Admin("adduser Tester " + QuoteArgument("s3 cret"));
    Admin("mkproj $/Product/src");
    // A project without files: it has to show up in the listing, yet leads to no call of its own
    // for svn.
    Admin("mkproj $/Product/Empty");
    // The expected calls take B.txt before a.txt, which is the order of the byte values ('B' is
    // 0x42, 'a' is 0x61) and not that of a dictionary.
    Store("add", "$/Product/B.txt", "B1\r\n", "");
    Store("add", "$/Product/a.txt", "a1\r\n", "first");
    // The comment tests quoting. A backslash before an ordinary character stays single, while one
    // before a quote is doubled and the quote escaped, so C:\dir\" must appear in the commit
    // command as C:\dir\\\".
    Store("checkin", "$/Product/a.txt", "a2\r\n", "He said \"hi\" to C:\\dir\\\" now");
    Store("add", "$/Product/src/read me.txt", "r1\n", "");
    // The version mark is appended to the comment, so this last backslash ends up before a space
    // and not before the closing quote. It is therefore expected undoubled in the command.
    Store("checkin", "$/Product/src/read me.txt", "r2\r\n", "ends in a backslash\\");
    // The length of 5 counts r, 3, NUL, CR and LF; without it the string would stop at the NUL.
    // The line break in the comment is expected as a space in the commit message.
    Store("checkin", "$/Product/src/read me.txt", std::string("r3\0\r\n", 5),
          "Fixed the parser\nand kept it");

    // SVNURL and SVNPROJ together make the address in `url`, with the "$" dropped. The text ends
    // in a line end because tests append further settings straight to it, and it must hold
    // "VSSPROJ=$/Product" exactly once, since other tests search for that text and replace it.
    WriteBytes(ini,
               "[Settings]\r\n"
               "VSSWIN32=" +
                   vssClient +
                   "\r\n"
                   "VSSDIR=" +
                   db +
                   "\r\n"
                   "VSSPROJ=$/Product\r\n"
                   "VSSUSER=Tester\r\n"
                   "VSSPASSWORD=s3 cret\r\n"
                   "SVNWIN32=" +
                   svnClient +
                   "\r\n"
                   "SVNUSER=jo\r\n"
                   "SVNPASSWORD=p@ss\r\n"
                   "SVNURL=file:///C:/repos/main\r\n"
                   "SVNPROJ=$/Imported\r\n"
                   "WORKDIR=" +
                   work +
                   "\r\n"
                   "DEBUG=1\r\n");
    // Tessark inherits this and passes it on to the recorder. The record grows over several runs,
    // unlike `out`, so a test that runs Tessark twice has to cut it or switch to another file.
    platform.PutEnvironment("TESSARK_SVN_RECORD=" + record);
    // The environment outlives a test, and AFailedCommitEndsTheReplay leaves its pattern set.
    // Without this line a later test in the same process could inherit the failure.
    platform.PutEnvironment("TESSARK_SVN_FAIL=");
  }

  // `args` goes into the command line as it stands, so the caller quotes each part that needs it.
  // The helper returns void because ASSERT_TRUE requires that; a failed assertion leaves this
  // helper and marks the test as failed, but does not itself end the caller.
  void Admin(const std::string& args) {
    const std::string line = QuoteArgument(kSs) + " admin " + args;
    ChildOutcome outcome = SystemPlatform().RunChild(line, 60000);
    ASSERT_TRUE(outcome.started && outcome.ended && outcome.exitCode == 0) << line;
  }

  // The bytes travel through a file, which is written before the command that names it and
  // overwritten by the next call. An empty comment leaves out --comment altogether. `more` is
  // appended without a separator, so it has to begin with a space, as in " --user Ann".
  void Store(const std::string& verb, const std::string& path, const std::string& bytes,
             const std::string& comment, const std::string& more = "") {
    const std::string content = dir.path + "\\content.tmp";
    ASSERT_TRUE(WriteBytes(content, bytes));
    Admin(verb + " " + QuoteArgument(path) + " " + QuoteArgument(content) +
          (comment.empty() ? "" : " --comment " + QuoteArgument(comment)) + more);
  }

  // The ini file is the sole argument, so a test changes the behaviour of a run by rewriting that
  // file or the environment beforehand.
  int RunTessark() { return RunProgram(QuoteArgument(kTessark) + " " + QuoteArgument(ini), out); }

  // One call of the recording svn.exe.
  static std::string Call(const std::string& cwd, const std::string& cmd,
                          const char* file = nullptr) {
    // The block must match the recorder's format byte for byte. `file` is the content in escaped
    // form, so a line end is given as the four characters \r\n; a null pointer leaves the line
    // out, for calls whose last argument is no versioned file.
    return "cwd " + cwd + "\ncmd " + cmd + "\n" + (file ? std::string("file ") + file + "\n" : "");
  }

  std::string Commit(const std::string& encodedMessage, const std::string& name) const {
    // The caller passes the message already escaped for the command line. It begins with a space,
    // then the comment and the version mark: " first (vss 1)", or " (vss 1)" when the comment is
    // empty.
    return svn + " commit --quiet --non-interactive --non-recursive --username \"jo\" --password " +
           "p@ss --message \"" + encodedMessage + "\" \"" + name + "\"";
  }

  // Members are initialised in the order of declaration, and the paths below are built from
  // dir.path, so `dir` has to stay first. In the same way `work`, `vssClient` and `svnClient` must
  // precede the strings made from them.
  TempDir dir;
  // Several of these folder names hold a space, so a command template that forgets its quotes
  // fails the comparison.
  const std::string work = dir.path + "\\Migration Work";
  const std::string db = dir.path + "\\vss db";
  const std::string vssClient = dir.path + "\\vss client";
  const std::string svnClient = dir.path + "\\svn client";
  const std::string ini = dir.path + "\\tessark.ini";
  const std::string record = dir.path + "\\svn-calls.txt";
  const std::string out = dir.path + "\\out.txt";

  // Both client paths already include their quotes and can open a command line directly.
  const std::string ss = "\"" + vssClient + "\\ss.exe\"";
  const std::string svn = "\"" + svnClient + "\\svn.exe\"";
  // The mirror folder takes the last part of VSSPROJ as its name, so tests that migrate $/Timed
  // look for _migrate\Timed instead.
  const std::string root = work + "\\_migrate\\Product";
  const std::string url = "file:///C:/repos/main/Imported";
  const std::string svnLogin = "--username \"jo\" --password p@ss";
};

// The whole record is compared as one string, so an extra, missing or reordered call fails the
// test. A first version takes an add and a commit, a later one just a commit, each run in the
// folder of the file. The content line proves that the right version lay there at the time of the
// call.
TEST_F(WindowsMigration, RunsTheCommandTemplatesThroughBothClients) {
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);

  EXPECT_EQ(Slurp(record),
            Call(root, svn + " --message \"Initial import\" import " + kSvnAddOptions + " \"" +
                           url + "\" " + svnLogin) +
                Call(work, svn + " --non-interactive checkout \"" + url + "\" \"" + root + "\" " +
                               svnLogin) +
                Call(root, svn + " add " + kSvnAddOptions + " \"B.txt\"", "B1\\r\\n") +
                Call(root, Commit(" (vss 1)", "B.txt"), "B1\\r\\n") +
                Call(root, svn + " add " + kSvnAddOptions + " \"a.txt\"", "a1\\r\\n") +
                Call(root, Commit(" first (vss 1)", "a.txt"), "a1\\r\\n") +
                Call(root, Commit(" He said \\\"hi\\\" to C:\\dir\\\\\\\" now (vss 2)", "a.txt"),
                     "a2\\r\\n") +
                Call(root + "\\src", svn + " add " + kSvnAddOptions + " \"read me.txt\"", "r1\\n") +
                Call(root + "\\src", Commit(" (vss 1)", "read me.txt"), "r1\\n") +
                Call(root + "\\src", Commit(" ends in a backslash\\ (vss 2)", "read me.txt"),
                     "r2\\r\\n") +
                Call(root + "\\src", Commit(" Fixed the parser and kept it (vss 3)", "read me.txt"),
                     "r3\\x00\\r\\n"));

  // The ss.exe lines, from the echo, with the passwords masked.
  const std::string text = Slurp(out);
  // The echo shows a password as eight asterisks, though this one has seven characters, so its
  // length does not show either.
  const std::string login = "-Y\"Tester,********\"";
  const std::string masked = "--username \"jo\" --password ********";
  // The folder after -GL is the mirror folder of the file, the same one in which svn is then run.
  auto get = [&](const std::string& directory, int version, const std::string& path) {
    return "Running [" + ss + " GET -GTM -W -I-Y -GL\"" + directory + "\" -V" +
           std::to_string(version) + " " + login + " \"" + path + "\"]";
  };
  auto history = [&](const std::string& path) {
    return "Running [" + ss + " HISTORY -I- \"-O@" + work + "\\FileHist.txt\" \"" + path + "\" " +
           login + "]";
  };
  // One listing, then for each file its history followed by its versions from 1 upwards: 1 + 3 + 6
  // = 10 calls.
  EXPECT_EQ(LinesStartingWith(text, "Running [" + ss),
            (std::vector<std::string>{
                "Running [" + ss + " DIR \"$/Product\" -I- -R \"-O@" + work + "\\FileList.txt\" " +
                    login + "]",
                history("$/Product/B.txt"),
                get(root, 1, "$/Product/B.txt"),
                history("$/Product/a.txt"),
                get(root, 1, "$/Product/a.txt"),
                get(root, 2, "$/Product/a.txt"),
                history("$/Product/src/read me.txt"),
                get(root + "\\src", 1, "$/Product/src/read me.txt"),
                get(root + "\\src", 2, "$/Product/src/read me.txt"),
                get(root + "\\src", 3, "$/Product/src/read me.txt"),
            }));
  // The echo masks the password, whereas the record above shows that the client received the real
  // one.
  EXPECT_EQ(LinesStartingWith(text, "Running [" + svn + " --non-interactive checkout"),
            (std::vector<std::string>{"Running [" + svn + " --non-interactive checkout \"" + url +
                                      "\" \"" + root + "\" " + masked + "]"}));
  EXPECT_EQ(text.find("p@ss"), std::string::npos);
  EXPECT_EQ(text.find("s3 cret"), std::string::npos);
  // Ten calls of ss.exe and eleven of svn.exe: the import, the checkout, three adds and six
  // commits.
  EXPECT_EQ(LinesStartingWith(text, "External commands run: "),
            std::vector<std::string>{"External commands run: 21"});
  EXPECT_EQ(LinesStartingWith(text, "Files Migrated: "),
            std::vector<std::string>{"Files Migrated: 3"});
  EXPECT_EQ(LinesStartingWith(text, "File Revisions Migrated: "),
            std::vector<std::string>{"File Revisions Migrated: 6"});

  // The reports stay in the work directory; the mirror tree is gone.
  Platform& platform = SystemPlatform();
  // In the listing both a project heading ("$/Product:") and a subproject entry ("$src") begin
  // with "$", while file names do not, so the files are not among these lines.
  EXPECT_EQ(LinesStartingWith(Slurp(work + "\\FileList.txt"), "$"),
            (std::vector<std::string>{"$/Product:", "$Empty", "$src",
                                      "$/Product/Empty:", "$/Product/src:"}));
  // Each history is written over the one before, so the file ends up with that of the last file
  // migrated.
  EXPECT_EQ(LinesStartingWith(Slurp(work + "\\FileHist.txt"), "History of "),
            std::vector<std::string>{"History of $/Product/src/read me.txt ..."});
  EXPECT_FALSE(platform.PathExists(work + "\\GetResult.txt"));
  EXPECT_FALSE(platform.PathExists(work + "\\ImportDirs.txt"));
  EXPECT_FALSE(platform.PathExists(work + "\\_migrate"));
}

TEST_F(WindowsMigration, AFailedCommitEndsTheReplay) {
  // The pattern spans the end of the message and the file name, quotes included. With "(vss 2)"
  // alone it would also match the second version of read me.txt.
  SystemPlatform().PutEnvironment("TESSARK_SVN_FAIL=(vss 2)\" \"a.txt\"");
  EXPECT_EQ(RunTessark(), 1);

  // The failed commit was the last call: no operator, so no retry.
  const std::string calls = Slurp(record);
  const std::string last =
      Call(root, Commit(" He said \\\"hi\\\" to C:\\dir\\\\\\\" now (vss 2)", "a.txt"), "a2\\r\\n");
  // The size is tested first, because the subtraction is unsigned and would wrap round if the
  // record were shorter than `last`.
  EXPECT_TRUE(calls.size() >= last.size() &&
              calls.compare(calls.size() - last.size(), last.size(), last) == 0)
      << calls;
  const std::string text = Slurp(out);
  // The question finds no input, as RunProgram connects NUL, and the run goes on as if the answer
  // had been N.
  EXPECT_NE(text.find("Press Y to try again, or N to fail\r\n"
                      "Failed to commit file: $/Product/a.txt\r\n"),
            std::string::npos)
      << text;
  // Both totals include the work that was under way: the files B.txt and a.txt, and three
  // revisions, namely B.txt 1, a.txt 1 and the a.txt 2 whose commit failed.
  EXPECT_EQ(LinesStartingWith(text, "Files Migrated: "),
            std::vector<std::string>{"Files Migrated: 2"});
  EXPECT_EQ(LinesStartingWith(text, "File Revisions Migrated: "),
            std::vector<std::string>{"File Revisions Migrated: 3"});
  // The replay ended in the file's directory, and the cleaning still took
  // the whole tree.
  EXPECT_FALSE(SystemPlatform().PathExists(work + "\\_migrate"));
}

TEST_F(WindowsMigration, ResumesAKilledRunWhereItStopped) {
  // Killed right after the commit of a.txt's second version, before the
  // journal knew of it.
  SystemPlatform().PutEnvironment("TESSARK_SVN_KILL=(vss 2)\" \"a.txt\"");
  EXPECT_EQ(RunTessark(), 137);
  // The next run would inherit the pattern as well, so it is cleared before Tessark starts again.
  SystemPlatform().PutEnvironment("TESSARK_SVN_KILL=");
  // The record keeps the calls of the killed run. Its size here marks where the calls of the
  // resumed run begin.
  const size_t before = Slurp(record).size();
  ASSERT_TRUE(WriteBytes(ini, Slurp(ini) + "RESUME=1\r\n"));
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);

  const std::string src = root + "\\src";
  const std::string quotedRoot = " \"" + root + "\"";
  // The import was revision 1, B.txt 2 and the two versions of a.txt 3 and 4, so the log of
  // revision 4 reveals the commit that the journal lacks. The working copy is then cleaned. The
  // second cleanup is needed because svn revert leaves a file that was scheduled for adding on
  // disk as unversioned. After the update just read me.txt remains to be migrated, with no second
  // import or checkout.
  EXPECT_EQ(Slurp(record).substr(before),
            Call(work, svn + " info --show-item revision --non-interactive " + svnLogin +
                           " \"file:///C:/repos/main\"") +
                Call(work, svn + " log -v -r 4 --non-interactive " + svnLogin +
                               " \"file:///C:/repos/main\"") +
                Call(work, svn + " cleanup --remove-unversioned" + quotedRoot) +
                Call(work, svn + " revert --recursive --quiet" + quotedRoot) +
                Call(work, svn + " cleanup --remove-unversioned" + quotedRoot) +
                Call(work, svn + " update --non-interactive " + svnLogin + quotedRoot) +
                Call(src, svn + " add " + kSvnAddOptions + " \"read me.txt\"", "r1\\n") +
                Call(src, Commit(" (vss 1)", "read me.txt"), "r1\\n") +
                Call(src, Commit(" ends in a backslash\\ (vss 2)", "read me.txt"), "r2\\r\\n") +
                Call(src, Commit(" Fixed the parser and kept it (vss 3)", "read me.txt"),
                     "r3\\x00\\r\\n"));
  const std::string text = Slurp(out);
  EXPECT_NE(text.find("Revision 4 is version 2 of $/Product/a.txt, which landed as the run "
                      "stopped\r\n"),
            std::string::npos)
      << text;
  // The run resumes at a.txt, the file it was killed in, although both versions of that file are
  // already in the repository.
  EXPECT_EQ(LinesStartingWith(text, "Resumed at "),
            std::vector<std::string>{"Resumed at file 2 of 3"});
  // The totals cover both runs: the resumed one commits three versions, yet all six are reported.
  EXPECT_EQ(LinesStartingWith(text, "Files Migrated: "),
            std::vector<std::string>{"Files Migrated: 3"});
  EXPECT_EQ(LinesStartingWith(text, "File Revisions Migrated: "),
            std::vector<std::string>{"File Revisions Migrated: 6"});
  // The journal carries over from the killed run to the resumed one, and the end of the work is
  // noted in it once.
  EXPECT_EQ(LinesStartingWith(Slurp(work + "\\Journal.txt"), "finished\t").size(), 1u);
}

// HIDEPASSWORDS=1: no recorded command line holds a password, every call
// with --password-from-stdin finds the password on its standard input, and
// ss.exe takes its login from SSUSER and SSPWD (the database needs it).
TEST_F(WindowsMigration, HiddenPasswordsReachTheClientsOffTheirCommandLines) {
  ASSERT_TRUE(WriteBytes(ini, Slurp(ini) + "HIDEPASSWORDS=1\r\n"));
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);

  // The empty prefix keeps every line, so the line after a command can be reached by its index.
  const std::vector<std::string> lines = LinesStartingWith(Slurp(record), "");
  std::vector<std::string> fed;
  size_t withOption = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].compare(0, 4, "cmd ") != 0) continue;
    EXPECT_EQ(lines[i].find("p@ss"), std::string::npos) << lines[i];
    // The space at the end matters: it matches "--password p@ss" but not "--password-from-stdin".
    EXPECT_EQ(lines[i].find("--password "), std::string::npos) << lines[i];
    if (lines[i].find(" --password-from-stdin") == std::string::npos) continue;
    ++withOption;
    // The recorder writes what it read from standard input on the line right after the command. A
    // call that received nothing puts some other line here, and the comparison with `fed` fails.
    if (i + 1 < lines.size()) fed.push_back(lines[i + 1]);
  }
  // The import, the checkout and the six commits.
  EXPECT_EQ(withOption, 8u);
  EXPECT_EQ(fed, std::vector<std::string>(withOption, "stdin p@ss"));
  EXPECT_NE(Slurp(record).find(" --username \"jo\" --password-from-stdin --message \" first (vss "
                               "1)\" \"a.txt\""),
            std::string::npos);

  const std::string text = Slurp(out);
  EXPECT_EQ(text.find("p@ss"), std::string::npos);
  EXPECT_EQ(text.find("s3 cret"), std::string::npos);
  // Not even a masked login may appear: the option itself has to be missing from the ss.exe lines.
  EXPECT_EQ(text.find(" -Y"), std::string::npos);
  EXPECT_EQ(LinesStartingWith(text, "File Revisions Migrated: "),
            std::vector<std::string>{"File Revisions Migrated: 6"});
}

// A name that svn would take for options reaches it as a file name.
TEST_F(WindowsMigration, AFileNameThatBeginsWithADashReachesSvnAsAName) {
  // These versions join the files from SetUp in $/Product, so the run migrates the others too and
  // the loop below picks out the calls for this name.
  Store("add", "$/Product/-rf.txt", "d1\r\n", "dash");
  Store("checkin", "$/Product/-rf.txt", "d2\r\n", "");
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);

  // Each call of -rf.txt: its command line, split as svn.exe receives it,
  // and the bytes the recording svn.exe found under its last argument.
  const std::vector<std::string> lines = LinesStartingWith(Slurp(record), "");
  std::vector<std::string> calls;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].compare(0, 4, "cmd ") != 0 || lines[i].find("-rf.txt") == std::string::npos) {
      continue;
    }
    // The first four characters are "cmd ". After the split, args[0] is the path of svn.exe,
    // args[1] the subcommand and the last one the file, which gives for example "add ./-rf.txt
    // file d1\r\n". Import and checkout begin with an option instead, but they do not name this
    // file and were skipped above.
    const std::vector<std::string> args = SplitCommandLine(lines[i].substr(4));
    calls.push_back(args[1] + " " + args.back() + " " + lines[i + 1]);
  }
  // The leading "./" is what keeps svn from reading the name as options, and the content shows
  // that the changed name still leads to the same file.
  EXPECT_EQ(calls, (std::vector<std::string>{"add ./-rf.txt file d1\\r\\n",
                                             "commit ./-rf.txt file d1\\r\\n",
                                             "commit ./-rf.txt file d2\\r\\n"}));
}

// Bytes as the recording svn.exe writes them: \r, \n and \\ escaped.
std::string Escaped(const std::string& text) {
  // Backslashes are doubled so that an escaped line end differs from a path that contains \n, as
  // in C:\new. The other bytes pass through unchanged, also a NUL, which the recorder writes as
  // \x00, so this suits text without one.
  std::string out;
  for (char c : text) {
    out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
  }
  return out;
}

TEST_F(WindowsMigration, InTimeOrderCommitsChangesetsWithTheirAuthorsAndDates) {
  Admin("adduser Ann");
  Admin("mkproj $/Timed/src");
  // The first two check-ins share user and comment and lie one minute apart, so they fall into one
  // changeset. The third differs in comment and day; it names no user and is expected under the
  // author Admin.
  Store("add", "$/Timed/a.txt", "a1\r\n", "start", " --user Ann --date 2004-05-06T10:00");
  Store("add", "$/Timed/src/b.c", "b1\r\n", "start", " --user Ann --date 2004-05-06T10:01");
  Store("checkin", "$/Timed/a.txt", "a2\r\n", "fix", " --date 2004-05-07T09:30");
  std::string config = Slurp(ini);
  // 17 is the length of "VSSPROJ=$/Product". The line end that follows it in the file now closes
  // the ORDER line. If the text were missing, find would return npos and replace would throw.
  config.replace(config.find("VSSPROJ=$/Product"), 17, "VSSPROJ=$/Timed\r\nORDER=time");
  ASSERT_TRUE(WriteBytes(ini, config));
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);

  const std::string timed = work + "\\_migrate\\Timed";
  // Property values reach svnadmin through a file, which the recorder repeats in a "value" line.
  const std::string value = "\"" + work + "\\PropertyValue.txt\"";
  const std::string message = "\"" + work + "\\CommitMessage.txt\" --encoding UTF-8";
  const std::string svnadmin = "\"" + svnClient + "\\svnadmin.exe\"";
  auto setrevprop = [&](int revision, const std::string& name, const std::string& text) {
    return Call(work, svnadmin + " setrevprop \"C:/repos/main\" -r " + std::to_string(revision) +
                          " " + name + " " + value) +
           "value " + text + "\n";
  };
  // The number of a new revision is asked for after each commit, since the setrevprop calls that
  // follow have to name it.
  auto revision = [&](const std::string& path) {
    return Call(work, svn + " info --show-item last-changed-revision \"" + path + "\"");
  };
  const std::string importUrl = "file:///C:/repos/main/Imported";
  // The import gets the time of the first check-in as its date but keeps its author. The first
  // changeset is dated 10:01, the time of the last check-in in it, and each changeset is signed
  // before the next one is committed.
  EXPECT_EQ(
      Slurp(record),
      Call(work, svn + " info --show-item repos-root-url --non-interactive " + svnLogin +
                     " \"file:///C:/repos/main\"") +
          Call(timed, svn + " --message \"Initial import\" import " + kSvnAddOptions + " \"" +
                          importUrl + "\" " + svnLogin) +
          Call(work, svn + " --non-interactive checkout \"" + importUrl + "\" \"" + timed + "\" " +
                         svnLogin) +
          revision(timed) + setrevprop(1, "svn:date", "2004-05-06T10:00:00.000000Z") +
          // Ann's two check-ins within the window are one changeset, named
          // in a targets file and committed from the work folder.
          Call(timed, svn + " add " + kSvnAddOptions + " \"a.txt\"", "a1\\r\\n") +
          Call(timed + "\\src", svn + " add " + kSvnAddOptions + " \"b.c\"", "b1\\r\\n") +
          // Time-order messages go in a file, which no command line limits.
          Call(work, svn + " commit --quiet --non-interactive --non-recursive " + svnLogin +
                         " --file " + message + " --targets \"" + work + "\\CommitTargets.txt\"") +
          "targets " + Escaped(timed + "\\a.txt\n" + timed + "\\src\\b.c\n") + "\n" +
          "file a1\\r\\n\nfile b1\\r\\n\n" + revision(timed + "\\a.txt") +
          setrevprop(2, "svn:author", "Ann") +
          setrevprop(2, "svn:date", "2004-05-06T10:01:00.000000Z") +
          Call(timed,
               svn + " commit --quiet --non-interactive --non-recursive " + svnLogin + " --file " +
                   message + " \"a.txt\"",
               "a2\\r\\n") +
          revision(timed + "\\a.txt") + setrevprop(3, "svn:author", "Admin") +
          setrevprop(3, "svn:date", "2004-05-07T09:30:00.000000Z"));
  // The import is not counted as a changeset.
  EXPECT_EQ(LinesStartingWith(Slurp(out), "Changesets committed: "),
            std::vector<std::string>{"Changesets committed: 2"});
}

// TREE=history: a rename between two versions, and a delete (the file is
// recovered later, so that its versions can be read), each a revision of
// its own, carried out in the working copy and committed naming both sides.
TEST_F(WindowsMigration, InTheTreeAsItWasARenameAndADeleteAreCommitsOfTheirOwn) {
  Admin("adduser Ann");
  Admin("mkproj $/Tree --user Ann --date 2004-05-06T09:00");
  Store("add", "$/Tree/a.txt", "a1\r\n", "start", " --user Ann --date 2004-05-06T10:00");
  Store("add", "$/Tree/b.txt", "b1\r\n", "start", " --user Ann --date 2004-05-06T10:00");
  // The rename falls between the two versions of the file, so version 1 has to be added as a.txt
  // and version 2 committed as c.txt.
  Admin("rename $/Tree/a.txt c.txt --user Ann --date 2004-05-06T11:00");
  Store("checkin", "$/Tree/c.txt", "a2\r\n", "fix", " --user Ann --date 2004-05-06T12:00");
  Admin("delete $/Tree/b.txt --user Ann --date 2004-05-06T13:00");
  Admin("recover $/Tree/b.txt --user Ann --date 2004-05-06T14:00");
  std::string config = Slurp(ini);
  config.replace(config.find("VSSPROJ=$/Product"), 17,
                 "VSSPROJ=$/Tree\r\nORDER=time\r\nTREE=history");
  ASSERT_TRUE(WriteBytes(ini, config));
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);

  // The working copy is a folder of its own; the import is dated with the
  // project's creation, the first event.
  const std::string checkout = work + "\\_checkout";
  const std::string importUrl = "file:///C:/repos/main/Imported";
  const std::string svnadmin = "\"" + svnClient + "\\svnadmin.exe\"";
  auto cmd = [&](const std::string& line) { return "cmd " + svn + " " + line; };
  // Author and date make two calls for each revision. This test compares command lines without
  // their folders and values, because the Timed test already covers those.
  auto sign = [&](int revision) {
    const std::string value = " \"" + work + "\\PropertyValue.txt\"";
    const std::string set =
        "cmd " + svnadmin + " setrevprop \"C:/repos/main\" -r " + std::to_string(revision) + " ";
    return std::vector<std::string>{set + "svn:author" + value, set + "svn:date" + value};
  };
  // svn reads what follows the last "@" in a target as a peg revision. An empty one at the end
  // keeps a name that contains "@" itself from being misread.
  auto local = [&](const std::string& name) { return "\"" + checkout + "\\" + name + "@\""; };
  // The message and the names lie in files with fixed names, so this line is the same for all five
  // commits. What each commit contains is checked through the "targets" lines further down.
  const std::string commit = cmd("commit --quiet --non-interactive --depth infinity " + svnLogin +
                                 " --file \"" + work + "\\CommitMessage.txt\" --encoding UTF-8" +
                                 " --targets \"" + work + "\\CommitTargets.txt\"");
  // The update comes before a rename, a delete and a recover, but not before the commit of an
  // ordinary new version.
  const std::string update =
      cmd("update --quiet --non-interactive " + svnLogin + " \"" + checkout + "\"");
  auto revision = [&](const std::string& name) {
    return cmd("info --show-item last-changed-revision \"" + checkout + "\\" + name + "\"");
  };
  std::vector<std::string> expected = {
      cmd("info --show-item repos-root-url --non-interactive " + svnLogin +
          " \"file:///C:/repos/main\""),
      cmd(std::string("--message \"Initial import\" import ") + kSvnAddOptions + " \"" + importUrl +
          "\" " + svnLogin),
      cmd("--non-interactive checkout \"" + importUrl + "\" \"" + checkout + "\" " + svnLogin),
      cmd("info --show-item last-changed-revision \"" + checkout + "\""),
      "cmd " + svnadmin + " setrevprop \"C:/repos/main\" -r 1 svn:date \"" + work +
          "\\PropertyValue.txt\"",
      // Both files appear with their first versions.
      cmd(std::string("add ") + kSvnAddOptions + " " + local("b.txt")),
      cmd(std::string("add ") + kSvnAddOptions + " " + local("a.txt")), commit, revision("b.txt")};
  // Taking the vector by value lets both a braced list and the result of sign be passed in.
  auto append = [&](std::vector<std::string> lines) {
    expected.insert(expected.end(), lines.begin(), lines.end());
  };
  // Revision 1 is the import, so the first changeset is number 2.
  append(sign(2));
  // The rename: a copy from the revision before, the old name deleted, one
  // commit naming both.
  append({update,
          cmd("copy --quiet --parents \"" + importUrl + "/a.txt@2\" " + local("c.txt") +
              " --non-interactive " + svnLogin),
          cmd("delete --quiet " + local("a.txt")), commit, revision("c.txt")});
  // The rename copied a.txt from revision 2, the last one before it, and became revision 3 itself.
  append(sign(3));
  // The next version lands at the new name.
  append({commit, revision("c.txt")});
  append(sign(4));
  // The delete, and the recover: a copy from before the delete.
  append({update, cmd("delete --quiet " + local("b.txt")), commit,
          cmd("info --show-item last-changed-revision --non-interactive " + svnLogin + " \"" +
              importUrl + "\"")});
  // After the delete no b.txt is left in the working copy to ask about, so the call above took the
  // number from the address of the project.
  append(sign(5));
  // The delete was revision 5, so the recover copies from 4, the last revision that still held
  // b.txt.
  append({update,
          cmd("copy --quiet --parents \"" + importUrl + "/b.txt@4\" " + local("b.txt") +
              " --non-interactive " + svnLogin),
          commit, revision("b.txt")});
  append(sign(6));
  const std::string recorded = Slurp(record);
  EXPECT_EQ(LinesStartingWith(recorded, "cmd "), expected);
  // All targets of one commit stand on a single record line, each name followed by "@" and an
  // escaped line end.
  auto targets = [&](std::vector<std::string> names) {
    std::string line = "targets ";
    for (const std::string& name : names) line += Escaped(checkout + "\\" + name + "@\n");
    return line;
  };
  // The rename commit names c.txt and a.txt. Had it named the new file alone, the removal of the
  // old one would have stayed uncommitted.
  EXPECT_EQ(LinesStartingWith(recorded, "targets "),
            (std::vector<std::string>{targets({"b.txt", "a.txt"}), targets({"c.txt", "a.txt"}),
                                      targets({"c.txt"}), targets({"b.txt"}), targets({"b.txt"})}));
  // The first versions, the rename, the second version, the delete and the recover.
  EXPECT_EQ(LinesStartingWith(Slurp(out), "Changesets committed: "),
            std::vector<std::string>{"Changesets committed: 5"});
}

// TAGS: a project label becomes a tag. The first tag makes the tags folder
// too, in a shallow checkout of the repository committed once; the second
// is one copy on the server. Each copies the project from the revision
// before its label.
TEST_F(WindowsMigration, ALabelIsATagCopiedWithHistory) {
  Admin("adduser Ann");
  Admin("mkproj $/Tag --user Ann --date 2004-05-06T09:00");
  Store("add", "$/Tag/a.txt", "a1\r\n", "start", " --user Ann --date 2004-05-06T10:00");
  // The label stands between the two versions, so its tag must hold version 1 and not the latest
  // one.
  Admin("label $/Tag 1.0 --user Ann --date 2004-05-06T11:00");
  Store("checkin", "$/Tag/a.txt", "a2\r\n", "fix", " --user Ann --date 2004-05-06T12:00");
  Admin("label $/Tag \"Build 2\" --user Ann --date 2004-05-06T13:00");
  std::string config = Slurp(ini);
  config.replace(config.find("VSSPROJ=$/Product"), 17,
                 "VSSPROJ=$/Tag\r\nORDER=time\r\nTAGS=$/Tags");
  ASSERT_TRUE(WriteBytes(ini, config));
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);

  const std::string recorded = Slurp(record);
  std::vector<std::string> tagCalls, values;
  for (const std::string& line : LinesStartingWith(recorded, "cmd ")) {
    // This selects the calls that touch the tags folder or its checkout; the project itself,
    // $/Tag, does not match. The commit of the first tag is not selected either, as its names are
    // in the targets file, which is checked separately below.
    if (line.find("Tags") != std::string::npos || line.find("_tag") != std::string::npos) {
      tagCalls.push_back(line);
    }
  }
  const std::string tagCheckout = work + "\\_tag";
  const std::string tagsUrl = "file:///C:/repos/main/Tags";
  auto cmd = [&](const std::string& line) { return "cmd " + svn + " " + line; };
  const std::string message = " --file \"" + work + "\\CommitMessage.txt\" --encoding UTF-8";
  // Revision 1 is the import, 2 the first version, 3 the first tag, 4 the second version and 5 the
  // second tag, hence the copies from @2 and @4. A copy from one address to another commits at
  // once in Subversion, so the second tag carries its own message and needs no working copy.
  EXPECT_EQ(tagCalls,
            (std::vector<std::string>{
                cmd("checkout --quiet --depth empty --non-interactive " + svnLogin +
                    " \"file:///C:/repos/main\" \"" + tagCheckout + "\""),
                cmd("update --quiet --parents --depth empty \"" + tagCheckout +
                    "@\" --non-interactive " + svnLogin),
                cmd("mkdir --quiet --parents \"" + tagCheckout + "\\Tags@\""),
                cmd("update --quiet --parents --depth empty \"" + tagCheckout +
                    "\\Tags@\" --non-interactive " + svnLogin),
                cmd("copy --quiet --parents \"" + url + "@2\" \"" + tagCheckout +
                    "\\Tags\\1.0@\" --non-interactive " + svnLogin),
                cmd("info --show-item last-changed-revision \"" + tagCheckout + "\\Tags\""),
                cmd("copy --quiet --parents \"" + url + "@4\" --non-interactive " + svnLogin +
                    " \"" + tagsUrl + "/Build 2\"" + message),
                cmd("info --show-item last-changed-revision --non-interactive " + svnLogin + " \"" +
                    tagsUrl + "/Build 2\""),
            }))
      << recorded;
  // The first tag's one commit names the tags folder and the tag.
  EXPECT_EQ(LinesStartingWith(recorded, "targets "),
            std::vector<std::string>{
                "targets " + Escaped(tagCheckout + "\\Tags@\n" + tagCheckout + "\\Tags\\1.0@\n")});
  // Each tag revision is signed with the label's user and moment.
  const std::vector<std::string> signs = LinesStartingWith(recorded, "value ");
  // The import has a date but no author. It takes the time of the first check-in, so the changeset
  // with that same time is moved on by one second to 10:00:01, which keeps the dates rising with
  // the revision numbers.
  EXPECT_EQ(signs, (std::vector<std::string>{"value 2004-05-06T10:00:00.000000Z", "value Ann",
                                             "value 2004-05-06T10:00:01.000000Z", "value Ann",
                                             "value 2004-05-06T11:00:00.000000Z", "value Ann",
                                             "value 2004-05-06T12:00:00.000000Z", "value Ann",
                                             "value 2004-05-06T13:00:00.000000Z"}));
  // Tag steps count among the revisions committed.
  EXPECT_EQ(LinesStartingWith(Slurp(out), "Changesets committed: "),
            std::vector<std::string>{"Changesets committed: 4"});
}

// TARGET=load: svnadmin.exe is handed one batch file holding every
// revision, its messages in UTF-8 (from code page 1252); run.sh loads the kept
// batches with the real svnadmin afterwards (TESSARK_WINE_BATCHES).
TEST_F(WindowsMigration, TheLoadTargetHandsSvnadminItsBatchInUtf8) {
  Admin("adduser Ann");
  Admin("mkproj $/Timed/src");
  Store("add", "$/Timed/a.txt", "a1\r\n", "start", " --user Ann --date 2004-05-06T10:00");
  Store("add", "$/Timed/src/b.c", "b1\r\n", "start", " --user Ann --date 2004-05-06T10:01");
  // The length of 4 keeps the NUL in the content. The batch is expected to mark this file as
  // application/octet-stream.
  Store("add", "$/Timed/g.bin", std::string("g\0\r\n", 4), "start",
        " --user Ann --date 2004-05-06T10:02");
  // Byte 0xC4 is a capital A with umlaut in code page 1252. In the batch it must appear as the two
  // bytes C3 84.
  Store("checkin", "$/Timed/a.txt", "a2\r\n", "fix \xC4nderung", " --date 2004-05-07T09:30");
  std::string config = Slurp(ini);
  config.replace(config.find("VSSPROJ=$/Product"), 17,
                 "VSSPROJ=$/Timed\r\nORDER=time\r\nTARGET=load");
  ASSERT_TRUE(WriteBytes(ini, config));
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);

  const std::string batch = work + "\\LoadBatch.dump";
  // Tessark removes its batch after loading, so the test reads the copy that the recorder keeps
  // beside the record.
  const std::string kept = record + ".batch1";
  const std::string info = svn + " info --show-item ";
  const std::string server = " --non-interactive " + svnLogin + " \"file:///C:/repos/main\"";
  // Authors and dates are part of the batch, so neither a working copy nor setrevprop calls are
  // expected. The latest revision is asked for before and after the load.
  EXPECT_EQ(Slurp(record),
            Call(work, info + "repos-root-url" + server) + Call(work, info + "revision" + server) +
                Call(work, "\"" + svnClient + "\\svnadmin.exe\" load --quiet --file \"" + batch +
                               "\" \"C:/repos/main\"") +
                "kept " + kept + "\n" + Call(work, info + "revision" + server));
  // Builds a revision record of the dump format. K and V give lengths in bytes: svn:log has 7,
  // svn:author 10, and a date such as 2004-05-06T10:00:00.000000Z has 27. In the log a converted
  // umlaut therefore counts as two.
  auto revision = [](int number, const std::string& log, const std::string& author,
                     const std::string& date) {
    const std::string props = "K 7\nsvn:log\nV " + std::to_string(log.size()) + "\n" + log +
                              "\nK 10\nsvn:author\nV " + std::to_string(author.size()) + "\n" +
                              author + "\nK 8\nsvn:date\nV 27\n" + date + "\nPROPS-END\n";
    // A revision record has properties but no text, so both length headers hold the same number,
    // which includes the PROPS-END line.
    const std::string length = std::to_string(props.size());
    return "Revision-number: " + std::to_string(number) + "\nProp-content-length: " + length +
           "\nContent-length: " + length + "\n\n" + props + "\n";
  };
  // Content-length is the sum of properties and text. For a.txt that is 4; for g.bin it is 59
  // bytes of properties plus 4 of text, so 63. Without properties their length header is left out.
  auto file = [](const std::string& path, const char* action, const std::string& bytes,
                 const std::string& props = "") {
    return "Node-path: " + path + "\nNode-kind: file\nNode-action: " + action + "\n" +
           (props.empty() ? "" : "Prop-content-length: " + std::to_string(props.size()) + "\n") +
           "Text-content-length: " + std::to_string(bytes.size()) +
           "\nContent-length: " + std::to_string(props.size() + bytes.size()) + "\n\n" + props +
           bytes + "\n\n";
  };
  const std::string binary = "K 13\nsvn:mime-type\nV 24\napplication/octet-stream\nPROPS-END\n";
  // A changeset with several files lists each with its version below the comment, while one with a
  // single file has just the mark "(vss 2)". The import is signed with SVNUSER, and the first
  // changeset takes the time of its last check-in, 10:02.
  EXPECT_EQ(Slurp(kept), "SVN-fs-dump-format-version: 2\n\n" +
                             revision(1, "Initial import", "jo", "2004-05-06T10:00:00.000000Z") +
                             "Node-path: Imported\nNode-kind: dir\nNode-action: add\n\n\n"
                             "Node-path: Imported/src\nNode-kind: dir\nNode-action: add\n\n\n" +
                             revision(2, " start\n\na.txt (vss 1)\ng.bin (vss 1)\nsrc/b.c (vss 1)",
                                      "Ann", "2004-05-06T10:02:00.000000Z") +
                             file("Imported/a.txt", "add", "a1\r\n") +
                             file("Imported/g.bin", "add", std::string("g\0\r\n", 4), binary) +
                             file("Imported/src/b.c", "add", "b1\r\n") +
                             revision(3, " fix \xC3\x84nderung (vss 2)", "Admin",
                                      "2004-05-07T09:30:00.000000Z") +
                             file("Imported/a.txt", "change", "a2\r\n"));
  const std::string text = Slurp(out);
  EXPECT_EQ(LinesStartingWith(text, "Changesets committed: "),
            std::vector<std::string>{"Changesets committed: 2"});
  // The batch has gone from the work folder once it is loaded.
  EXPECT_FALSE(SystemPlatform().PathExists(batch));
  // For run.sh: the batch, to be loaded by the real svnadmin.
  char keep[MAX_PATH];
  // The result is 0 when the variable is not set and the size needed when the value does not fit.
  // In both cases nothing is copied and the test still passes.
  DWORD n = GetEnvironmentVariableA("TESSARK_WINE_BATCHES", keep, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    EXPECT_TRUE(CopyFileA(kept.c_str(), (std::string(keep) + "\\load.dump").c_str(), FALSE));
  }
}

// A later run adds only what was checked in since: one more batch, with
// the new version alone, numbered and dated after the first run's.
TEST_F(WindowsMigration, ASyncLoadsOnlyWhatIsNew) {
  Admin("adduser Ann");
  Admin("mkproj $/Timed");
  Store("add", "$/Timed/a.txt", "a1\r\n", "start", " --user Ann --date 2004-05-06T10:00");
  std::string config = Slurp(ini);
  config.replace(config.find("VSSPROJ=$/Product"), 17,
                 "VSSPROJ=$/Timed\r\nORDER=time\r\nTARGET=load");
  ASSERT_TRUE(WriteBytes(ini, config));
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);
  // Stored after the first run has ended, so this version is the one thing the second run can find
  // new.
  Store("checkin", "$/Timed/a.txt", "a2\r\n", "later", " --user Ann --date 2004-06-01T09:00");
  // The file is written again from `config`, which keeps the project and the target the same and
  // adds SYNC for this run and the third.
  ASSERT_TRUE(WriteBytes(ini, config + "SYNC=1\r\n"));
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);
  const std::string text = Slurp(out);
  // The first changeset was dated a second after the import, which has
  // the same check-in time.
  EXPECT_NE(text.find("Synchronised 1 changesets (1 versions) checked in since "
                      "2004-05-06T10:00:01.000000Z"),
            std::string::npos)
      << text;
  // The recorder numbers the batches it keeps, so the second load leaves .batch2 and does not
  // overwrite the first.
  const std::string second = Slurp(record + ".batch2");
  // The first run made revision 1, the import, and revision 2, version 1 of a.txt. The new batch
  // goes on at 3, and a revision 2 in it would mean that old work was loaded again.
  EXPECT_NE(second.find("Revision-number: 3\n"), std::string::npos) << second;
  EXPECT_NE(second.find("later (vss 2)"), std::string::npos) << second;
  EXPECT_NE(second.find("2004-06-01T09:00:00.000000Z"), std::string::npos) << second;
  EXPECT_EQ(second.find("Revision-number: 2\n"), std::string::npos) << second;
  // Nothing new: nothing is loaded.
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);
  // The starting point has moved on to the date of the version that the second run loaded.
  EXPECT_NE(Slurp(out).find("Nothing new since 2004-06-01T09:00:00.000000Z"), std::string::npos);
  EXPECT_FALSE(SystemPlatform().PathExists(record + ".batch3"));
}

TEST_F(WindowsMigration, AKilledRunTakesItsClientAlong) {
  // The client hangs and says who it is; Tessark is killed meanwhile.
  const std::string pidFile = dir.path + "\\client.pid";
  // The hanging child takes the place of ss.exe, the first client that Tessark starts. FALSE lets
  // the copy replace the file that SetUp put there.
  ASSERT_TRUE(CopyFileA((TestBinaryDir() + "\\win32_child.exe").c_str(),
                        (vssClient + "\\ss.exe").c_str(), FALSE));
  // This has to be set before Tessark is created, because a process gets its environment at its
  // start and hands it on to its own children.
  SystemPlatform().PutEnvironment("TEST_CHILD_HANG=" + pidFile);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION tessark;
  std::string line = QuoteArgument(kTessark) + " " + QuoteArgument(ini);
  std::vector<char> writable(line.begin(), line.end());
  writable.push_back('\0');
  // RunProgram is no use here, since it waits until the process has ended.
  const BOOL started = CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &tessark);
  // Tessark has its own copy of the environment by now. Clearing ours before the assertion keeps
  // the setting out of later tests even when the start has failed.
  SystemPlatform().PutEnvironment("TEST_CHILD_HANG=");
  ASSERT_TRUE(started);
  std::string pid;
  // Polls for up to 30 seconds, 300 times 100 ms, until the client has written its process id.
  for (int i = 0; i < 300 && pid.empty(); ++i) {
    Sleep(100);
    pid = Slurp(pidFile);
  }
  ASSERT_FALSE(pid.empty()) << "the client never started";
  // Opened while Tessark still runs: the open handle keeps the id from being given to another
  // process, so the wait below is sure to concern this client. SYNCHRONIZE is for that wait,
  // PROCESS_TERMINATE for the tidying up at the end.
  HANDLE client =
      OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(std::stoul(pid)));
  ASSERT_NE(client, nullptr);
  // Ended this way, Tessark runs no more code of its own, so the client has to go without a word
  // from it.
  TerminateProcess(tessark.hProcess, 1);
  WaitForSingleObject(tessark.hProcess, 10000);
  EXPECT_EQ(WaitForSingleObject(client, 10000), WAIT_OBJECT_0) << "the client outlived Tessark";
  // Ends a client that did survive, so that it does not linger after the failed test. If it has
  // already ended, the call just fails.
  TerminateProcess(client, 1);
  CloseHandle(client);
  CloseHandle(tessark.hThread);
  CloseHandle(tessark.hProcess);
}

// FETCHJOBS=4: the gets run side by side, each into a folder of its own,
// and the recording svn.exe sees exactly the calls of a run with one job.
TEST_F(WindowsMigration, FetchingAheadLeavesTheCallsToSvnAsTheyAre) {
  Admin("mkproj $/Timed/src");
  // Even numbers go to $/Timed and odd ones to its src folder. The number is also the last digit
  // of the hour, 10:00 to 15:00, so the check-ins are an hour apart; more than ten files would
  // produce an invalid hour.
  for (int i = 0; i < 6; ++i) {
    const std::string name = (i % 2 == 0 ? "$/Timed/f" : "$/Timed/src/g") + std::to_string(i);
    const std::string date = " --date 2004-05-06T1" + std::to_string(i) + ":00";
    Store("add", name + ".txt", "one of " + name + "\r\n", "add " + name, date);
    Store("checkin", name + ".txt", "two of " + name + "\r\n", "change " + name,
          " --date 2004-05-07T1" + std::to_string(i) + ":00");
  }
  std::string config = Slurp(ini);
  config.replace(config.find("VSSPROJ=$/Product"), 17, "VSSPROJ=$/Timed\r\nORDER=time");
  ASSERT_TRUE(WriteBytes(ini, config));
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);
  // Kept as the yardstick for the second run, which starts over with the same database and the
  // same work folder.
  const std::string oneJob = Slurp(record);
  // Two empty records would be equal and prove nothing.
  ASSERT_FALSE(oneJob.empty());

  // The second run records into a file of its own, because the recorder would otherwise append to
  // the calls of the first.
  const std::string ahead = dir.path + "\\svn-calls-ahead.txt";
  SystemPlatform().PutEnvironment("TESSARK_SVN_RECORD=" + ahead);
  ASSERT_TRUE(WriteBytes(ini, config + "FETCHJOBS=4\r\n"));
  ASSERT_EQ(RunTessark(), 0) << Slurp(out);
  EXPECT_EQ(Slurp(ahead), oneJob);
  // Each get echoed with its folder, in plan order; none is left.
  const std::vector<std::string> gets = LinesStartingWith(Slurp(out), "Running [" + ss + " GET");
  // Six files with two versions each.
  ASSERT_EQ(gets.size(), 12u) << Slurp(out);
  // The number of the folder is the place of the get in the plan, from 0 to 11. The quote after it
  // keeps folder 1 from matching folder 10 or 11.
  for (size_t i = 0; i < gets.size(); ++i) {
    EXPECT_NE(gets[i].find("-GL\"" + work + "\\_fetch\\" + std::to_string(i) + "\""),
              std::string::npos)
        << gets[i];
  }
  EXPECT_FALSE(SystemPlatform().PathExists(work + "\\_fetch"));
}

}  // namespace
}  // namespace tessark
