// One plan of the tree as it was, holding every kind of step the targets
// know, written by the working-copy target and by the load target into two
// real file:// repositories, the versions got from the stand-in client's
// database, which went through the same events. The two repositories must
// hold the same revisions (authors, dates, messages, changed paths with
// their copy sources) and the same trees; each step's revision holds the
// project as the database had it at that step's minute, and the tag the
// project as the database gives it for the label.
#if !defined(_WIN32) && defined(SS_EXE)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "capturing_platform.h"
#include "helpers/settings_fixture.h"
#include "helpers/shell.h"
#include "helpers/state_sink.h"
#include "helpers/temp_dir.h"
#include "plan/plan.h"
#include "platform/local_time.h"
#include "services/run.h"
#include "sourcesafe/version_source.h"
#include "subversion/dump_stream.h"
#include "subversion/load_target.h"
#include "subversion/working_copy_target.h"

namespace tessark {
namespace {

// Step N is made at 10:N on 6 May 2004, in the database and in the plan.
std::string Minute(int minute) {
  // The zero padding keeps the form fixed: minute 5 gives "2004-05-06T10:05". The same text serves
  // as --date when the events are made and as the moment asked for when the database's tree is
  // compared.
  char text[32];
  std::snprintf(text, sizeof text, "2004-05-06T10:%02d", minute);
  return text;
}

// The plan's form of the moment that Minute spells out for the database. The two must change
// together, because step i's revision is later compared with the database at Minute(i).
int64_t MinuteDate(int minute) {
  return CivilSeconds(2004, 5, 6, 10, minute);
}

// The changed paths of one revision as `svn log -v` lists them.
std::string ChangedPaths(const std::string& url, int32_t revision) {
  // With -q the log leaves out the message, so the dashed separator follows straight after the
  // list of paths.
  std::string text = Shell("svn log -q -v -r " + std::to_string(revision) + " " + url);
  const size_t start = text.find("Changed paths:\n");
  // Without the heading the whole output is returned, so a failed comparison shows what svn said
  // instead of an empty string.
  if (start == std::string::npos) return text;
  text = text.substr(start + 15);
  // No path in this plan holds four dashes, so the first run of them is the separator.
  return text.substr(0, text.find("----"));
}

// Every path's properties at `revision`, one "path: name=value" line each,
// sorted (svn lists the paths in the order the repository stores them).
std::vector<std::string> Properties(const std::string& url, int32_t revision) {
  const std::string text =
      Shell("svn proplist -R -v --xml -r " + std::to_string(revision) + " " + url);
  std::vector<std::string> lines;
  // svn's XML puts these attributes on a line of their own, indented by three spaces, so both
  // markers span the line break.
  const std::string target = "<target\n   path=\"", property = "<property\n   name=\"";
  std::string path;
  // Stops at each '<'. Closing tags and other elements match neither marker and are passed over,
  // and ++at moves beyond the '<' so that the search goes on.
  for (size_t at = 0; (at = text.find('<', at)) != std::string::npos; ++at) {
    if (text.compare(at, target.size(), target) == 0) {
      const size_t start = at + target.size();
      path = text.substr(start, text.find('"', start) - start);
      // The two repositories have different URLs. With the URL cut off, a target under either one
      // becomes "/P/b.bin", and the lists can be compared directly.
      if (path.compare(0, url.size(), url) == 0) path.erase(0, url.size());
    } else if (text.compare(at, property.size(), property) == 0) {
      const size_t start = at + property.size(), quote = text.find("\">", start);
      const size_t end = text.find("</property>", quote);
      // The value starts two characters after `quote`, past the closing quote and bracket. Its XML
      // escapes stay as they are, which does not matter when both sides are read the same way.
      lines.push_back(path + ": " + text.substr(start, quote - start) + "=" +
                      text.substr(quote + 2, end - quote - 2));
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The minute of an event, the index of its plan step and the entry in `comments` are one number,
// so an event added or moved must be changed in all three. The revision numbers expected further
// down shift with it.
TEST(Targets, BothWriteOnePlanAsTheSameRevisions) {
  int status = -1;
  Shell("svnadmin --version --quiet && svn --version --quiet", &status);
  if (status != 0) GTEST_SKIP() << "Subversion is not installed";
  TempDir temp(TempDir::kInMemory);
  const std::string dir = temp.path;
  const std::string db = dir + "/db";

  // The database: each step's events at its own minute.
  int files = 0;
  // Runs one admin command against the database. Bytes, when given, go into a local file whose
  // path is inserted at index 2, after the command and the item, as in add, "$/P/src/main.c",
  // local file, "--user". Such a call therefore needs at least two arguments.
  auto admin = [&](std::vector<std::string> args, const std::string* bytes = nullptr) {
    if (bytes != nullptr) {
      const std::string local = dir + "/file" + std::to_string(++files);
      SystemPlatform().WriteWholeFile(local, *bytes);
      args.insert(args.begin() + 2, local);
    }
    std::string line = "SSDIR=" + ShellQuoted(db) + " " + ShellQuoted(SS_EXE) + " admin";
    for (const std::string& arg : args) line += " " + ShellQuoted(arg);
    int code = -1;
    const std::string output = Shell(line + " 2>&1", &code);
    // The expectation reports the command and its output. The returned bool lets the && chains
    // stop at the first failure, since later events build on earlier ones.
    EXPECT_EQ(code, 0) << line << ": " << output;
    return code == 0;
  };
  // A null comment leaves out the option altogether; the matching entry in `comments` is then the
  // empty string.
  auto by = [](const char* user, int minute, const char* comment = nullptr) {
    std::vector<std::string> entry = {"--user", user, "--date", Minute(minute)};
    if (comment != nullptr) entry.insert(entry.end(), {"--comment", comment});
    return entry;
  };
  auto with = [](std::vector<std::string> args, const std::vector<std::string>& entry) {
    args.insert(args.end(), entry.begin(), entry.end());
    return args;
  };
  // main2 is checked in again at minutes 12 and 14. Those versions get new numbers but the same
  // bytes, which is what steps 12 and 14 depend on.
  const std::string main1 = "int main() { return 1; }\r\n", main2 = "int main() { return 2; }\r\n";
  // util2 ends in a bare line feed where util1 has CR LF, so the second version changes the line
  // ending as well as the text.
  const std::string util1 = "util 1\r\n", util2 = "util 2\n", readme = "Read me\r\n";
  // The length of 8 is needed because the data begins with a zero byte, at which a plain C string
  // would end. The space after \x02 also ends the hex escape, which would otherwise take in the
  // "da" of "data".
  const std::string bin1("\0\x01\x02 data", 8), bin2("\0\x01\x03 data", 8), deep = "deep\r\n";
  ASSERT_TRUE(admin({"create-db"}) && admin({"adduser", "Ann"}) && admin({"adduser", "Bob"}));
  // Made at 09:00, an hour before step 0, so these two folders belong to the import and not to a
  // step. They must match importFolders and importDate.
  ASSERT_TRUE(admin({"mkproj", "$/P/src", "--date", "2004-05-06T09:00"}) &&
              admin({"mkproj", "$/P/lib", "--date", "2004-05-06T09:00"}));
  ASSERT_TRUE(admin(with({"add", "$/P/src/main.c"}, by("Ann", 0, "start")), &main1) &&
              admin(with({"add", "$/P/lib/util.c"}, by("Ann", 0, "start")), &util1));
  ASSERT_TRUE(admin(with({"mkproj", "$/P/docs"}, by("Bob", 1))) &&
              admin(with({"add", "$/P/docs/readme.txt"}, by("Bob", 1, "docs and data")), &readme) &&
              admin(with({"add", "$/P/b.bin"}, by("Bob", 1, "docs and data")), &bin1) &&
              admin(with({"checkin", "$/P/src/main.c"}, by("Bob", 1, "docs and data")), &main2));
  ASSERT_TRUE(admin(with({"rename", "$/P/src/main.c", "app.c"}, by("Ann", 2))));
  ASSERT_TRUE(admin(with({"rename", "$/P/lib", "core"}, by("Bob", 3))));
  ASSERT_TRUE(admin(with({"share", "$/P/core/util.c", "$/P/src"}, by("Ann", 4))));
  ASSERT_TRUE(admin(with({"checkin", "$/P/core/util.c"}, by("Bob", 5, "fix util")), &util2));
  // The share comes before the delete, while the file still stands in docs. The plan shows the
  // pair as a move.
  ASSERT_TRUE(admin(with({"share", "$/P/docs/readme.txt", "$/P"}, by("Ann", 6))) &&
              admin(with({"delete", "$/P/docs/readme.txt"}, by("Ann", 6))));
  ASSERT_TRUE(admin(with({"delete", "$/P/src/app.c"}, by("Bob", 7))));
  ASSERT_TRUE(admin(with({"recover", "$/P/src/app.c"}, by("Ann", 8))));
  ASSERT_TRUE(admin(with({"pin", "$/P/src/util.c", "1"}, by("Bob", 9))));
  ASSERT_TRUE(admin(with({"label", "$/P", "1.0"}, by("Ann", 10, "first cut"))));
  // Version 1 is older than the version 2 that the project label at minute 10 covers, so this
  // label must change the file inside the tag. Step 11 stands for it.
  ASSERT_TRUE(admin({"label", "$/P/core/util.c", "1.0", "--version", "1"}));
  ASSERT_TRUE(admin(with({"checkin", "$/P/b.bin"}, by("Ann", 12, "data and same")), &bin2) &&
              admin(with({"checkin", "$/P/src/app.c"}, by("Ann", 12, "data and same")), &main2));
  ASSERT_TRUE(admin(with({"mkproj", "$/P/new/deep"}, by("Bob", 13))) &&
              admin(with({"add", "$/P/new/deep/n.txt"}, by("Bob", 13, "new folders")), &deep));
  // The only event of its minute, and its bytes equal the version before, so step 14 has nothing
  // to write.
  ASSERT_TRUE(admin(with({"checkin", "$/P/src/app.c"}, by("Ann", 14, "same again")), &main2));
  ASSERT_TRUE(admin(with({"delete", "$/P/docs"}, by("Bob", 15))));

  // The plan of those events, as the tree's planning makes it: versions
  // through today's paths, landing where their files were then.
  using K = TreeOperationKind;
  // The defaults suit folders and deletes, which have no source: an empty path and kImportStep.
  // Copies and replaces name the source path as it was at `fromStep`.
  auto op = [](K kind, const std::string& path, const std::string& from = "",
               int64_t fromStep = kImportStep, int32_t version = 0, bool inTags = false) {
    return TreeOperation{kind, path, from, fromStep, version, inTags};
  };
  std::vector<PlanStep> plan(16);
  // `versions` names a file by its path at the end, `landings` by its path at that step: version 1
  // of "$/P/core/util.c" lands at "$/P/lib/util.c". The two lists run in parallel, and the flag is
  // true where the version first brings the file to that path.
  plan[0].versions = {{"$/P/core/util.c", 1}, {"$/P/src/app.c", 1}};  // several files at once
  plan[0].landings = {{{"$/P/lib/util.c", true}}, {{"$/P/src/main.c", true}}};
  plan[1].operations = {op(K::kMakeFolder, "$/P/docs")};
  plan[1].events = {"$/P: $docs added"};
  plan[1].versions = {{"$/P/b.bin", 1}, {"$/P/readme.txt", 1}, {"$/P/src/app.c", 2}};
  plan[1].landings = {
      {{"$/P/b.bin", true}}, {{"$/P/docs/readme.txt", true}}, {{"$/P/src/main.c", false}}};
  // The copy names step 1, the state before this step, because the delete beside it removes the
  // source path.
  plan[2].operations = {op(K::kCopy, "$/P/src/app.c", "$/P/src/main.c", 1),
                        op(K::kDelete, "$/P/src/main.c")};
  plan[2].events = {"$/P/src: main.c renamed to app.c"};
  plan[3].operations = {op(K::kCopy, "$/P/core", "$/P/lib", 2), op(K::kDelete, "$/P/lib")};
  plan[3].events = {"$/P: $lib renamed to $core"};
  plan[4].operations = {op(K::kCopy, "$/P/src/util.c", "$/P/core/util.c", 3)};
  plan[4].events = {"$/P/src: $/P/core/util.c shared"};
  // One version with two landings in a single inner list, unlike step 0, where two versions have
  // one landing each.
  plan[5].versions = {{"$/P/core/util.c", 2}};  // through the share: at both its paths
  plan[5].landings = {{{"$/P/core/util.c", false}, {"$/P/src/util.c", false}}};
  plan[6].operations = {op(K::kCopy, "$/P/readme.txt", "$/P/docs/readme.txt", 5),
                        op(K::kDelete, "$/P/docs/readme.txt")};  // a move
  plan[6].events = {"$/P: $/P/docs/readme.txt shared", "$/P/docs: readme.txt deleted"};
  plan[7].operations = {op(K::kDelete, "$/P/src/app.c")};
  plan[7].events = {"$/P/src: app.c deleted"};
  // Step 7 deleted the file, so the copy reaches back to step 6, the last one in which the path
  // existed.
  plan[8].operations = {op(K::kCopy, "$/P/src/app.c", "$/P/src/app.c", 6)};
  plan[8].events = {"$/P/src: app.c recovered"};
  // Version 1 landed in step 0, when the folder was still called lib. The source is therefore
  // "$/P/lib/util.c" at step 0, though that path has been gone since step 3.
  plan[9].operations = {op(K::kReplace, "$/P/src/util.c", "$/P/lib/util.c", 0, 1)};
  plan[9].events = {"$/P/src: $/P/src/util.c pinned to version 1"};
  // An empty path with inTags set is the tags folder itself. It has to exist before "1.0" can be
  // copied into it.
  plan[10].operations = {op(K::kMakeFolder, "", "", kImportStep, 0, true),
                         op(K::kCopy, "1.0", "$/P", 9, 0, true)};
  plan[10].events = {"(label \"1.0\")"};
  plan[11].operations = {op(K::kReplace, "1.0/core/util.c", "$/P/lib/util.c", 0, 1, true)};
  plan[11].events = {"(label \"1.0\")"};  // a file label promoted into the tag
  plan[12].versions = {{"$/P/b.bin", 2}, {"$/P/src/app.c", 3}};  // app.c's bytes stay
  plan[12].landings = {{{"$/P/b.bin", false}}, {{"$/P/src/app.c", false}}};
  plan[13].operations = {op(K::kMakeFolder, "$/P/new"), op(K::kMakeFolder, "$/P/new/deep")};
  plan[13].events = {"$/P: $new added", "$/P/new: $deep added"};
  plan[13].versions = {{"$/P/new/deep/n.txt", 1}};
  plan[13].landings = {{{"$/P/new/deep/n.txt", true}}};
  plan[14].versions = {{"$/P/src/app.c", 4}};  // nothing changes: no revision
  plan[14].landings = {{{"$/P/src/app.c", false}}};
  plan[15].operations = {op(K::kDelete, "$/P/docs")};
  plan[15].events = {"$/P: $docs deleted"};
  const char* comments[] = {"start",
                            "docs and data",
                            "",
                            "",
                            "",
                            "fix util",
                            "",
                            "",
                            "",
                            "",
                            "first cut",
                            "",
                            "data and same",
                            "new folders",
                            "same again",
                            ""};
  // The events alternate in the same way: Ann at even minutes, Bob at odd ones.
  for (size_t i = 0; i < plan.size(); ++i) {
    const bool ann = i % 2 == 0;
    plan[i].user = ann ? "Ann" : "Bob";
    plan[i].author = ann ? "ann" : "bob";
    plan[i].comment = comments[i];
    plan[i].date = MinuteDate(static_cast<int>(i));
  }
  const std::vector<std::string> importFolders = {"$/P/lib", "$/P/src"};
  const int64_t importDate = CivilSeconds(2004, 5, 6, 9, 0);

  // Set for the whole process, so that commands started during the two writes inherit it. It is
  // removed after them, and the later commands pass their own SSDIR.
  SystemPlatform().PutEnvironment("SSDIR=" + db);
  // Writes the plan through one target into a new repository: the
  // repository's URL and each step's revision.
  auto write = [&](const std::string& name, MigrationTarget kind, std::vector<int32_t>* revisions) {
    const std::string repo = dir + "/" + name;
    // svnadmin prints nothing on success, so any text here is an error.
    EXPECT_EQ(Shell("svnadmin create " + ShellQuoted(repo) + " 2>&1"), "");
    CapturingPlatform platform;
    tessark::Settings settings = RunSettings(dir + "/work-" + name);
    settings.ssExe = SS_EXE;
    settings.svnUrl = "file://" + repo;
    settings.svnUser = "jo";  // as the settings make it: the committer too
    settings.svnUserOption = {"--username", Quoted("jo")};
    settings.order = MigrationOrder::kTime;
    settings.tree = TreeShape::kHistory;
    settings.tags = "$/tags";
    settings.target = kind;
    tessark::Run run(platform, settings);
    // The project as it stands after the last step: core and not lib, no docs, and readme.txt at
    // the top. The pin below matches step 9.
    run.projectDirs.insert({"$/P/", "$/P/core", "$/P/new", "$/P/new/deep", "$/P/src"});
    run.projectFiles.insert({"$/P/b.bin", "$/P/core/util.c", "$/P/new/deep/n.txt", "$/P/readme.txt",
                             "$/P/src/app.c", "$/P/src/util.c"});
    run.pinnedFiles["$/P/src/util.c"] = 1;
    platform.MakeDirectory(settings.workDir);
    std::unique_ptr<Target> target = kind == MigrationTarget::kLoad
                                         ? MakeLoadTarget(run, plan, &importFolders)
                                         : MakeWorkingCopyTarget(run, plan, &importFolders);
    LandedState state(run.isLead);
    state.lastDate = importDate;
    StateSink sink(&state);
    VersionSource source(run);
    // Prepare, Start, the steps in index order, then Flush. The order matters because steps name
    // earlier ones as copy sources. The first failure ends the loop and also keeps Flush from
    // being called.
    bool ok = target->Prepare(false) && target->Start(state, false, sink);
    for (size_t i = 0; ok && i < plan.size(); ++i) {
      ok = target->WriteStep(i, plan[i], source) == Outcome::kDone;
    }
    EXPECT_TRUE(ok && target->Flush()) << name << ":\n" << platform.output;
    *revisions = sink.revisions;
    return settings.svnUrl;
  };
  std::vector<int32_t> wcRevisions, loadRevisions;
  const std::string wc = write("wc", MigrationTarget::kWorkingCopy, &wcRevisions);
  const std::string load = write("load", MigrationTarget::kLoad, &loadRevisions);
  SystemPlatform().RemoveEnvironment("SSDIR");
  // Fatal, because the checks below index this list by step. A step that wrote nothing still has
  // its entry, with the value 0.
  ASSERT_EQ(wcRevisions.size(), plan.size());
  EXPECT_EQ(loadRevisions, wcRevisions);

  // The same revisions: every author, date, message and changed path.
  const std::string youngest = Shell("svnlook youngest " + ShellQuoted(dir + "/wc"));
  // One revision for the import and one for each of the 16 steps except step 14 makes 16. It is
  // fatal because the loop below exports r1 to r16.
  ASSERT_EQ(youngest, "16\n");
  EXPECT_EQ(Shell("svnlook youngest " + ShellQuoted(dir + "/load")), youngest);
  EXPECT_EQ(Shell("svn log -v " + load), Shell("svn log -v " + wc));
  // The same trees, properties and bytes after every revision.
  for (int32_t r = 1; r <= 16; ++r) {
    SCOPED_TRACE("r" + std::to_string(r));
    const std::string at = " -r " + std::to_string(r) + " ";
    EXPECT_EQ(Shell("svn ls -R" + at + load), Shell("svn ls -R" + at + wc));
    EXPECT_EQ(Properties(load, r), Properties(wc, r));
    const std::string exported = dir + "/r" + std::to_string(r);
    // Names differ by revision and target because svn export refuses a destination that already
    // exists.
    Shell("svn export -q" + at + wc + " " + ShellQuoted(exported + "-wc") + " && svn export -q" +
              at + load + " " + ShellQuoted(exported + "-load"),
          &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Shell("diff -r " + ShellQuoted(exported + "-wc") + " " +
                    ShellQuoted(exported + "-load") + " 2>&1"),
              "");
  }

  // Each step's revision holds the project as it stood then, and the copies
  // came with their history.
  auto sameAsDatabase = [&](const std::string& date, int32_t revision,
                            const std::string& folder = "P") {
    // For "P" rfind finds no slash, and npos + 1 wraps to 0, so the whole name is kept. Revision
    // 12 is compared twice, and the folder part keeps "12-P" and "12-1.0" apart.
    const std::string name = std::to_string(revision) + "-" + folder.substr(folder.rfind('/') + 1);
    const std::string then = dir + "/then-" + name, checked = dir + "/checked-" + name;
    // Only the working-copy repository is exported here, as the loop above has already compared
    // the other one with it.
    Shell("SSDIR=" + ShellQuoted(db) + " " + ShellQuoted(SS_EXE) + " admin tree-at '$/P' " + date +
              " " + ShellQuoted(then) + " && svn export -q -r " + std::to_string(revision) + " " +
              wc + "/" + folder + " " + ShellQuoted(checked),
          &status);
    EXPECT_EQ(status, 0) << date;
    EXPECT_EQ(Shell("diff -r " + ShellQuoted(then) + " " + ShellQuoted(checked) + " 2>&1"), "")
        << folder << " in r" << revision << " against the database at " << date;
  };
  // 09:30 lies between the import folders and the first event, so r1 must hold src and lib with no
  // files.
  sameAsDatabase("2004-05-06T09:30", 1);
  for (size_t i = 0; i < plan.size(); ++i) {
    // Step 11 changes only the tag, so its revision must still match the project at its minute.
    if (wcRevisions[i] != 0) sameAsDatabase(Minute(static_cast<int>(i)), wcRevisions[i]);
  }
  // The project label's copy: the project at the label's minute.
  sameAsDatabase(Minute(10), wcRevisions[10], "tags/1.0");
  EXPECT_EQ(wcRevisions[14], 0) << "a step whose bytes did not change made a revision";
  // Up to step 13, step N is revision N + 2, because r1 is the import. Step 2 copies from step 1,
  // which reads as r4 from r3. Step 14 made no revision, so step 15 is r16.
  const std::vector<std::pair<int32_t, std::string>> copies = {
      {4, "   A /P/src/app.c (from /P/src/main.c:3)\n   D /P/src/main.c\n"},
      {5, "   A /P/core (from /P/lib:4)\n   D /P/lib\n"},
      {6, "   A /P/src/util.c (from /P/core/util.c:5)\n"},
      {7, "   M /P/core/util.c\n   M /P/src/util.c\n"},
      {8, "   D /P/docs/readme.txt\n   A /P/readme.txt (from /P/docs/readme.txt:7)\n"},
      {9, "   D /P/src/app.c\n"},
      {10, "   A /P/src/app.c (from /P/src/app.c:8)\n"},
      {11, "   R /P/src/util.c (from /P/lib/util.c:2)\n"},
      {12, "   A /tags\n   A /tags/1.0 (from /P:11)\n"},
      {13, "   R /tags/1.0/core/util.c (from /P/lib/util.c:2)\n"},
      {14, "   M /P/b.bin\n"},
      {16, "   D /P/docs\n"},
  };
  for (const auto& [revision, changed] : copies) {
    EXPECT_EQ(ChangedPaths(wc, revision), changed) << "r" << revision;
  }
  EXPECT_EQ(Shell("svn propget svn:mime-type " + wc + "/P/b.bin"),
            std::string(kBinaryMimeType) + "\n");

  // With the file label promoted, the tag holds what the client gets for
  // the label, but for the folder deleted since, which the client does not
  // rebuild.
  const std::string labelled = dir + "/labelled", tag = dir + "/tag";
  // The client runs inside the new folder, so that its files land there. svn export creates the
  // tag folder itself.
  Shell("mkdir " + ShellQuoted(labelled) + " && cd " + ShellQuoted(labelled) +
            " && SSDIR=" + ShellQuoted(db) + " " + ShellQuoted(SS_EXE) +
            " GET -R -W -VL1.0 '$/P' && svn export -q " + wc + "/tags/1.0 " + ShellQuoted(tag),
        &status);
  ASSERT_EQ(status, 0);
  // docs existed at minute 10, so the tag holds it. In both trees core/util.c must be version 1,
  // from the file's own label.
  EXPECT_EQ(Shell("diff -r -x docs " + ShellQuoted(labelled) + " " + ShellQuoted(tag) + " 2>&1"),
            "");
}

}  // namespace
}  // namespace tessark

#endif
