/*
 * Replays migration plans into the load target, which writes changesets as a Subversion dump
 * stream and hands them to svnadmin or svnrdump in batches. Most tests use Fixture, whose scripted
 * child plays the SourceSafe client, `svn info` and the loader, and share one piece of state, the
 * youngest revision, which grows as batches are loaded. The tests compare exact streams and
 * commands, then cover refusals, batch limits, partial loads, journal failures, foreign commits,
 * servers and resumed runs. The last test uses the installed Subversion tools instead of the
 * script, loads one plan into a local and a served repository and compares their logs.
 */
#include "subversion/load_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "capturing_platform.h"
#include "fake_platform.h"
#include "helpers/replay_plan.h"
#include "helpers/settings_fixture.h"
#include "run/journal.h"
#include "services/command_runner.h"
#include "subversion/batch_loader.h"
#include "subversion/dump_stream.h"

#ifndef _WIN32
#include <stdlib.h>

#include "helpers/shell.h"
#include "helpers/state_sink.h"
#include "helpers/temp_dir.h"
#endif

namespace tessark {
namespace {

const std::string kSep(1, kPathSeparator);
// Where the target writes its current batch: in the working folder "w" that Fixture uses.
const std::string kBatch = "w" + kSep + "LoadBatch.dump";

// Searches the whole text, file contents and log messages included, so a test's data must not hold
// this header.
int CountRevisions(const std::string& stream) {
  int count = 0;
  for (size_t at = stream.find("Revision-number: "); at != std::string::npos;
       at = stream.find("Revision-number: ", at + 1)) {
    ++count;
  }
  return count;
}

// $/P with a.txt and src/b.c, migrated into file:///repo by a scripted
// svn and svnadmin: a repository whose root is file:///repo and whose
// youngest revision grows by the revisions of each batch loaded.
struct Fixture {
  // The child script set in the constructor captures `this`, so a Fixture must stay where it was
  // built and not be copied or moved.
  FakePlatform platform;
  tessark::Settings settings = RunSettings();
  tessark::Run run{platform, settings};
  std::set<std::string> existing = {"file:///repo"};  ///< URLs svn info answers for
  int32_t youngest = 0;
  /// How many revisions of the next load land before it fails; -1: all, and it passes.
  std::vector<int> landings;
  std::vector<std::string> batches;  ///< every batch as svnadmin was given it
  // Shows whether progress is counted before or after a batch has landed.
  std::vector<int64_t> doneAtLoads;  ///< the status line's count as each load starts
  /// The bytes a get writes for a project path and version number.
  std::function<std::string(const std::string&, const std::string&)> content =
      [](const std::string& path, const std::string& version) {
        // "$/P/src/b.c" at version 1 gives "b.c v1" and a line break, so two versions of a file
        // differ unless a test replaces this function.
        return path.substr(path.find_last_of('/') + 1) + " v" + version + "\r\n";
      };

  Fixture() {
    Settings& s = settings;
    s.svnUrl = "file:///repo";
    s.svnUser = "jo";
    s.order = MigrationOrder::kTime;
    s.target = MigrationTarget::kLoad;
    // Filled as a listing would fill them: "$/P/src" from the subproject's line in its parent,
    // "$/P/src/" from its own header.
    run.projectDirs.insert({"$/P/", "$/P/src", "$/P/src/"});
    run.projectFiles.insert({"$/P/a.txt", "$/P/src/b.c"});
    platform.cwd = "w";
    platform.dirs = {"w", s.migrateDir};
    // Arguments are picked by position, so a change to the order of switches in a command must be
    // matched here. Commands the script does not know succeed and write nothing.
    platform.child = [this](FakePlatform& p, const std::string& line) {
      std::vector<std::string> args = SplitCommandLine(line);
      // The runner records a command's streams before the child is called, so the last entry
      // belongs to this command.
      const std::string& output = p.commandStreams.back().outputPath;
      if (args[0] == "ss" && args[1] == "GET") {
        const std::string& path = args.back();
        // Argument 5 is the "-GL" switch with the target folder and argument 6 the "-V" switch
        // with the version; three and two characters are cut off to get the values.
        p.files[args[5].substr(3) + kSep + path.substr(path.find_last_of('/') + 1)] =
            content(path, args[6].substr(2));
      } else if (args[0] == "svn" && args[1] == "info" && args[3] == "repos-root-url") {
        // The URL is the last argument. Status 1 for an unknown URL is what makes the target go on
        // to the parent folder.
        if (existing.count(args.back()) == 0) return FakePlatform::Exit(1);
        p.files[output] = "file:///repo\n";
      } else if (args[0] == "svn" && args[1] == "info") {
        p.files[output] = std::to_string(youngest) + "\n";
      } else if (args[1] == "load") {
        // The file is argument 4 for svnadmin and svnrdump alike, so this branch serves both and
        // does not look at the program's name.
        const std::string& stream = p.files[args[4]];
        // Kept as a copy, because the batch file is deleted after a successful load.
        batches.push_back(stream);
        doneAtLoads.push_back(run.progress.done);
        int landed = landings.empty() ? -1 : landings.front();
        if (!landings.empty()) landings.erase(landings.begin());
        // A partial load moves the youngest revision by what landed and then fails, so the target
        // can learn the extent from `svn info` and not from the exit status.
        youngest += landed < 0 ? CountRevisions(stream) : landed;
        if (landed >= 0) return FakePlatform::Exit(1);
      }
      return FakePlatform::Exit(0);
    };
  }

