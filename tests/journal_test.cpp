#include "run/journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "helpers/settings_fixture.h"
#include "services/command_runner.h"

namespace tessark {
namespace {

const std::string kPath = "w" + std::string(kJournalName);

struct Fixture {
  FakePlatform platform;
  tessark::Settings settings = RunSettings();
  tessark::Run run{platform, settings};
  Journal journal;

  explicit Fixture(MigrationOrder order = MigrationOrder::kTime) {
    Settings& s = settings;
    s.svnUrl = "file:///r";
    s.svnProject = "$/Q";
    s.order = order;
    s.authorsText = "ann = anna\r\n# the rest\n";
    run.projectDirs = {"$/P", "$/P/src"};
    run.projectFiles = {"$/P/a.txt", "$/P/src/b\tc.c"};
  }
  std::string Text() { return platform.files[kPath]; }
  JournalState Read(bool* ok = nullptr, int* badLine = nullptr) {
    JournalState state;
    int line = 0;
    bool read = ReadJournal(platform, kPath, &state, &line);
    if (ok != nullptr) *ok = read;
    if (badLine != nullptr) *badLine = line;
    return state;
  }
};

PlanStep Step(std::vector<FileVersion> versions, const std::string& comment, int64_t date) {
  PlanStep step;
  step.versions = std::move(versions);
  step.comment = comment;
  step.user = "Ann";
  step.author = "anna";
  step.date = date;
  return step;
}

TEST(Journal, RecordsATimeOrderRunOneLineARecord) {
  Fixture f;
  ASSERT_TRUE(StartJournal(f.run, &f.journal));
  std::vector<PlanStep> plan = {
      Step({{"$/P/a.txt", 1}, {"$/P/src/b\tc.c", 1}}, " start \\ \"here\"", 1083837660),
      Step({{"$/P/a.txt", 2}}, "", 1083841200)};
  f.run.counters = {4, 2, 0, 0};
  f.run.dateOrder = DateOrder::kDmy;  // guessed: DATEFORMAT is not set
  ASSERT_TRUE(JournalPlan(f.run, &f.journal, &plan, 1083837600, Outcome::kIncomplete));
  f.run.counters.commandsRun = 9;
  ASSERT_TRUE(JournalImport(f.run, &f.journal, 3));
  f.run.counters = {16, 2, 2, 1};
  LandedStep landed;
  landed.step = 0;
  landed.committed = true;
  landed.revision = 4;
  landed.date = 1083837660;
  ASSERT_TRUE(JournalLanded(f.run, &f.journal, landed, {"$/P/a.txt", "$/P/src/b\tc.c"}, 946684804,
                            Outcome::kDone));
  EXPECT_EQ(f.Text(),
            "Tessark journal\t1\n"
            "setting\tVSSPROJ\t$/P\n"
            "setting\tSVNURL\tfile:///r\n"
            "setting\tSVNPROJ\t$/Q\n"
            "setting\tORDER\ttime\n"
            "setting\tCHANGESETWINDOW\t120\n"
            "setting\tDATEFORMAT\t\n"
            "setting\tTARGET\tworkingcopy\n"
            "setting\tAUTHORS\tann = anna\\r\\n# the rest\\n\n"
            "dir\t$/P\n"
            "dir\t$/P/src\n"
            "step\t1\t2004-05-06T10:01:00.000000Z\tAnn\tanna\t start \\\\ \"here\"\t$/P/a.txt\t1"
            "\t$/P/src/b\\tc.c\t1\n"
            "step\t2\t2004-05-06T11:00:00.000000Z\tAnn\tanna\t\t$/P/a.txt\t2\n"
            "planned\tsteps=2\tfirst=2004-05-06T10:00:00.000000Z\tdates=dmy\toutcome=incomplete"
            "\tcommands=4"
            "\tfiles-migrated=2\trevisions-migrated=0\tchangesets-committed=0\n"
            "imported\trevision=3\toutcome=incomplete\tcommands=9\tfiles-migrated=2"
            "\trevisions-migrated=0\tchangesets-committed=0\n"
            "added\t$/P/a.txt\n"
            "added\t$/P/src/b\\tc.c\n"
            "landed\tstep=1\trevision=4\tdate=2004-05-06T10:01:00.000000Z\tstamp=946684804"
            "\toutcome=incomplete\tcommands=16\tfiles-migrated=2\trevisions-migrated=2"
            "\tchangesets-committed=1\n");
  // Every record is on disk before the next step: one durable append each.
  EXPECT_EQ(f.platform.durableAppends, 4);

  bool ok = false;
  JournalState state = f.Read(&ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(state.found);
  EXPECT_FALSE(state.finished);
  EXPECT_TRUE(state.timeOrder);
  EXPECT_EQ(state.settings, PlanSettings(f.run.settings));
  EXPECT_TRUE(state.planned);
  EXPECT_EQ(state.dirs, (std::vector<std::string>{"$/P", "$/P/src"}));
  ASSERT_EQ(state.steps.size(), 2u);
  EXPECT_EQ(state.steps[0].comment, plan[0].comment);
  EXPECT_EQ(state.steps[0].versions[1].projectPath, "$/P/src/b\tc.c");
  EXPECT_EQ(state.steps[1].date, 1083841200);
  EXPECT_EQ(state.steps[1].author, "anna");
  EXPECT_EQ(state.firstTime, 1083837600);
  EXPECT_EQ(state.dateOrder, "dmy");
  EXPECT_TRUE(state.imported);
  EXPECT_EQ(state.importRevision, 3);
  ASSERT_EQ(state.landed.size(), 1u);
  EXPECT_EQ(state.landed[0].revision, 4);
  EXPECT_EQ(state.landed[0].date, 1083837660);
  EXPECT_EQ(state.added, (std::set<std::string>{"$/P/a.txt", "$/P/src/b\tc.c"}));
  EXPECT_EQ(state.nextStamp, 946684804);
  EXPECT_EQ(state.counters.commandsRun, 16);
  EXPECT_EQ(state.counters.changesetsCommitted, 1);
  EXPECT_EQ(state.outcome, Outcome::kIncomplete);
  EXPECT_EQ(JournalProgress(state), "1 of 2 changesets had landed");

  ASSERT_TRUE(JournalFinished(f.run, &f.journal, Outcome::kDone));
  EXPECT_TRUE(f.Read().finished);
}

// TREE=history: the tree's records of every step and the import's
// folders, read back as planned.
TEST(Journal, RecordsTheTreeOfAPlanThatFollowsTheProjectsHistories) {
  Fixture f;
  f.settings.tree = TreeShape::kHistory;
  ASSERT_TRUE(StartJournal(f.run, &f.journal));
  auto op = [](TreeOperationKind kind, std::string path, std::string from, int64_t fromStep,
               int32_t version, bool inTags) {
    return TreeOperation{kind, std::move(path), std::move(from), fromStep, version, inTags};
  };
  // A subproject made, a shared file's first version at both its paths,
  // then a rename (with a version at the new name), a pin and a tag.
  std::vector<PlanStep> plan(3);
  plan[0] = Step({}, "", 1083837600);
  plan[0].events = {"$/P: $src added"};
  plan[0].operations = {op(TreeOperationKind::kMakeFolder, "$/P/src", "", kImportStep, 0, false)};
  plan[1] = Step({{"$/P/a.txt", 1}}, "start", 1083837660);
  plan[1].landings = {{{"$/P/a.txt", true}, {"$/P/src/a.txt", true}}};
  plan[2] = Step({{"$/P/src/b\tc.c", 2}}, "", 1083841200);
  plan[2].events = {"$/P: a.txt renamed to\tb.txt", "$/P/src: $/P/src/a.txt pinned to version 1"};
  plan[2].operations = {op(TreeOperationKind::kCopy, "$/P/b.txt", "$/P/a.txt", 1, 0, false),
                        op(TreeOperationKind::kDelete, "$/P/a.txt", "", kImportStep, 0, false),
                        op(TreeOperationKind::kReplace, "$/P/src/a.txt", "$/P/a.txt", 1, 1, false),
                        op(TreeOperationKind::kCopy, "1.0", "$/P", kImportStep, 0, true)};
  plan[2].landings = {{{"$/P/src/b\tc.c", false}}};
  const std::vector<std::string> importFolders = {"$/P/lib"};
  ASSERT_TRUE(JournalPlan(f.run, &f.journal, &plan, 1083837600, Outcome::kDone, &importFolders));
  const std::string text = f.Text();
  EXPECT_NE(text.find("setting\tTREE\thistory\n"), std::string::npos);
  const size_t from = text.find("importfolder");
  ASSERT_NE(from, std::string::npos);
  EXPECT_EQ(text.substr(from, text.find("planned") - from),
            "importfolder\t$/P/lib\n"
            "step\t1\t2004-05-06T10:00:00.000000Z\tAnn\tanna\t\n"
            "event\t1\t$/P: $src added\n"
            "operation\t1\tfolder\t$/P/src\t\timport\t0\tproject\n"
            "step\t2\t2004-05-06T10:01:00.000000Z\tAnn\tanna\tstart\t$/P/a.txt\t1\n"
            "landing\t2\t1\t$/P/a.txt\tadd\n"
            "landing\t2\t1\t$/P/src/a.txt\tadd\n"
            "step\t3\t2004-05-06T11:00:00.000000Z\tAnn\tanna\t\t$/P/src/b\\tc.c\t2\n"
            "event\t3\t$/P: a.txt renamed to\\tb.txt\n"
            "event\t3\t$/P/src: $/P/src/a.txt pinned to version 1\n"
            "operation\t3\tcopy\t$/P/b.txt\t$/P/a.txt\t2\t0\tproject\n"
            "operation\t3\tdelete\t$/P/a.txt\t\timport\t0\tproject\n"
            "operation\t3\treplace\t$/P/src/a.txt\t$/P/a.txt\t2\t1\tproject\n"
            "operation\t3\tcopy\t1.0\t$/P\timport\t0\ttags\n"
            "landing\t3\t1\t$/P/src/b\\tc.c\tchange\n");

  bool ok = false;
  JournalState state = f.Read(&ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(state.importFolders, importFolders);
  ASSERT_EQ(state.steps.size(), plan.size());
  // Each step as its fields, so that a difference names the field.
  auto shape = [](const PlanStep& step) {
    std::vector<std::string> fields = {step.comment, std::to_string(step.date)};
    for (const FileVersion& v : step.versions) {
      fields.push_back(v.projectPath + "@" + std::to_string(v.number));
    }
    for (const auto& paths : step.landings) {
      std::string landing = "landing";
      for (const Landing& l : paths) landing += " " + l.path + (l.adds ? "+" : "");
      fields.push_back(landing);
    }
    for (const std::string& e : step.events) fields.push_back("event " + e);
    for (const TreeOperation& o : step.operations) {
      fields.push_back("op " + std::to_string(static_cast<int>(o.kind)) + " " + o.path + " " +
                       o.fromPath + "@" + std::to_string(o.fromStep) + " " +
                       std::to_string(o.version) + (o.inTags ? " tags" : ""));
    }
    return fields;
  };
  for (size_t i = 0; i < plan.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shape(state.steps[i]), shape(plan[i]));
    EXPECT_EQ(StepMessage(state.steps[i], "$/P"), StepMessage(plan[i], "$/P"));
  }

  // A record that does not fit its step stops the reading there.
  struct Case {
    const char* name;
    std::string record;
  } damaged[] = {
      {"a landing of no version of its step", "landing\t2\t2\t$/P/x\tadd"},
      {"a landing neither added nor changed", "landing\t2\t1\t$/P/x\tmaybe"},
      {"an operation of no known kind", "operation\t3\tmove\t$/P/x\t\timport\t0\tproject"},
      {"a copy from a step not planned", "operation\t3\tcopy\t$/P/x\t$/P/a\t9\t0\tproject"},
      {"an event of a step not planned", "event\t4\tx"},
  };
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.name);
    std::string changed = text;
    changed.insert(changed.find("planned"), c.record + "\n");
    f.platform.files[kPath] = changed;
    int badLine = 0;
    EXPECT_FALSE(f.Read(&ok, &badLine).planned);
    EXPECT_FALSE(ok);
    EXPECT_EQ(badLine, 28);
  }
}

// A later run (SYNC=1) appends its plan after the finished one: its steps
// are numbered on and make its new folders; the versions a step could not
// migrate are kept; a later run whose plan was cut short never began.
TEST(Journal, ALaterRunGoesOnAfterTheFinishedOne) {
  Fixture f;
  ASSERT_TRUE(StartJournal(f.run, &f.journal));
  const std::vector<PlanStep> plan = {Step({{"$/P/a.txt", 1}}, " one", 1083837660)};
  ASSERT_TRUE(JournalPlan(f.run, &f.journal, &plan, 1083837600, Outcome::kDone));
  ASSERT_TRUE(JournalImport(f.run, &f.journal, 1));
  LandedStep landed;
  landed.committed = true;
  landed.revision = 2;
  landed.date = 1083837660;
  landed.failed = {{"$/P/src/b\tc.c", 1}};
  ASSERT_TRUE(JournalLanded(f.run, &f.journal, landed, {"$/P/a.txt"}, 0, Outcome::kIncomplete));
  ASSERT_TRUE(JournalFinished(f.run, &f.journal, Outcome::kIncomplete));
  const std::string finished = f.Text();
  const JournalState before = f.Read();

  std::vector<PlanStep> later = {Step({{"$/P/new/c.txt", 1}}, " two", 1083900000),
                                 Step({{"$/P/a.txt", 2}}, " three", 1083900100)};
  later[0].folders = {"$/P/new"};
  ASSERT_TRUE(JournalSync(f.run, &f.journal, before, {"$/P/new"}, later));
  bool ok = false;
  JournalState state = f.Read(&ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(state.finished);
  EXPECT_TRUE(state.planned);
  EXPECT_EQ(state.syncedFrom, 1u);
  ASSERT_EQ(state.steps.size(), 3u);
  EXPECT_EQ(state.steps[1].folders, (std::vector<std::string>{"$/P/new"}));
  EXPECT_EQ(state.steps[2].comment, " three");
  EXPECT_EQ(state.dirs, (std::vector<std::string>{"$/P", "$/P/src", "$/P/new"}));
  ASSERT_EQ(state.failed.size(), 1u);
  EXPECT_EQ(state.failed[0].projectPath, "$/P/src/b\tc.c");
  EXPECT_EQ(JournalProgress(state), "1 of 3 changesets had landed");
  landed.step = 1;
  landed.revision = 3;
  landed.failed.clear();
  ASSERT_TRUE(JournalLanded(f.run, &f.journal, landed, {"$/P/new/c.txt"}, 0, Outcome::kDone));
  EXPECT_EQ(f.Read().landed.size(), 2u);

  // The append of a later plan cut short before its closing record.
  const std::string sync = f.Text().substr(finished.size());
  f.platform.files[kPath] = finished + sync.substr(0, sync.find("planned\t"));
  state = f.Read(&ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(state.finished);
  EXPECT_EQ(state.steps.size(), 1u);
  EXPECT_EQ(state.syncedFrom, 0u);
}

TEST(Journal, RecordsTheFileOrdersListingAndVersions) {
  Fixture f(MigrationOrder::kFile);
  ASSERT_TRUE(StartJournal(f.run, &f.journal));
  ASSERT_TRUE(JournalPlan(f.run, &f.journal, nullptr, 0, Outcome::kDone));
  ASSERT_TRUE(JournalImport(f.run, &f.journal, 0));
  LandedStep landed;
  landed.file = "$/P/a.txt";
  landed.version = 2;
  landed.committed = true;
  landed.message = "two\nlines (vss 2)";
  ASSERT_TRUE(JournalLanded(f.run, &f.journal, landed, {}, 946684802, Outcome::kIncomplete));
  landed.version = 3;
  landed.committed = false;  // a failed get, or the same bytes again
  ASSERT_TRUE(JournalLanded(f.run, &f.journal, landed, {}, 946684802, Outcome::kDone));
  const std::string text = f.Text();
  EXPECT_NE(text.find("file\t$/P/a.txt\nfile\t$/P/src/b\\tc.c\nplanned\tfiles=2\toutcome=done"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("imported\trevision=unread\t"), std::string::npos) << text;
  EXPECT_NE(text.find("landed\tfile=$/P/a.txt\tversion=2\trevision=unread\tmessage=two\\nlines "
                      "(vss 2)\tstamp=946684802\toutcome=incomplete\t"),
            std::string::npos)
      << text;

  JournalState state = f.Read();
  EXPECT_FALSE(state.timeOrder);
  EXPECT_EQ(state.files, (std::vector<std::string>{"$/P/a.txt", "$/P/src/b\tc.c"}));
  ASSERT_EQ(state.landed.size(), 2u);
  EXPECT_TRUE(state.landed[0].committed);
  EXPECT_EQ(state.landed[0].revision, 0);
  EXPECT_EQ(state.landed[0].message, "two\nlines (vss 2)");
  EXPECT_FALSE(state.landed[1].committed);
  EXPECT_EQ(state.landed[1].version, 3);
  // The outcome gathers every record's: a failed get stays a failure.
  EXPECT_EQ(state.outcome, Outcome::kIncomplete);
  EXPECT_EQ(JournalProgress(state), "it was at file 1 of 2");
}

TEST(Journal, ReadsWhatAKilledRunLeftAndRefusesDamage) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    bool ok;
    int badLine;  ///< when not ok
    std::string progress;
  } cases[] = {
      {"the plan was being written: a torn last line does not count",
       [](std::string& t) { t.resize(t.find("planned") + 12); }, true, 0,
       "it stopped while it was planning"},
      {"only the settings", [](std::string& t) { t.resize(t.find("dir\t")); }, true, 0,
       "it stopped while it was planning"},
      {"planned, not imported", [](std::string& t) { t.resize(t.find("imported")); }, true, 0,
       "it had planned 1 changesets, none had landed"},
      {"another format", [](std::string& t) { t[16] = '2'; }, false, 1, ""},
      {"a record of no known kind", [](std::string& t) { t.insert(t.find("dir\t"), "nonsense\n"); },
       false, 10, ""},
      {"a broken escape", [](std::string& t) { t.insert(t.find("dir\t") + 4, "\\q"); }, false, 10,
       ""},
      {"a step missing from the plan",
       [](std::string& t) { t.erase(t.find("step\t"), t.find("planned") - t.find("step\t")); },
       false, 12, ""},
      {"a landed step before the import",
       [](std::string& t) {
         t.insert(t.find("imported"), "landed\tstep=1\trevision=none\tstamp=0\toutcome=done\n");
       },
       false, 14, ""},
      {"nothing written whole", [](std::string& t) { t = "Tessark jour"; }, false, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    StartJournal(f.run, &f.journal);
    std::vector<PlanStep> plan = {Step({{"$/P/a.txt", 1}}, "c", 1083837660)};
    JournalPlan(f.run, &f.journal, &plan, 1083837660, Outcome::kDone);
    JournalImport(f.run, &f.journal, 1);
    c.change(f.platform.files[kPath]);
    bool ok = false;
    int badLine = 0;
    JournalState state = f.Read(&ok, &badLine);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(JournalProgress(state), c.progress);
    } else {
      EXPECT_EQ(badLine, c.badLine);
    }
  }
}

TEST(Journal, AFailedWriteEndsTheJournalAndStopsWhereItMustHold) {
  for (MigrationOrder order : {MigrationOrder::kFile, MigrationOrder::kTime}) {
    Fixture f(order);
    f.platform.failAppends = true;
    const bool time = order == MigrationOrder::kTime;
    EXPECT_EQ(StartJournal(f.run, &f.journal), !time);
    EXPECT_FALSE(f.journal.writing);
    // The default order goes on silently, as it would without a journal.
    EXPECT_EQ(f.platform.output,
              time ? "Failed to write the journal " + kPath + "; the run stops here\n" : "");
    f.platform.failAppends = false;
    EXPECT_TRUE(JournalImport(f.run, &f.journal, 0));
    EXPECT_EQ(f.platform.files.count(kPath), 0u);
  }
}

// The journal of an interrupted time-order run, and this run's settings.
struct CheckFixture : Fixture {
  CheckFixture() {
    StartJournal(run, &journal);
    std::vector<PlanStep> plan = {Step({{"$/P/a.txt", 1}}, "c", 1083837660)};
    run.dateOrder = DateOrder::kYmd;  // the order every date fitted
    JournalPlan(run, &journal, &plan, 1083837660, Outcome::kDone);
  }
  JournalCheck Check() {
    JournalState state;
    JournalCheck check = CheckJournal(run, &state);
    // A fresh run takes nothing from the journal it replaces.
    if (check == JournalCheck::kFresh) {
      EXPECT_FALSE(state.found);
    }
    if (check == JournalCheck::kResume) {
      EXPECT_TRUE(state.planned);
    }
    return check;
  }
};

TEST(CheckJournal, ResumesOnlyAnUnfinishedRunWithTheSameSettings) {
  struct Case {
    const char* name;
    std::function<void(CheckFixture&)> change;
    bool resume;
    JournalCheck check;
    std::string printed;
  } cases[] = {
      {"resume", [](CheckFixture&) {}, true, JournalCheck::kResume, ""},
      {"no journal", [](CheckFixture& f) { f.platform.files.erase(kPath); }, true,
       JournalCheck::kRejected,
       "RESUME=1 needs the journal of an interrupted run (" + kPath + " does not exist)\n"},
      {"a finished run",
       [](CheckFixture& f) { JournalFinished(f.run, &f.journal, Outcome::kDone); }, true,
       JournalCheck::kRejected,
       "RESUME=1 needs the journal of an interrupted run (the run of " + kPath + " finished)\n"},
      {"a damaged journal", [](CheckFixture& f) { f.platform.files[kPath] += "what\n"; }, true,
       JournalCheck::kRejected,
       "RESUME=1 needs a journal that can be read (line 14 of " + kPath + " cannot)\n"},
      {"the first setting that differs is named",
       [](CheckFixture& f) {
         f.settings.svnProject = "$/Other";
         f.settings.changesetWindow = 60;
       },
       true, JournalCheck::kRejected,
       "SVNPROJ must be as in the interrupted run to resume it ($/Q)\n"},
      {"a date order given now names the one the interrupted run guessed",
       [](CheckFixture& f) { f.settings.hasDateOrder = true; }, true, JournalCheck::kRejected,
       "DATEFORMAT must be as in the interrupted run to resume it (empty: the interrupted run read "
       "the dates as ymd)\n"},
      {"a journal that does not record the guessed order",
       [](CheckFixture& f) {
         std::string& text = f.platform.files[kPath];
         text.erase(text.find("\tdates=ymd"), 10);
         f.settings.hasDateOrder = true;
       },
       true, JournalCheck::kRejected,
       "DATEFORMAT must be as in the interrupted run to resume it (empty)\n"},
      // A journal without TREE had today's tree.
      {"the tree of the projects' histories against a journal without TREE",
       [](CheckFixture& f) { f.settings.tree = TreeShape::kHistory; }, true,
       JournalCheck::kRejected, "TREE must be as in the interrupted run to resume it (current)\n"},
      {"today's tree against a journal of the projects' histories",
       [](CheckFixture& f) {
         std::string& text = f.platform.files[kPath];
         text.insert(text.find("dir\t"), "setting\tTREE\thistory\n");
       },
       true, JournalCheck::kRejected,
       "TREE must be as in the interrupted run to resume it (history)\n"},
      {"tags against a journal without TAGS", [](CheckFixture& f) { f.settings.tags = "$/Q/tags"; },
       true, JournalCheck::kRejected,
       "TAGS must be as in the interrupted run to resume it (empty)\n"},
      {"no tags against a journal with TAGS",
       [](CheckFixture& f) {
         std::string& text = f.platform.files[kPath];
         text.insert(text.find("dir\t"), "setting\tTAGS\t$/Q/tags\n");
       },
       true, JournalCheck::kRejected,
       "TAGS must be as in the interrupted run to resume it ($/Q/tags)\n"},
      {"other authors", [](CheckFixture& f) { f.settings.authorsText = "bob = b\n"; }, true,
       JournalCheck::kRejected,
       "AUTHORS must name a file with the same content as in the interrupted run to resume it\n"},
      {"the time order stops at an unfinished run", [](CheckFixture&) {}, false,
       JournalCheck::kUnfinished,
       "An unfinished run was found in " + kPath +
           " (it had planned 1 changesets, none had landed): RESUME=1 continues it, removing the "
           "journal starts afresh\n"},
      {"and at a damaged journal", [](CheckFixture& f) { f.platform.files[kPath] += "what\n"; },
       false, JournalCheck::kUnfinished,
       "An unfinished run was found in " + kPath +
           " (line 14 is damaged): RESUME=1 continues it, removing the journal starts afresh\n"},
      {"a finished run is replaced",
       [](CheckFixture& f) { JournalFinished(f.run, &f.journal, Outcome::kDone); }, false,
       JournalCheck::kFresh, ""},
      {"the file order replaces an unfinished run",
       [](CheckFixture& f) { f.settings.order = MigrationOrder::kFile; }, false,
       JournalCheck::kFresh, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckFixture f;
    c.change(f);
    f.settings.resume = c.resume;
    EXPECT_EQ(f.Check(), c.check);
    EXPECT_EQ(f.platform.output, c.printed);
  }
}

}  // namespace
}  // namespace tessark
