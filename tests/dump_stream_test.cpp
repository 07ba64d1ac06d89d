// The dump writer: Subversion's binary rule, and streams of small plans
// loaded by the real svnadmin and read back with svnlook.
#include "subversion/dump_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "helpers/shell.h"
#include "helpers/temp_dir.h"
#include "platform/platform.h"

namespace tessark {
namespace {

struct BinaryCase {
  const char* name;
  std::string bytes;
  bool binary;
};

std::string Repeat(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// 20 bytes, `high` of them outside the text ranges: 17 is 85 %, 18 is 90 %.
std::string HighBytes(size_t high) {
  // The count must be at most 20, or the unsigned subtraction wraps round to a huge length.
  return std::string(high, '\xE9') + std::string(20 - high, 'a');
}

const std::vector<BinaryCase>& BinaryCases() {
  // One table serves both LooksBinary and the real svn add, so a wrong expectation shows up
  // against Subversion itself. Rows with a NUL inside give their length, since a plain literal
  // would end at it. Some literals are split after a hex escape, because an "e" that followed \xDF
  // directly would be read as one more hex digit.
  static const std::vector<BinaryCase> cases = {
      {"empty", "", false},
      {"text with CR LF", "line one\r\nline two\r\n", false},
      {"a NUL", std::string("ab\0cd", 5), true},
      {"a NUL and CR LF", std::string("\r\n\0\r\n", 5), true},
      {"only a UTF-8 byte order mark", "\xEF\xBB\xBF", false},
      {"a byte order mark before text", "\xEF\xBB\xBFtext\n", false},
      {"Latin-1 letters among ASCII",
       "Gr\xFC\xDF"
       "e aus K\xF6ln\r\n",
       false},
      {"85 % outside the text ranges", HighBytes(17), false},
      {"90 % outside the text ranges", HighBytes(18), true},
      {"control bytes 0x07-0x0D count as text", "\a\b\t\n\v\f\r", false},
      {"control bytes below 0x07", "\x01\x02\x03\x04\x05\x06", true},
      {"a NUL past the first 1024 bytes", Repeat("x", 1024) + std::string(1, '\0'), false},
      {"UTF-8 letters only", Repeat("\xC3\xA9", 40), true},
  };
  return cases;
}

TEST(LooksBinary, FollowsSubversionsRule) {
  for (const BinaryCase& c : BinaryCases()) {
    // The function gets the head of the file alone, so the NUL that follows 1024 letters plays no
    // part and that row counts as text.
    const std::string head = c.bytes.substr(0, kBinaryTestBytes);
    EXPECT_EQ(LooksBinary(head), c.binary) << c.name;
  }
}

// Collects what is written.
class TextFile : public OutputFile {
 public:
  bool Write(std::string_view data) override {
    text.append(data);
    return true;
  }
  // Refusing here makes a record that copies bytes from a source file fail, so this class suits
  // records made of header lines.
  bool AppendFile(const std::string&, uint64_t, uint64_t) override { return false; }
  uint64_t BytesWritten() const override { return text.size(); }
  bool Close() override { return true; }
  std::string text;
};

// Records are compared byte for byte, blank lines included. In the copy rows the two flags after
// the path are folder and replace: "P/x.c" with false and true gives kind file and action replace.
// A delete names no kind, and a copy gives its source revision and path but no content.
TEST(DumpStream, WritesTheTreesOperations) {
  struct Case {
    const char* name;
    std::function<bool(OutputFile&)> write;
    std::string record;
  } cases[] = {
      {"a delete", [](OutputFile& out) { return WriteDeleteNode(out, "P/old dir"); },
       "Node-path: P/old dir\nNode-action: delete\n\n\n"},
      {"a file copied",
       [](OutputFile& out) {
         return WriteCopyNode(out, {"P/b.c", false, false, "P/a.c", 7});
       },
       "Node-path: P/b.c\nNode-kind: file\nNode-action: add\nNode-copyfrom-rev: 7\n"
       "Node-copyfrom-path: P/a.c\n\n\n"},
      {"a folder copied",
       [](OutputFile& out) {
         return WriteCopyNode(out, {"tags/1.0", true, false, "P", 12});
       },
       "Node-path: tags/1.0\nNode-kind: dir\nNode-action: add\nNode-copyfrom-rev: 12\n"
       "Node-copyfrom-path: P\n\n\n"},
      {"a file replaced",
       [](OutputFile& out) {
         return WriteCopyNode(out, {"P/x.c", false, true, "P/x.c", 3});
       },
       "Node-path: P/x.c\nNode-kind: file\nNode-action: replace\nNode-copyfrom-rev: 3\n"
       "Node-copyfrom-path: P/x.c\n\n\n"},
      {"a folder made", [](OutputFile& out) { return WriteFolderAdd(out, "P/new"); },
       "Node-path: P/new\nNode-kind: dir\nNode-action: add\n\n\n"},
  };
  for (const Case& c : cases) {
    TextFile out;
    EXPECT_TRUE(c.write(out)) << c.name;
    EXPECT_EQ(out.text, c.record) << c.name;
  }
}

#ifndef _WIN32

bool HaveSubversion() {
  int status = -1;
  // The chain gives status 0 when all three tools can be run; one missing tool is enough to skip
  // the tests that need them.
  Shell("svnadmin --version --quiet && svnlook --version --quiet && svn --version --quiet",
        &status);
  return status == 0;
}

TEST(LooksBinary, AgreesWithSvnAdd) {
  if (!HaveSubversion()) GTEST_SKIP() << "Subversion is not installed";
  TempDir dir;
  const std::string repo = dir.path + "/repo", wc = dir.path + "/wc";
  // HOME points into the temporary folder, so the settings of whoever runs the tests cannot change
  // what svn decides.
  const std::string svn = "HOME=" + ShellQuoted(dir.path) + " svn --non-interactive ";
  int status = -1;
  Shell("svnadmin create " + ShellQuoted(repo) + " && " + svn + "checkout -q file://" +
            ShellQuoted(repo) + " " + ShellQuoted(wc),
        &status);
  ASSERT_EQ(status, 0);
  Platform& platform = SystemPlatform();
  int n = 0;
  for (const BinaryCase& c : BinaryCases()) {
    const std::string file = wc + "/case" + std::to_string(++n);
    // The whole file is written, not its head, so svn picks the bytes it examines. The add below
    // turns off automatic properties and the mime types file, which leaves the content to decide
    // the type.
    ASSERT_TRUE(platform.WriteWholeFile(file, c.bytes));
    // The options of the working-copy target's add.
    Shell(svn +
              "add -q --no-auto-props --no-ignore --config-option "
              "config:miscellany:mime-types-file= " +
              ShellQuoted(file),
          &status);
    ASSERT_EQ(status, 0) << c.name;
    // Error output is dropped because svn may warn about a property that is not set; a file taken
    // as text shows as empty output.
    const std::string mime =
        Shell(svn + "propget svn:mime-type " + ShellQuoted(file) + " 2>/dev/null");
    EXPECT_EQ(mime, c.binary ? std::string(kBinaryMimeType) + "\n" : "") << c.name;
  }
}

// A node of a small plan: a folder, or a file with its bytes.
struct Node {
  std::string path;
  bool folder = false;
  // False makes the record a change, which needs an earlier revision that added the file.
  bool add = true;
  std::string bytes;
  // Set with the add. A later change leaves it empty, and the file keeps the type it has.
  std::string mimeType;
};

struct Revision {
  std::string log, author, date;
  // Nodes are written in this order, so a folder must stand before what it holds; the load fails
  // on a missing parent.
  std::vector<Node> nodes;
};

struct PlanCase {
  const char* name;
  std::vector<Revision> revisions;
};

Node Folder(const std::string& path) {
  return {path, true, true, "", ""};
}
Node Added(const std::string& path, const std::string& bytes, const std::string& mime = "") {
  return {path, false, true, bytes, mime};
}
Node Changed(const std::string& path, const std::string& bytes) {
  return {path, false, false, bytes, ""};
}

// The dates are read back and compared as text, so they need the full form with six decimals and
// the Z.
const std::string kDate1 = "2004-05-06T10:00:00.000000Z";
const std::string kDate2 = "2004-05-06T10:01:01.000000Z";

std::vector<PlanCase> PlanCases() {
  // The length is given because the first byte is a NUL, where a plain literal would end. CR LF, a
  // lone CR and 0xFF are mixed in so that a conversion of line ends or characters on the way would
  // show.
  const std::string binary("\0\r\n\x01\xFF\r\r\n\0", 9);
  return {
      {"a new file", {{"Initial import", "jo", kDate1, {Folder("P"), Added("P/a.txt", "a1\r\n")}}}},
      {"a changed file",
       {{"Initial import", "jo", kDate1, {Folder("P"), Added("P/a.txt", "a1\r\n")}},
        {" fix (vss 2)", "anna", kDate2, {Changed("P/a.txt", "a2\r\nmore\r\n")}}}},
      {"several files in one revision",
       {{"Initial import", "jo", kDate1, {Folder("P")}},
        {" start\n\na.txt (vss 1)\nb.txt (vss 1)\nc.txt (vss 1)",
         "Mary Ann",
         kDate2,
         {Added("P/a.txt", "a"), Added("P/b.txt", "b"), Added("P/c.txt", "c")}}}},
      {"folders",
       {{"Initial import",
         "jo",
         kDate1,
         {Folder("top"), Folder("top/P"), Folder("top/P/src"), Folder("top/P/src/deep"),
          Folder("top/P/empty")}},
        {" deep (vss 1)", "jo", kDate2, {Added("top/P/src/deep/x.c", "int x;\n")}}}},
      {"a non-ASCII name, message and author",
       {{"Initial import", "jo", kDate1, {Folder("P")}},
        {" \xC3\x84nderung (vss 1)",
         "j\xC3\xBCrgen",
         kDate2,
         {Added("P/Gr\xC3\xBC\xC3\x9F"
                "e.txt",
                "Gr\xC3\xBC\xC3\x9F"
                "e\n")}}}},
      {"an empty file",
       {{"Initial import", "jo", kDate1, {Folder("P"), Added("P/empty.txt", "")}},
        {" filled (vss 2)", "jo", kDate2, {Changed("P/empty.txt", "now\n")}},
        {" emptied (vss 3)", "jo", "2004-05-07T00:00:00.000000Z", {Changed("P/empty.txt", "")}}}},
      {"a binary file with NUL bytes and CR LF",
       {{"Initial import", "jo", kDate1, {Folder("P"), Added("P/b.bin", binary, kBinaryMimeType)}},
        {" next (vss 2)", "jo", kDate2, {Changed("P/b.bin", binary + binary)}}}},
      {"a message with CR LF and a lone CR",
       {{"one\r\ntwo\rthree\r\n", "jo", kDate1, {Folder("P")}}}},
      {"a revision without an author", {{"Initial import", "", kDate1, {Folder("P")}}}},
  };
}

// "A   P/" or "U   P/a.txt", as svnlook changed lists a node.
std::string ChangedLine(const Node& node) {
  return std::string(node.add ? "A" : "U") + "   " + node.path + (node.folder ? "/" : "") + "\n";
}

TEST(DumpStream, SmallPlansLoadIntoARealRepository) {
  if (!HaveSubversion()) GTEST_SKIP() << "Subversion is not installed";
  Platform& platform = SystemPlatform();
  for (const PlanCase& plan : PlanCases()) {
    SCOPED_TRACE(plan.name);
    TempDir dir;
    const std::string repo = dir.path + "/repo", stream = dir.path + "/stream.dump";
    {
      // The stream lives in its own block and is closed there, so that all its bytes are on disk
      // before svnadmin reads it.
      std::unique_ptr<OutputFile> out = platform.CreateOutputFile(stream);
      ASSERT_TRUE(out != nullptr);
      ASSERT_TRUE(WriteDumpHeader(*out));
      // Revision numbers start at 1, because svnadmin create has already made revision 0. The
      // source counter runs on across revisions, so each version of a file gets a source file of
      // its own.
      int number = 0, source = 0;
      for (const Revision& revision : plan.revisions) {
        ASSERT_TRUE(
            WriteRevisionRecord(*out, ++number, revision.log, revision.author, revision.date));
        for (const Node& node : revision.nodes) {
          if (node.folder) {
            ASSERT_TRUE(WriteFolderAdd(*out, node.path));
            continue;
          }
          // The size passed here must equal the length of the source file, which is why both come
          // from the same bytes. The file has to exist before WriteFileNode is called.
          DumpFileNode file{node.path, node.add, node.mimeType,
                            dir.path + "/source" + std::to_string(++source), node.bytes.size()};
          ASSERT_TRUE(platform.WriteWholeFile(file.source, node.bytes));
          ASSERT_TRUE(WriteFileNode(*out, file));
        }
      }
      ASSERT_TRUE(out->Close());
    }
    int status = -1;
    Shell("svnadmin create " + ShellQuoted(repo) + " && svnadmin load --quiet --file " +
              ShellQuoted(stream) + " " + ShellQuoted(repo),
          &status);
    ASSERT_EQ(status, 0);
    // The youngest revision must equal the number of revisions planned; the checks below rely on
    // that when they ask for each one by its number.
    EXPECT_EQ(Shell("svnlook youngest " + ShellQuoted(repo)),
              std::to_string(plan.revisions.size()) + "\n");

    int number = 0;
    std::map<std::string, std::string> mimeTypes;  // a file keeps the type of its add
    for (const Revision& revision : plan.revisions) {
      // svnlook converts messages, authors and paths to the locale's characters, so a UTF-8 locale
      // is needed to get the non-ASCII names back unchanged.
      const std::string look = "LC_ALL=C.UTF-8 svnlook -r " + std::to_string(++number) + " ";
      std::string expectedLog;
      for (size_t i = 0; i < revision.log.size(); ++i) {
        // Messages are expected with LF line ends: the CR of a CR LF is dropped, and a lone CR
        // becomes an LF. So "one" CR LF "two" CR "three" CR LF comes back with three plain LFs. A
        // CR in the last place is handled before the next character is looked at, which keeps the
        // index in range.
        if (revision.log[i] != '\r') {
          expectedLog += revision.log[i];
        } else if (i + 1 == revision.log.size() || revision.log[i + 1] != '\n') {
          expectedLog += '\n';
        }
      }
      EXPECT_EQ(Shell(look + "log " + ShellQuoted(repo)), expectedLog + "\n") << "r" << number;
      EXPECT_EQ(Shell(look + "author " + ShellQuoted(repo)), revision.author + "\n")
          << "r" << number;
      // Unlike the log and author commands, propget adds no newline to the value, so the date is
      // compared as it stands.
      EXPECT_EQ(Shell("svnlook propget --revprop -r " + std::to_string(number) + " " +
                      ShellQuoted(repo) + " svn:date"),
                revision.date)
          << "r" << number;
      // svnlook lists them in path order.
      std::set<std::string> lines;
      // The set sorts whole lines, with the letter A or U ahead of the path. That equals path
      // order while a revision holds just adds or just changes, as the plans here do; one that
      // mixes them would need a sort by path.
      for (const Node& node : revision.nodes) lines.insert(ChangedLine(node));
      std::string changed;
      for (const std::string& line : lines) changed += line;
      EXPECT_EQ(Shell(look + "changed " + ShellQuoted(repo)), changed) << "r" << number;
      for (const Node& node : revision.nodes) {
        if (node.folder) continue;
        EXPECT_EQ(Shell(look + "cat " + ShellQuoted(repo) + " " + ShellQuoted(node.path)),
                  node.bytes)
            << node.path << " r" << number;
        // Every property the file has: the mime type of its add, or none.
        if (node.add) mimeTypes[node.path] = node.mimeType;
        // The type is taken from the map and not from the node: the second revision of P/b.bin has
        // an empty type, yet the file must still show the one set in the first.
        const std::string& mime = mimeTypes[node.path];
        EXPECT_EQ(Shell(look + "proplist -v " + ShellQuoted(repo) + " " + ShellQuoted(node.path)),
                  "Properties on '/" + node.path + "':\n" +
                      (mime.empty() ? "" : "  svn:mime-type\n    " + mime + "\n"))
            << node.path << " r" << number;
      }
    }
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace tessark