  // Goes through ReplayPlan, so the order in which the target is prepared, started, fed and
  // flushed is the real one. The reach is copied out for tests that ask whether replay began or
  // where it resumed.
  Outcome Load(const std::vector<PlanStep>& plan) {
    const int64_t importDate = 1083837600;  // 2004-05-06T10:00:00Z
    std::unique_ptr<Target> target = MakeLoadTarget(run, plan, nullptr);
    ReplayReach reach;
    const Outcome outcome = ReplayPlan(run, plan, importDate, earlier, &journal, *target, &reach);
    resumedAt = reach.resumedAt;
    replayed = reach.replayed;
    return outcome;
  }
  Journal journal;        ///< writes nothing
  JournalState earlier;   ///< no earlier run
  std::string resumedAt;  ///< where a resumed replay went on
  bool replayed = false;
};

PlanStep Step(std::vector<FileVersion> versions, const std::string& comment,
              const std::string& author, int64_t date) {
  PlanStep step;
  step.versions = std::move(versions);
  step.comment = comment;
  step.author = author;
  step.date = date;
  return step;
}

// What the stream holds for one file node whose bytes are `bytes`.
std::string FileNode(const std::string& path, const std::string& action, const std::string& bytes,
                     bool binary = false) {
  const std::string props =
      binary ? "K 13\nsvn:mime-type\nV 24\napplication/octet-stream\nPROPS-END\n" : "";
  // Content-length is the sum of both parts. For the three bytes of the binary test file the
  // property block is 59 bytes long, which gives 59, 3 and 62. A text file has no property block
  // and so no Prop-content-length header.
  return "Node-path: " + path + "\nNode-kind: file\nNode-action: " + action + "\n" +
         (binary ? "Prop-content-length: " + std::to_string(props.size()) + "\n" : "") +
         "Text-content-length: " + std::to_string(bytes.size()) +
         "\nContent-length: " + std::to_string(props.size() + bytes.size()) + "\n\n" + props +
         bytes + "\n\n";
}

std::string RevisionRecord(int number, const std::string& log, const std::string& author,
                           const std::string& date) {
  // The number after K or V is the byte length of the line below it, and the format relies on it:
  // "svn:log" is 7, "svn:author" 10, and a date with microseconds 27. The author is left out when
  // empty, not written as an empty value.
  std::string props = "K 7\nsvn:log\nV " + std::to_string(log.size()) + "\n" + log + "\n";
  if (!author.empty()) {
    props += "K 10\nsvn:author\nV " + std::to_string(author.size()) + "\n" + author + "\n";
  }
  props += "K 8\nsvn:date\nV 27\n" + date + "\nPROPS-END\n";
  const std::string length = std::to_string(props.size());
  return "Revision-number: " + std::to_string(number) + "\nProp-content-length: " + length +
         "\nContent-length: " + length + "\n\n" + props + "\n";
}

std::string Folder(const std::string& path) {
  // A folder has no text and no properties, so it carries no length headers; the blank lines end
  // its header block and the node.
  return "Node-path: " + path + "\nNode-kind: dir\nNode-action: add\n\n\n";
}

TEST(LoadPlan, WritesTheSkeletonAndOneRevisionPerChangedChangeset) {
  Fixture f;
  // Built with a length because the literal would otherwise stop at the NUL. That NUL is what
  // makes the file binary and brings in the svn:mime-type property.
  const std::string binary("b\0c", 3);
  f.content = [&](const std::string& path, const std::string& version) {
    if (path == "$/P/src/b.c") return binary;  // its version 2 changes nothing
    return "a v" + version + "\r\n";
  };
  const int64_t t = 1083837600;
  // The import takes 10:00:00 and each later revision must be at least one second younger than the
  // one before. The first step, dated the same, therefore moves to 10:00:01 and the second to
  // 10:00:02. The third step holds one version with unchanged bytes and gets no revision.
  std::vector<PlanStep> plan = {
      Step({{"$/P/a.txt", 1}, {"$/P/src/b.c", 1}}, " start", "anna", t),
      Step({{"$/P/a.txt", 2}}, " fix", "Bob", t),  // no later than the one before
      Step({{"$/P/src/b.c", 2}}, " same", "anna", t + 60),
  };
  EXPECT_EQ(f.Load(plan), Outcome::kDone) << f.platform.output;
  EXPECT_TRUE(f.replayed);

  ASSERT_EQ(f.batches.size(), 1u);
  // A changeset with several files lists them below the comment, with paths relative to the
  // project; one with a single file just adds its version to the comment. The first version of a
  // file is an "add" node, the next a "change".
  EXPECT_EQ(f.batches[0],
            "SVN-fs-dump-format-version: 2\n\n" +
                RevisionRecord(1, "Initial import", "jo", "2004-05-06T10:00:00.000000Z") +
                Folder("P") + Folder("P/src") +
                RevisionRecord(2, " start\n\na.txt (vss 1)\nsrc/b.c (vss 1)", "anna",
                               "2004-05-06T10:00:01.000000Z") +
                FileNode("P/a.txt", "add", "a v1\r\n") +
                FileNode("P/src/b.c", "add", binary, true) +
                RevisionRecord(3, " fix (vss 2)", "Bob", "2004-05-06T10:00:02.000000Z") +
                FileNode("P/a.txt", "change", "a v2\r\n"));
  // The run of blanks is where the user and password options would stand; both are empty here.
  const std::string root = " --non-interactive   \"file:///repo\"";
  const std::string p = "w" + kSep + "_migrate" + kSep + "P";
  // The root and the youngest revision are read before any file is fetched, and the youngest again
  // after the load to verify it. The unchanged version is fetched too, as its bytes must be
  // compared.
  EXPECT_EQ(f.platform.commands,
            (std::vector<std::string>{
                "svn info --show-item repos-root-url" + root,
                "svn info --show-item revision" + root,
                "ss GET -GTM -W -I-Y -GL\"" + p + "\" -V1  \"$/P/a.txt\"",
                "ss GET -GTM -W -I-Y -GL\"" + p + kSep + "src\" -V1  \"$/P/src/b.c\"",
                "ss GET -GTM -W -I-Y -GL\"" + p + "\" -V2  \"$/P/a.txt\"",
                "ss GET -GTM -W -I-Y -GL\"" + p + kSep + "src\" -V2  \"$/P/src/b.c\"",
                "svnadmin load --quiet --file \"" + kBatch + "\" \"/repo\"",
                "svn info --show-item revision" + root,
            }));
  EXPECT_NE(f.platform.output.find("Version 2 of $/P/src/b.c is identical to the one before"),
            std::string::npos);
  EXPECT_NE(f.platform.output.find("Loading revisions 1 to 3\n"), std::string::npos);
  // Two, since neither the import nor the step without a revision is a committed changeset, while
  // all four versions count as migrated below.
  EXPECT_EQ(f.run.counters.changesetsCommitted, 2);
  EXPECT_EQ(f.run.counters.revisionsMigrated, 4);
  EXPECT_EQ(f.run.progress.total, 4);  // the status line counts versions, as the working copy's
  EXPECT_EQ(f.run.progress.done, 4);
  // Once they landed: none before their batch is loaded.
  EXPECT_EQ(f.doneAtLoads, std::vector<int64_t>{0});
  EXPECT_EQ(f.platform.files.count(kBatch), 0u) << "the batch is removed once loaded";
}

TEST(LoadPlan, MakesTheFoldersOfAnSvnurlThatDoesNotExistYet) {
  Fixture f;
  // Tests three things at once: the trailing slash is dropped, the parents are probed upwards
  // until one answers, and "%20" stays in URLs but is decoded to a blank in node paths.
  f.settings.svnUrl = "file:///repo/trunk/by%20time/";
  f.settings.svnProject = "$/Imported\\P";
  // An empty plan still loads the import revision with its folders.
  EXPECT_EQ(f.Load({}), Outcome::kDone) << f.platform.output;
  const std::vector<std::string> probes(f.platform.commands.begin(),
                                        f.platform.commands.begin() + 3);
  EXPECT_EQ(probes, (std::vector<std::string>{
                        "svn info --show-item repos-root-url --non-interactive   "
                        "\"file:///repo/trunk/by%20time\"",
                        "svn info --show-item repos-root-url --non-interactive   "
                        "\"file:///repo/trunk\"",
                        "svn info --show-item repos-root-url --non-interactive   "
                        "\"file:///repo\"",
                    }));
  ASSERT_EQ(f.batches.size(), 1u);
  // The folders between the repository root and the project are created parent first, as a load
  // cannot add a node whose parent is absent. The backslash in the project name separates two
  // folders, Imported and P.
  EXPECT_EQ(f.batches[0],
            "SVN-fs-dump-format-version: 2\n\n" +
                RevisionRecord(1, "Initial import", "jo", "2004-05-06T10:00:00.000000Z") +
                Folder("trunk") + Folder("trunk/by time") + Folder("trunk/by time/Imported") +
                Folder("trunk/by time/Imported/P") + Folder("trunk/by time/Imported/P/src"));
  // No parent of SVNURL answers: nothing is written.
  Fixture none;
  none.existing.clear();
  EXPECT_EQ(none.Load({}), Outcome::kFailed);
  // A probe that finds nothing is an expected answer, so it must not be printed as a failed
  // command.
  EXPECT_EQ(none.platform.output.find("Command failed"), std::string::npos);
  EXPECT_NE(none.platform.output.find("Cannot find the repository root of file:///repo\n"),
            std::string::npos);
  EXPECT_FALSE(none.replayed);
}

TEST(LoadPlan, RefusesBeforeWritingAnything) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> set;
    std::string line;
  } cases[] = {
      {"a repository that holds revisions", [](Fixture& f) { f.youngest = 5; },
       "The repository file:///repo holds 5 revisions; TARGET=load needs an empty one (nothing "
       "was written)\n"},
      {"a comment without UTF-8 form", [](Fixture&) {},
       "The comment \" Gr\x81\xFC\" of version 1 of $/P/a.txt cannot be converted to UTF-8; "
       "nothing was written\n"},
      {"a name without UTF-8 form", [](Fixture&) {},
       "The name $/P/\x81.txt cannot be converted to UTF-8; nothing was written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.set(f);
    // The bad comment and the bad file name are chosen by looking for "comment" or "name" in the
    // expected message, so rewording a message can change what its case tests.
    const std::string comment = c.line.find("comment") != std::string::npos ? " Gr\x81\xFC" : " ok";
    const std::string file =
        c.line.find("name") != std::string::npos ? "$/P/\x81.txt" : "$/P/a.txt";
    EXPECT_EQ(f.Load({Step({{file, 1}}, comment, "anna", 1083837600)}), Outcome::kFailed);
    EXPECT_NE(f.platform.output.find(c.line), std::string::npos) << f.platform.output;
    // No batch, no mirror folder and no replay: the refusal has to come before the first write,
    // because a partly filled repository could not be used for a second try.
    EXPECT_TRUE(f.batches.empty());
    EXPECT_EQ(f.platform.dirs.count("w" + kSep + "_migrate" + kSep + "P"), 0u);
    EXPECT_FALSE(f.replayed);
  }
}

TEST(LoadPlan, LoadsInBatchesOfAFewHundredRevisions) {
  Fixture f;
  std::vector<PlanStep> plan;
  // As many steps as a batch holds, plus the import, make one revision too many: with a limit of
  // 300 the last step becomes revision 301, alone in the second batch.
  for (int n = 1; n <= kBatchRevisions; ++n) {
    plan.push_back(Step({{"$/P/a.txt", n}}, " next", "anna", 1083837600 + n));
  }
  EXPECT_EQ(f.Load(plan), Outcome::kDone) << f.platform.output;
  ASSERT_EQ(f.batches.size(), 2u);
  EXPECT_EQ(CountRevisions(f.batches[0]), kBatchRevisions);
  // Found at position 0, so the second batch opens with a format header of its own; a stream
  // without one could not be loaded.
  EXPECT_EQ(f.batches[1].find("SVN-fs-dump-format-version: 2\n\nRevision-number: 301\n"), 0u);
  EXPECT_EQ(CountRevisions(f.batches[1]), 1);
  EXPECT_NE(f.platform.output.find("Loading revisions 1 to 300\n"), std::string::npos);
  EXPECT_NE(f.platform.output.find("Loading revisions 301 to 301\n"), std::string::npos);
  EXPECT_EQ(f.run.counters.changesetsCommitted, kBatchRevisions);
}

TEST(LoadPlan, RetriesAPartlyLoadedBatchWithTheRevisionsThatDidNotLand) {
  Fixture f;
  // The landed two are the import and step " one"; the rest, revisions 3 and 4, must be sent
  // again.
  f.landings = {2};  // revisions 1 and 2 land, then the load fails
  // Answers the question that follows the failed load, so the target tries again.
  f.platform.keys = {'Y'};
  std::vector<PlanStep> plan = {
      Step({{"$/P/a.txt", 1}}, " one", "anna", 1083837601),
      Step({{"$/P/a.txt", 2}}, " two", "anna", 1083837602),
      Step({{"$/P/src/b.c", 1}}, " three", "anna", 1083837603),
  };
  EXPECT_EQ(f.Load(plan), Outcome::kDone) << f.platform.output;
  ASSERT_EQ(f.batches.size(), 2u);
  const std::string first = f.batches[0];
  // The second stream is the format header and the tail of the first from revision 3 on, byte for
  // byte. Sending the landed revisions again would put them into the repository twice.
  EXPECT_EQ(f.batches[1],
            "SVN-fs-dump-format-version: 2\n\n" + first.substr(first.find("Revision-number: 3\n")));
  EXPECT_NE(f.platform.output.find("Command failed: svnadmin load --quiet --file"),
            std::string::npos);
  // Two from the failed load and two from the retry.
  EXPECT_EQ(f.youngest, 4);
  EXPECT_EQ(f.run.counters.changesetsCommitted, 3);
  EXPECT_EQ(f.platform.files.count("w" + kSep + "LoadBatchRest.dump"), 0u);

  // Without an operator the run ends there, counting what landed.
  Fixture alone;
  alone.landings = {2};
  EXPECT_EQ(alone.Load(plan), Outcome::kFailed);
  EXPECT_NE(alone.platform.output.find("Failed to load revisions 3 to 4\n"), std::string::npos);
  // Two revisions landed, but the first is the import, which is not a changeset.
  EXPECT_EQ(alone.run.counters.changesetsCommitted, 1);
}

// A full disk: the batch lands, then the journal cannot take its records.
// The run stops, counting every step that landed.
TEST(LoadPlan, CountsEveryLandedStepWhenTheJournalCannotBeWritten) {
  Fixture f;
  f.journal.path = "w" + kSep + "Journal.txt";
  f.journal.writing = true;
  // With this set, a record that cannot be written ends the run instead of being passed over.
  f.journal.mustHold = true;
  // A copy of the fixture's script, needed because the next statement replaces it. The new script
  // refers to it and so must not outlive this test.
  const auto load = f.platform.child;
  f.platform.child = [&load](FakePlatform& p, const std::string& line) {
    // The disk fills when the load starts, so writes before it succeed and just the records of the
    // landed batch are lost.
    if (line.find(" load ") != std::string::npos) p.failAppends = true;
    return load(p, line);
  };
  std::vector<PlanStep> plan = {
      Step({{"$/P/a.txt", 1}, {"$/P/src/b.c", 1}}, " one", "anna", 1083837601),
      Step({{"$/P/a.txt", 2}}, " two", "anna", 1083837602),
  };
  EXPECT_EQ(f.Load(plan), Outcome::kFailed);
  // The import and both steps are in the repository although the run failed, so the counters must
  // say so: three versions in two changesets.
  EXPECT_EQ(f.youngest, 3);
  EXPECT_NE(f.platform.output.find("Failed to write the journal"), std::string::npos);
  EXPECT_EQ(f.run.counters.revisionsMigrated, 3);
  EXPECT_EQ(f.run.counters.changesetsCommitted, 2);
}

TEST(LoadPlan, StopsWhenTheRepositoryGrewByMoreThanTheBatch) {
  Fixture f;
  f.landings = {-1};
  f.platform.child = [&, inner = f.platform.child](FakePlatform& p, const std::string& line) {
    ChildOutcome outcome = inner(p, line);
    // Raised after the fixture's own count, as if another client had committed during the load.
    // The stream holds two revisions, so 0 to 2 are possible results and 3 is not; going on would
    // give the following revisions wrong numbers.
    if (line.find(" load ") != std::string::npos) f.youngest += 1;  // someone else's commit
    return outcome;
  };
  EXPECT_EQ(f.Load({Step({{"$/P/a.txt", 1}}, " one", "anna", 1083837601)}), Outcome::kFailed);
  EXPECT_NE(f.platform.output.find("After the load the youngest revision of file:///repo is 3, "
                                   "where 0 to 2 were expected"),
            std::string::npos)
      << f.platform.output;
}

TEST(LoadPlan, LoadsIntoAServerThroughSvnrdumpOnceItsHookAllowsTheChanges) {
  Fixture f;
  Settings& s = f.settings;
  s.svnUrl = "svn://host/repo";
  // With no svnadmin set and a server URL, the target has to load through svnrdump.
  s.svnadminExe = CommandArg();
  s.svnrdumpExe = "svnrdump";
  s.svnUserOption = {"--username", Quoted("jo")};
  s.svnPasswordOption = {"--password", Secret("pw", "********")};
  f.existing = {"svn://host/repo"};
  std::vector<std::string> values;  // the values set on revision 0
  f.platform.child = [&, inner = f.platform.child](FakePlatform& p, const std::string& line) {
    // Answered here because the fixture's script knows just its local root. The propget and
    // propset branches do their part and then fall through to that script, which returns success.
    if (line.find("repos-root-url") != std::string::npos) {
      p.files[p.commandStreams.back().outputPath] = "svn://host/repo\n";
      return FakePlatform::Exit(0);
    }
    if (line.find("propget") != std::string::npos) {
      p.files[p.commandStreams.back().outputPath] = "2026-01-01T00:00:00.000000Z\n";
    }
    if (line.find("propset") != std::string::npos) {
      // Read at the moment of the command, since the same value file is used again for the next
      // property.
      values.push_back(p.files["w" + std::string(kPropertyValueName)]);
    }
    return inner(p, line);
  };
  EXPECT_EQ(f.Load({}), Outcome::kDone) << f.platform.output;
  const std::string server =
      " --non-interactive --username \"jo\" --password pw \"svn://host/repo\"";
  const std::string value = "\"w" + std::string(kPropertyValueName) + "\"";
  // svnrdump changes revision properties, which a server refuses unless its pre-revprop-change
  // hook allows it. The target finds out first: it reads the date of revision 0, writes it back,
  // then sets and removes a trial lock property. The batch is sent after these have passed.
  EXPECT_EQ(
      f.platform.commands,
      (std::vector<std::string>{
          "svn info --show-item repos-root-url" + server,
          "svn info --show-item revision" + server,
          "svn propget --revprop -r 0 svn:date" + server,
          "svn propset --quiet --force --revprop -r 0 svn:date --file " + value + server,
          "svn propset --quiet --force --revprop -r 0 svn:rdump-lock --file " + value + server,
          "svn propdel --quiet --revprop -r 0 svn:rdump-lock" + server,
          "svnrdump load --quiet --file \"" + kBatch + "\"" + server,
          "svn info --show-item revision" + server,
      }));
  // The date goes back with the value that was read, so the check leaves revision 0 as it was.
  EXPECT_EQ(values,
            (std::vector<std::string>{"2026-01-01T00:00:00.000000Z", "tessark checks the hook"}));
}

// A resumed run matches the revisions that landed unjournaled to the steps
// that made them, and goes on after them; a revision it did not make stops it.
TEST(LoadPlan, AResumedRunTakesUpAfterTheRevisionsThatLanded) {
  const std::vector<PlanStep> plan = {
      Step({{"$/P/a.txt", 1}}, " one", "anna", 1083837601),
      Step({{"$/P/a.txt", 2}}, " two", "anna", 1083837602),
      Step({{"$/P/src/b.c", 1}}, " three", "anna", 1083837603),
      Step({{"$/P/a.txt", 3}}, " four", "anna", 1083837604),
  };
  // "svn log -v" of revision 3: the second step's commit, or another.
  auto resumed = [&](const std::string& message, Fixture* f) {
    // The journal's view: the import and the first step landed, the latter as revision 2. The
    // repository is at 3, one revision more than the journal knows.
    f->earlier.planned = f->earlier.imported = true;
    f->earlier.steps = plan;
    // Tells the target that a.txt is already in the repository, so its next version must be a
    // "change" node, not a second "add".
    f->earlier.added = {"$/P/a.txt"};
    LandedStep landed;
    landed.committed = true;
    landed.revision = 2;
    landed.date = 1083837601;
    f->earlier.landed = {landed};
    f->youngest = 3;
    f->platform.child = [f, message, inner = f->platform.child](FakePlatform& p,
                                                                const std::string& line) {
      // Revision 3 is the one the journal does not know, so its log entry is what the target
      // compares with the second step: message, author and changed paths. Other commands go to the
      // fixture's script.
      if (line.find(" log -v -r 3 ") != std::string::npos) {
        p.files[p.commandStreams.back().outputPath] =
            std::string(72, '-') +
            "\nr3 | anna | 2004-05-06 | 1 line\nChanged paths:\n   M /P/a.txt\n\n" + message +
            "\n" + std::string(72, '-') + "\n";
        return FakePlatform::Exit(0);
      }
      return inner(p, line);
    };
    return f->Load(plan);
  };
  Fixture f;
  // The message is the one the target itself would write for step two, comment and version
  // included, so the revision is recognized and the replay goes on at step three.
  EXPECT_EQ(resumed(" two (vss 2)", &f), Outcome::kDone) << f.platform.output;
  EXPECT_NE(f.platform.output.find("Revision 3 is changeset 2, which landed as the run stopped\n"),
            std::string::npos);
  EXPECT_EQ(f.resumedAt.substr(0, 20), "Resumed at step 3 of");
  ASSERT_EQ(f.batches.size(), 1u);
  // The steps after it: b.c is new, a.txt changes from the bytes the
  // repository holds, not from what the mirror tree of the killed run held.
  EXPECT_EQ(CountRevisions(f.batches[0]), 2);
  // Numbering continues after the recognized revision: steps three and four become revisions 4 and
  // 5.
  EXPECT_NE(f.batches[0].find("Revision-number: 4\n"), std::string::npos);
  EXPECT_NE(f.batches[0].find("Node-path: P/src/b.c\nNode-kind: file\nNode-action: add\n"),
            std::string::npos);
  EXPECT_NE(f.batches[0].find("Node-path: P/a.txt\nNode-kind: file\nNode-action: change\n"),
            std::string::npos);
  // The bytes of a.txt are read from the repository at revision 3, which gives the next version
  // something reliable to be compared with.
  EXPECT_NE(std::find(f.platform.commands.begin(), f.platform.commands.end(),
                      "svn cat --non-interactive   \"file:///repo/P/a.txt@3\""),
            f.platform.commands.end());

  Fixture other;
  EXPECT_EQ(resumed(" someone else's", &other), Outcome::kFailed);
  EXPECT_NE(other.platform.output.find(
                "The repository holds revision 3, which the interrupted run did not make; "
                "nothing was written\n"),
            std::string::npos);
  // Nothing may be loaded on top of a revision that could not be matched.
  EXPECT_TRUE(other.batches.empty());
}

#ifndef _WIN32

// `fromStep` is the index of the plan step whose result is copied, not a revision number; the
// default stands for the import. With `inTags` the path is relative to the tags folder, and an
// empty path is that folder itself.
TreeOperation Op(TreeOperationKind kind, const std::string& path, const std::string& from = "",
                 int64_t fromStep = kImportStep, bool inTags = false) {
  TreeOperation op;
  op.kind = kind;
  op.path = path;
  op.fromPath = from;
  op.fromStep = fromStep;
  op.inTags = inTags;
  return op;
}

// A plan with every operation, long enough for two batches: copies from a
// revision of the same batch and of the batch before, a folder renamed and
// recovered, a pin, a tag with a promotion, a step whose only version is
// identical. Loaded by svnadmin into file:// and by svnrdump into svnserve,
// the two repositories show the same copies with their sources.
TEST(LoadPlan, EveryOperationLoadsIntoRealRepositories) {
  int status = -1;
  Shell("svnadmin --version --quiet && svnrdump --version --quiet && svnserve --version --quiet",
        &status);
  if (status != 0) GTEST_SKIP() << "Subversion is not installed";
  TempDir temp(TempDir::kInMemory);
  const std::string dir = temp.path;
  const std::string q = ShellQuoted(dir);
  const char* home = getenv("HOME");
  const std::string savedHome = home != nullptr ? home : "";
  // Keeps the svn client's configuration and stored credentials inside the temporary folder; the
  // old value is put back at the end.
  setenv("HOME", dir.c_str(), 1);
  // The client's get: a text that names the version, a binary file that
  // never changes.
  SystemPlatform().WriteWholeFile(
      dir + "/ss",
      "#!/bin/sh\nd=${5#-GL}; n=${6#-V}; f=${7##*/}\n"
      "case $f in *.bin) printf 'b\\000\\001' ;; *) printf '%s v%s\\r\\n' \"$f\" \"$n\" ;; esac "
      ">\"$d/$f\"\n");
  Shell("chmod +x " + q + "/ss && svnadmin create " + q + "/local && mkdir -p " + q +
            "/served/conf && svnadmin create " + q +
            "/served/repo && printf '#!/bin/sh\\nexit "
            "0\\n' >" +
            q + "/served/repo/hooks/pre-revprop-change && chmod +x " + q +
            "/served/repo/hooks/pre-revprop-change && printf '[general]\\nanon-access = "
            "none\\nauth-access = write\\npassword-db = passwd\\n' >" +
            q + "/served/conf/svnserve.conf && printf '[users]\\njo = pw\\n' >" + q +
            "/served/conf/passwd",
        &status);
  ASSERT_EQ(status, 0);
  int port = 0;
  for (int attempt = 0; attempt < 30 && port == 0; ++attempt) {
    // A port from 20000 to 59999 is tried at random, up to 30 times, since a port in use makes
    // svnserve fail to start.
    const int tried = 20000 + static_cast<int>(std::rand() % 40000);
    Shell("svnserve -d --listen-host 127.0.0.1 --listen-port " + std::to_string(tried) + " -r " +
              q + "/served --config-file " + q + "/served/conf/svnserve.conf --pid-file " + q +
              "/svnserve.pid 2>/dev/null",
          &status);
    if (status == 0) port = tried;
  }
  ASSERT_NE(port, 0);
  // The daemon returns before its pid file is sure to be written, and the file is needed to stop
  // it; this waits up to about five seconds.
  for (int wait = 0; wait < 50 && Shell("cat " + q + "/svnserve.pid 2>/dev/null").empty(); ++wait) {
    Shell("sleep 0.1");
  }

  const int64_t t = 1083837600;
  std::vector<PlanStep> plan;
  // Comment, date and event text come from the step's index, read before the step is added. Step i
  // becomes revision i + 2, because the import is revision 1.
  auto step = [&](std::vector<TreeOperation> ops, std::vector<FileVersion> versions = {},
                  std::vector<std::vector<Landing>> landings = {}) {
    PlanStep s = Step(std::move(versions), " c" + std::to_string(plan.size()), "anna",
                      t + static_cast<int64_t>(plan.size()) * 60);
    s.operations = std::move(ops);
    s.landings = std::move(landings);
    if (!s.operations.empty()) s.events = {" $/P: event " + std::to_string(plan.size())};
    plan.push_back(std::move(s));
  };
  using K = TreeOperationKind;
  // `landings` holds one list per version, naming the paths it is written to; the flag is true
  // where the file is new. The second step writes one version to two paths, both false, because
  // its copy has just made the second one.
  step({}, {{"$/P/b.bin", 1}, {"$/P/src/a.txt", 1}},
       {{{"$/P/b.bin", true}}, {{"$/P/src/a.txt", true}}});  // 0: r2
  step({Op(K::kMakeFolder, "$/P/lib"), Op(K::kCopy, "$/P/lib/a.txt", "$/P/src/a.txt", 0)},
       {{"$/P/src/a.txt", 2}}, {{{"$/P/src/a.txt", false}, {"$/P/lib/a.txt", false}}});  // 1: r3
  // A rename is a copy and a deletion in one step. The source is taken from step 1, so the moved
  // folder holds version 2 of a.txt.
  step({Op(K::kCopy, "$/P/source", "$/P/src", 1), Op(K::kDelete, "$/P/src")});           // 2: r4
  // Fills up the first batch: these steps are revisions 5 to 304, so the batch limit of 300 falls
  // among them and the copies below reach back into a batch already loaded.
  for (int n = 0; n < kBatchRevisions; ++n) step({Op(K::kMakeFolder, "$/P/f" + std::to_string(n))});
  const int64_t later = static_cast<int64_t>(plan.size());  // r305
  // Brings src back from step 1, which is revision 3, though step 2 deleted it.
  step({Op(K::kCopy, "$/P/src", "$/P/src", 1), Op(K::kDelete, "$/P/f0")});
  step({Op(K::kReplace, "$/P/lib/a.txt", "$/P/src/a.txt", 0)});  // r306
  // Builds the tag from the project as of step 304, revision 306, then replaces one file inside it
  // with the older content of step 0. The order matters: the replaced file exists just because the
  // copy came before.
  step({Op(K::kMakeFolder, "", "", kImportStep, true), Op(K::kCopy, "1.0", "$/P", later + 1, true),
        Op(K::kReplace, "1.0/source/a.txt", "$/P/src/a.txt", 0, true)});           // r307
  step({Op(K::kDelete, "$/P/f1")}, {{"$/P/b.bin", 2}}, {{{"$/P/b.bin", false}}});  // r308

  const std::vector<std::string> importFolders = {"$/P/src"};
  // Runs the same plan against one URL with real commands, each time with a working folder of its
  // own. It calls the target directly instead of through ReplayPlan, in the order the target
  // needs: Prepare, Start, WriteStep for each step, then Flush for the batch that is not yet full.
  auto load = [&](const std::string& url, bool local) {
    CapturingPlatform platform;
    tessark::Settings settings = RunSettings(dir + (local ? "/wl" : "/ws"));
    tessark::Run run{platform, settings};
    Settings& s = settings;
    s.ssExe = dir + "/ss";
    if (!local) {
      s.svnadminExe = "";
      s.svnrdumpExe = "svnrdump";
      s.svnUserOption = {"--username", Quoted("jo")};
      s.svnPasswordOption = {"--password", Secret("pw", "********")};
    }
    s.tags = "$/tags";
    s.svnUrl = url;
    s.svnUser = "jo";
    s.order = MigrationOrder::kTime;
    s.target = MigrationTarget::kLoad;
    run.projectDirs.insert({"$/P/", "$/P/src", "$/P/src/"});
    run.projectFiles.insert({"$/P/b.bin", "$/P/src/a.txt"});
    platform.MakeDirectory(s.workDir);
    std::unique_ptr<Target> target = MakeLoadTarget(run, plan, &importFolders);
    LandedState state(run.isLead);
    // The first step has this date too, so it must be moved to a later second.
    state.lastDate = t;  // the import's date
    StateSink sink(&state);
    VersionSource source(run);
    bool ok = target->Prepare(false) && target->Start(state, false, sink);
    for (size_t i = 0; ok && i < plan.size(); ++i) {
      ok = target->WriteStep(i, plan[i], source) == Outcome::kDone;
    }
    ok = ok && target->Flush();
    EXPECT_TRUE(ok) << platform.output;
    EXPECT_NE(platform.output.find("Loading revisions 301 to 308\n"), std::string::npos)
        << platform.output;
    // One record per plan step, including the last, whose single version is unchanged: here it has
    // a folder deletion to commit.
    EXPECT_EQ(sink.revisions.size(), plan.size());
  };
  const std::string local = "file://" + dir + "/local";
  const std::string served = "svn://127.0.0.1:" + std::to_string(port) + "/repo";
  load(local, true);
  load(served, false);
  const std::string svn = "svn --non-interactive --username jo --password pw ";
  const std::string log = Shell(svn + "log -v -r 1:4 " + local);
  // Dates, authors and messages come from the stream, so the two logs must agree in full, copy
  // sources included.
  EXPECT_EQ(Shell(svn + "log -v " + local), Shell(svn + "log -v " + served));
  // Cuts the list of changed paths out of the log: 15 is the length of "Changed paths:" with its
  // line break, and the dashes begin the log's closing rule.
  auto changed = [&](int revision) {
    std::string text = Shell(svn + "log -q -v -r " + std::to_string(revision) + " " + local);
    text = text.substr(text.find("Changed paths:\n") + 15);
    return text.substr(0, text.find("----"));
  };
  EXPECT_EQ(changed(1), "   A /P\n   A /P/src\n");
  // The copy's source is revision 2, which is step 0, although the same step also changes the
  // source file.
  EXPECT_EQ(changed(3),
            "   A /P/lib\n   A /P/lib/a.txt (from /P/src/a.txt:2)\n   M /P/src/a.txt\n");
  EXPECT_EQ(changed(4), "   A /P/source (from /P/src:3)\n   D /P/src\n");
  EXPECT_EQ(changed(305), "   D /P/f0\n   A /P/src (from /P/src:3)\n");
  EXPECT_EQ(changed(306), "   R /P/lib/a.txt (from /P/src/a.txt:2)\n");
  EXPECT_EQ(changed(307),
            "   A /tags\n   A /tags/1.0 (from /P:306)\n   R /tags/1.0/source/a.txt (from "
            "/P/src/a.txt:2)\n");
  EXPECT_EQ(changed(308), "   D /P/f1\n");
  // 307 steps and the import: three steps, 300 folders and four more.
  EXPECT_EQ(Shell("svnlook youngest " + q + "/local"), "308\n");
  const std::string cat = svn + "cat " + local + "/";
  // The content shows which revision a copy was taken from: the renamed folder has version 2,
  // while the two replaced files went back to version 1 from step 0.
  EXPECT_EQ(Shell(cat + "P/source/a.txt"), "a.txt v2\r\n");
  EXPECT_EQ(Shell(cat + "P/lib/a.txt"), "a.txt v1\r\n");
  EXPECT_EQ(Shell(cat + "tags/1.0/source/a.txt"), "a.txt v1\r\n");
  // The tag's binary file was not written by itself; its property came along with the copied
  // folder.
  EXPECT_EQ(Shell(svn + "propget svn:mime-type " + local + "/tags/1.0/b.bin"),
            std::string(kBinaryMimeType) + "\n");
  // The identical version makes no node, but its step's revision names it.
  const std::string message = Shell("svnlook log -r 308 " + q + "/local");
  EXPECT_EQ(message, " c306\n\n $/P: event 306\nb.bin (vss 2)\n");

  Shell("kill $(cat " + q + "/svnserve.pid)");
  // An empty saved value stands for a HOME that was not set, so the variable is removed again.
  if (savedHome.empty()) {
    unsetenv("HOME");
  } else {
    setenv("HOME", savedHome.c_str(), 1);
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace tessark
