/*
 * Checks that what the journal functions write about a migration run reads back as the same state,
 * and that CheckJournal decides from it whether a run resumes, stops or starts afresh. A typical
 * test drives a Fixture, whose fake platform holds the files, through StartJournal, JournalPlan,
 * JournalImport, JournalLanded and JournalFinished, in that order. The text left behind is looked
 * at in two ways: raw, split by Records and OfKind, and parsed, through ReadJournal. The damage
 * tests edit that text between writing and reading and compare the line the reader names with
 * LineAt.
 */
#include "run/journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "helpers/settings_fixture.h"
#include "services/command_runner.h"

namespace tessark {
namespace {

// The run functions must arrive at this same path from the fixture's settings, because the tests
// read, edit and erase the journal under this key.
const std::string kPath = "w" + std::string(kJournalName);

// Members are initialised in declaration order, so platform and settings must stay above run,
// which is built from them. Tests change settings after construction and expect CheckJournal to
// notice through run, so run has to refer to this object and not to a copy.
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
    // The line ends here and the tab in the second project file's name clash with the journal's
    // own separators, so a field written without escapes would split its record and fail the
    // tests.
    s.authorsText = "ann = anna\r\n# the rest\n";
    run.projectDirs = {"$/P", "$/P/src"};
    run.projectFiles = {"$/P/a.txt", "$/P/src/b\tc.c"};
  }
  std::string Text() { return platform.files[kPath]; }
  // Parses the current text into a new state on each call, so nothing carries over from an earlier
  // read. The state comes back even when reading fails, which lets a test see how far the reader
  // got; ok and badLine are filled in if the caller passes them.
  JournalState Read(bool* ok = nullptr, int* badLine = nullptr) {
    JournalState state;
    int line = 0;
    bool read = ReadJournal(platform, kPath, &state, &line);
    if (ok != nullptr) *ok = read;
    if (badLine != nullptr) *badLine = line;
    return state;
  }
};

// User and author are fixed, which is why the expected records hold "Ann" and "anna" throughout.
// Landings, events, operations and folders stay as PlanStep leaves them, and a test that needs
// them sets them on the returned step.
PlanStep Step(std::vector<FileVersion> versions, const std::string& comment, int64_t date) {
  PlanStep step;
  step.versions = std::move(versions);
  step.comment = comment;
  step.user = "Ann";
  step.author = "anna";
  step.date = date;
  return step;
}

// The journal's records as written: each line's fields, escapes kept.
// Older and newer runs read the journal record by record and field by
// field, so that is what the tests hold the writer to.
using Fields = std::vector<std::string>;

// Splits at each line end and then at each tab, without undoing escapes. "added\t$/P/a.txt\n"
// gives {"added", "$/P/a.txt"}, and a line that ends in a tab gets an empty last field. Even an
// empty line yields one field, so record[0] exists for the callers.
std::vector<Fields> Records(const std::string& text) {
  std::vector<Fields> records;
  // A last line without its line end is dropped, because the loop stops when no further '\n' is
  // found. A test that cares about a torn end has to check the last character itself.
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    Fields fields;
    const std::string line = text.substr(at, end - at);
    for (size_t from = 0, tab;; from = tab + 1) {
      tab = line.find('\t', from);
      // Without another tab the length passed is npos, which takes the rest of the line; the loop
      // then ends after this last field.
      fields.push_back(line.substr(from, tab == std::string::npos ? tab : tab - from));
      if (tab == std::string::npos) break;
    }
    records.push_back(std::move(fields));
  }
  return records;
}

std::vector<Fields> OfKind(const std::string& text, const std::string& kind) {
  std::vector<Fields> records;
  for (Fields& record : Records(text)) {
    // Moving the record out is fine because the vector being walked is a temporary that nobody
    // reads afterwards.
    if (record[0] == kind) records.push_back(std::move(record));
  }
  return records;
}

// The named fields of a state record ("key=value" after its kind) hold
// these values; a reader takes them by name, so others may stand beside.
void ExpectNamed(const Fields& record, const std::map<std::string, std::string>& expected) {
  std::map<std::string, std::string> named;
  for (size_t i = 1; i < record.size(); ++i) {
    // The split is at the first '=', so a value may itself contain one.
    const size_t equals = record[i].find('=');
    // A failed ASSERT returns from this helper alone; the calling test carries on with its next
    // check.
    ASSERT_NE(equals, std::string::npos) << record[0] << ": " << record[i];
    named[record[i].substr(0, equals)] = record[i].substr(equals + 1);
  }
  for (const auto& [key, value] : expected) {
    // Looking up a key the record lacks yields an empty string, so a missing field fails here
    // unless the expected value is empty too.
    EXPECT_EQ(named[key], value) << record[0] << " " << key;
  }
}

// The line of the journal `text` that begins at `offset`, from 1.
int LineAt(const std::string& text, size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// The time-order run of RecordsATimeOrderRunOneLineARecord as it reads back:
// its plan, the import and the one step that landed.
void ExpectTheRecordedTimeOrderRun(const JournalState& state, const Settings& settings) {
  EXPECT_TRUE(state.found);
  EXPECT_FALSE(state.finished);
  EXPECT_TRUE(state.timeOrder);
  EXPECT_EQ(state.settings, PlanSettings(settings));
  EXPECT_TRUE(state.planned);
  EXPECT_EQ(state.dirs, (std::vector<std::string>{"$/P", "$/P/src"}));
  // This has to be an ASSERT, since the lines below index into the steps and would read past the
  // end of a shorter vector.
  ASSERT_EQ(state.steps.size(), 2u);
  EXPECT_EQ(state.steps[0].comment, " start \\ \"here\"");
  EXPECT_EQ(state.steps[0].versions[1].projectPath, "$/P/src/b\tc.c");
  EXPECT_EQ(state.steps[0].date, 1083837660);
  EXPECT_EQ(state.steps[1].date, 1083841200);
  EXPECT_EQ(state.steps[1].user, "Ann");
  EXPECT_EQ(state.steps[1].author, "anna");
  EXPECT_EQ(state.steps[1].versions[0].number, 2);
  EXPECT_EQ(state.firstTime, 1083837600);
  EXPECT_TRUE(state.imported);
  EXPECT_EQ(state.importRevision, 3);
  ASSERT_EQ(state.landed.size(), 1u);
  // Steps count from 0 in memory and from 1 in the journal, so the record that says step=1 reads
  // back as 0.
  EXPECT_EQ(state.landed[0].step, 0u);
  EXPECT_TRUE(state.landed[0].committed);
  EXPECT_EQ(state.landed[0].revision, 4);
  EXPECT_EQ(state.landed[0].date, 1083837660);
  EXPECT_EQ(state.added, (std::set<std::string>{"$/P/a.txt", "$/P/src/b\tc.c"}));
  EXPECT_EQ(state.nextStamp, 946684804);
  // The counters are those of the last state record, 16 commands from the landing, and not a sum
  // with the 4 and 9 recorded before it.
  EXPECT_EQ(state.counters.commandsRun, 16);
  EXPECT_EQ(state.counters.revisionsMigrated, 2);
  EXPECT_EQ(state.counters.changesetsCommitted, 1);
  // The plan was recorded as incomplete and the landing was passed kDone; the worse outcome is the
  // one that stays.
  EXPECT_EQ(state.outcome, Outcome::kIncomplete);
  EXPECT_EQ(JournalProgress(state), "1 of 2 changesets had landed");
}

TEST(Journal, RecordsATimeOrderRunOneLineARecord) {
  Fixture f;
  ASSERT_TRUE(StartJournal(f.run, &f.journal));
  std::vector<PlanStep> plan = {
      Step({{"$/P/a.txt", 1}, {"$/P/src/b\tc.c", 1}}, " start \\ \"here\"", 1083837660),
      Step({{"$/P/a.txt", 2}}, "", 1083841200)};
  // In the order of the journal's fields: commands, files migrated, revisions migrated, changesets
  // committed. The planned record must therefore show commands=4 and files-migrated=2.
  f.run.counters = {4, 2, 0, 0};
  // The dates read as dmy: guessed, DATEFORMAT is not set.
  ASSERT_TRUE(
      JournalPlan(f.run, &f.journal, &plan, 1083837600, DateOrder::kDmy, Outcome::kIncomplete));
  f.run.counters.commandsRun = 9;
  ASSERT_TRUE(JournalImport(f.run, &f.journal, 3));
  f.run.counters = {16, 2, 2, 1};
  LandedStep landed;
  landed.step = 0;
  landed.committed = true;
  landed.revision = 4;
  landed.date = 1083837660;
  // The two paths become "added" records ahead of the landing. Although kDone is passed, the
  // record must say outcome=incomplete, because the journal remembers the outcome given with the
  // plan.
  ASSERT_TRUE(JournalLanded(f.run, &f.journal, landed, {"$/P/a.txt", "$/P/src/b\tc.c"}, 946684804,
                            Outcome::kDone));
  // Every record is on disk before the next step: one durable append each.
  EXPECT_EQ(f.platform.durableAppends, 4);

  // What a resumed run reads, and that it may resume.
  bool ok = false;
  JournalState state = f.Read(&ok);
  ASSERT_TRUE(ok);
  ExpectTheRecordedTimeOrderRun(state, f.settings);
  EXPECT_EQ(state.dateOrder, "dmy");
  // Set after the journal was written, which must not count as a changed setting: RESUME decides
  // what CheckJournal does and is not compared with the earlier run.
  f.settings.resume = true;
  JournalState earlier;
  EXPECT_EQ(CheckJournal(f.run, &earlier), JournalCheck::kResume);
  EXPECT_EQ(earlier.landed.size(), 1u);
  EXPECT_EQ(f.platform.output, "");

  // The records as a reader takes them: the format's mark first, the
  // settings and the listing, the plan closed by its record, the import,
  // then each step's added files and its landing; every one a whole line.
  const std::string text = f.Text();
  // Records ignores text after the last line end, so without this check a torn final record would
  // go unnoticed below.
  ASSERT_EQ(text.back(), '\n');
  const std::vector<Fields> records = Records(text);
  EXPECT_EQ(records[0], (Fields{"Tessark journal", "1"}));
  std::vector<std::string> kinds;
  for (const Fields& record : records) {
    // Neighbouring records of one kind are folded into one entry, so the check pins the order of
    // the kinds whatever the number of settings, folders or steps.
    if (kinds.empty() || kinds.back() != record[0]) kinds.push_back(record[0]);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"Tessark journal", "setting", "dir", "step", "planned",
                                             "imported", "added", "landed"}));
  // A setting by name and value; line ends and tabs in a field are escapes.
  std::map<std::string, std::string> settings;
  for (const Fields& record : OfKind(text, "setting")) {
    ASSERT_EQ(record.size(), 3u);
    settings[record[1]] = record[2];
  }
  // Comparing the sizes catches a setting that PlanSettings lists but the journal leaves out,
  // which the three lookups below would miss.
  EXPECT_EQ(settings.size(), PlanSettings(f.settings).size());
  EXPECT_EQ(settings["VSSPROJ"], "$/P");
  EXPECT_EQ(settings["ORDER"], "time");
  EXPECT_EQ(settings["AUTHORS"], "ann = anna\\r\\n# the rest\\n");
  // A step by position: number, date, user, author, comment, then each
  // version's path and number.
  EXPECT_EQ(OfKind(text, "step"),
            (std::vector<Fields>{{"step", "1", "2004-05-06T10:01:00.000000Z", "Ann", "anna",
                                  " start \\\\ \"here\"", "$/P/a.txt", "1", "$/P/src/b\\tc.c", "1"},
                                 {"step", "2", "2004-05-06T11:00:00.000000Z", "Ann", "anna", "",
                                  "$/P/a.txt", "2"}}));
  EXPECT_EQ(OfKind(text, "added"),
            (std::vector<Fields>{{"added", "$/P/a.txt"}, {"added", "$/P/src/b\\tc.c"}}));
  // The state records by name, each with the outcome and the counters.
  ExpectNamed(OfKind(text, "planned").at(0), {{"steps", "2"},
                                              {"first", "2004-05-06T10:00:00.000000Z"},
                                              {"dates", "dmy"},
                                              {"outcome", "incomplete"},
                                              {"commands", "4"},
                                              {"files-migrated", "2"}});
  ExpectNamed(OfKind(text, "imported").at(0),
              {{"revision", "3"}, {"outcome", "incomplete"}, {"commands", "9"}});
  ExpectNamed(OfKind(text, "landed").at(0), {{"step", "1"},
                                             {"revision", "4"},
                                             {"date", "2004-05-06T10:01:00.000000Z"},
                                             {"stamp", "946684804"},
                                             {"outcome", "incomplete"},
                                             {"commands", "16"},
                                             {"files-migrated", "2"},
                                             {"revisions-migrated", "2"},
                                             {"changesets-committed", "1"}});

  // Done last because it appends a closing record, which would upset the checks above on the list
  // of kinds and on an unfinished run.
  ASSERT_TRUE(JournalFinished(f.run, &f.journal, Outcome::kDone));
  EXPECT_TRUE(f.Read().finished);
}

// A journal as runs of format 1 write it, byte for byte, reads back whole:
// what an earlier run left stays resumable whatever this one would write.
// An older run wrote no date order.
TEST(Journal, ReadsTheJournalEarlierRunsWrote) {
  // Kept as a literal and not built with the writer, so that a change to the writer cannot quietly
  // change what the reader is tested against. A doubled backslash in this source is a single one
  // in the journal: \\r stands for the two characters of an escape.
  const std::string written =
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
      "\tcommands=4\tfiles-migrated=2\trevisions-migrated=0\tchangesets-committed=0\n"
      "imported\trevision=3\toutcome=incomplete\tcommands=9\tfiles-migrated=2"
      "\trevisions-migrated=0\tchangesets-committed=0\n"
      "added\t$/P/a.txt\n"
      "added\t$/P/src/b\\tc.c\n"
      "landed\tstep=1\trevision=4\tdate=2004-05-06T10:01:00.000000Z\tstamp=946684804"
      "\toutcome=incomplete\tcommands=16\tfiles-migrated=2\trevisions-migrated=2"
      "\tchangesets-committed=1\n";
  std::string older = written;
  // The 10 characters are the tab and the nine of "dates=dmy", so the fields on either side stay
  // separated by a single tab.
  older.erase(older.find("\tdates=dmy"), 10);
  const std::pair<std::string, std::string> journals[] = {{written, "dmy"}, {older, ""}};
  for (const auto& [text, dateOrder] : journals) {
    Fixture f;
    f.platform.files[kPath] = text;
    bool ok = false;
    JournalState state = f.Read(&ok);
    ASSERT_TRUE(ok);
    // The text holds no TREE or TAGS line, yet its settings must equal PlanSettings for this
    // fixture. A setting added later has to keep that comparison true while it has its default
    // value, or older journals could no longer be resumed.
    ExpectTheRecordedTimeOrderRun(state, f.settings);
    EXPECT_EQ(state.dateOrder, dateOrder);
  }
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
  // Each step is assigned whole before its events, operations or landings are set; the other way
  // round, the assignment would wipe them.
  plan[0] = Step({}, "", 1083837600);
  plan[0].events = {"$/P: $src added"};
  // A folder has no source, so its path is empty and its source step is kImportStep, which the
  // journal writes as "import".
  plan[0].operations = {op(TreeOperationKind::kMakeFolder, "$/P/src", "", kImportStep, 0, false)};
  plan[1] = Step({{"$/P/a.txt", 1}}, "start", 1083837660);
  // Landings run parallel to versions: the outer entry belongs to the step's single version, the
  // inner ones are the two paths where it lands. Both come out as place 1 of step 2.
  plan[1].landings = {{{"$/P/a.txt", true}, {"$/P/src/a.txt", true}}};
  plan[2] = Step({{"$/P/src/b\tc.c", 2}}, "", 1083841200);
  plan[2].events = {"$/P: a.txt renamed to\tb.txt", "$/P/src: $/P/src/a.txt pinned to version 1"};
  // The source step is an index from 0, so the 1 here means the second step and is written as 2.
  // The replace also carries version 1, the version the pin holds.
  plan[2].operations = {op(TreeOperationKind::kCopy, "$/P/b.txt", "$/P/a.txt", 1, 0, false),
                        op(TreeOperationKind::kDelete, "$/P/a.txt", "", kImportStep, 0, false),
                        op(TreeOperationKind::kReplace, "$/P/src/a.txt", "$/P/a.txt", 1, 1, false),
                        op(TreeOperationKind::kCopy, "1.0", "$/P", kImportStep, 0, true)};
  plan[2].landings = {{{"$/P/src/b\tc.c", false}}};
  const std::vector<std::string> importFolders = {"$/P/lib"};
  ASSERT_TRUE(JournalPlan(f.run, &f.journal, &plan, 1083837600, DateOrder::kMdy, Outcome::kDone,
                          &importFolders));
  const std::string text = f.Text();
  // TREE is written when it differs from the default tree, and comes after the other settings
  // here.
  EXPECT_EQ(OfKind(text, "setting").back(), (Fields{"setting", "TREE", "history"}));
  EXPECT_EQ(OfKind(text, "importfolder"), (std::vector<Fields>{{"importfolder", "$/P/lib"}}));
  // Each tree record names its step by number; an event by its line, a
  // landing by the version's place in the step (from 1), the path and add
  // or change; an operation by kind, path, source, the source's step (or
  // the import), the version a replace holds, and project or tags.
  EXPECT_EQ(OfKind(text, "event"),
            (std::vector<Fields>{{"event", "1", "$/P: $src added"},
                                 {"event", "3", "$/P: a.txt renamed to\\tb.txt"},
                                 {"event", "3", "$/P/src: $/P/src/a.txt pinned to version 1"}}));
  EXPECT_EQ(OfKind(text, "landing"),
            (std::vector<Fields>{{"landing", "2", "1", "$/P/a.txt", "add"},
                                 {"landing", "2", "1", "$/P/src/a.txt", "add"},
                                 {"landing", "3", "1", "$/P/src/b\\tc.c", "change"}}));
  EXPECT_EQ(OfKind(text, "operation"),
            (std::vector<Fields>{
                {"operation", "1", "folder", "$/P/src", "", "import", "0", "project"},
                {"operation", "3", "copy", "$/P/b.txt", "$/P/a.txt", "2", "0", "project"},
                {"operation", "3", "delete", "$/P/a.txt", "", "import", "0", "project"},
                {"operation", "3", "replace", "$/P/src/a.txt", "$/P/a.txt", "2", "1", "project"},
                {"operation", "3", "copy", "1.0", "$/P", "import", "0", "tags"}}));
  // A step's records follow it, before the next step.
  std::vector<std::string> order;
  for (const Fields& record : Records(text)) {
    if (record[0] == "step" || record[0] == "event" || record[0] == "operation" ||
        record[0] == "landing") {
      // Field 1 is the step number in all four kinds, so the list shows both that the records are
      // grouped by step and that events come before operations and operations before landings.
      order.push_back(record[0] + " " + record[1]);
    }
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"step 1", "event 1", "operation 1", "step 2", "landing 2",
                                      "landing 2", "step 3", "event 3", "event 3", "operation 3",
                                      "operation 3", "operation 3", "operation 3", "landing 3"}));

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
    // The commit message is made from the step, so a step read back must give the same text as the
    // planned one.
    EXPECT_EQ(StepMessage(state.steps[i], "$/P"), StepMessage(plan[i], "$/P"));
  }

  // A record that does not fit its step stops the reading there.
  struct Case {
    // Each record is well formed apart from one field. Step 2 has a single version, so place 2
    // names nothing, and with three steps planned neither 4 nor 9 exists.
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
    // Every case starts from a new copy of the good text, so that the damage of one does not add
    // to the next.
    std::string changed = text;
    // The insertion point is the start of the plan's closing record, so the damaged line takes
    // over that offset and LineAt gives its number.
    const size_t at = changed.find("planned");
    changed.insert(at, c.record + "\n");
    f.platform.files[kPath] = changed;
    int badLine = 0;
    // The closing record is still there one line further down; planned stays false because the
    // reader must not go on past the damage.
    EXPECT_FALSE(f.Read(&ok, &badLine).planned);
    EXPECT_FALSE(ok);
    EXPECT_EQ(badLine, LineAt(changed, at));
  }
}

// A later run (SYNC=1) appends its plan after the finished one: its steps
// are numbered on and make its new folders; the versions a step could not
// migrate are kept; a later run whose plan was cut short never began.
TEST(Journal, ALaterRunGoesOnAfterTheFinishedOne) {
  Fixture f;
  ASSERT_TRUE(StartJournal(f.run, &f.journal));
  const std::vector<PlanStep> plan = {Step({{"$/P/a.txt", 1}}, " one", 1083837660)};
  ASSERT_TRUE(JournalPlan(f.run, &f.journal, &plan, 1083837600, DateOrder::kMdy, Outcome::kDone));
  ASSERT_TRUE(JournalImport(f.run, &f.journal, 1));
  LandedStep landed;
  landed.committed = true;
  landed.revision = 2;
  landed.date = 1083837660;
  // A version the step could not migrate is stored with its landing and must still be in
  // state.failed after the later run's plan is appended.
  landed.failed = {{"$/P/src/b\tc.c", 1}};
  ASSERT_TRUE(JournalLanded(f.run, &f.journal, landed, {"$/P/a.txt"}, 0, Outcome::kIncomplete));
  ASSERT_TRUE(JournalFinished(f.run, &f.journal, Outcome::kIncomplete));
  const std::string finished = f.Text();
  // JournalSync gets this state to go on from: with one step already recorded, the new ones become
  // the second and third.
  const JournalState before = f.Read();

  std::vector<PlanStep> later = {Step({{"$/P/new/c.txt", 1}}, " two", 1083900000),
                                 Step({{"$/P/a.txt", 2}}, " three", 1083900100)};
  later[0].folders = {"$/P/new"};
  // The folder list holds what is new to this run. The reader adds it to the earlier folders, so
  // dirs ends up with three entries and not one.
  ASSERT_TRUE(JournalSync(f.run, &f.journal, before, {"$/P/new"}, later, DateOrder::kMdy));
  bool ok = false;
  JournalState state = f.Read(&ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(state.finished);
  EXPECT_TRUE(state.planned);
  // The index of the first step of the later run, equal to the number of steps planned before it;
  // it is 0 when there was no later run.
  EXPECT_EQ(state.syncedFrom, 1u);
  ASSERT_EQ(state.steps.size(), 3u);
  EXPECT_EQ(state.steps[1].folders, (std::vector<std::string>{"$/P/new"}));
  EXPECT_EQ(state.steps[2].comment, " three");
  EXPECT_EQ(state.dirs, (std::vector<std::string>{"$/P", "$/P/src", "$/P/new"}));
  ASSERT_EQ(state.failed.size(), 1u);
  EXPECT_EQ(state.failed[0].projectPath, "$/P/src/b\tc.c");
  EXPECT_EQ(JournalProgress(state), "1 of 3 changesets had landed");
  // Index 1 is the first step of the later plan, since indices run on across both runs.
  landed.step = 1;
  landed.revision = 3;
  landed.failed.clear();
  ASSERT_TRUE(JournalLanded(f.run, &f.journal, landed, {"$/P/new/c.txt"}, 0, Outcome::kDone));
  EXPECT_EQ(f.Read().landed.size(), 2u);

  // The append of a later plan cut short before its closing record.
  const std::string sync = f.Text().substr(finished.size());
  // The lines that remain are whole, but the record that closes the later plan is missing. The
  // reader must drop those steps without calling it damage and report the earlier run as finished,
  // with its one step.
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
  // The file order has no steps, so the plan is null and the listing comes from run.projectFiles.
  ASSERT_TRUE(JournalPlan(f.run, &f.journal, nullptr, 0, DateOrder::kMdy, Outcome::kDone));
  ASSERT_TRUE(JournalImport(f.run, &f.journal, 0));
  LandedStep landed;
  landed.file = "$/P/a.txt";
  landed.version = 2;
  // Committed with the revision left unset is written as "unread"; not committed, as in the second
  // landing, is written as "none".
  landed.committed = true;
  landed.message = "two\nlines (vss 2)";
  ASSERT_TRUE(JournalLanded(f.run, &f.journal, landed, {}, 946684802, Outcome::kIncomplete));
  landed.version = 3;
  landed.committed = false;  // a failed get, or the same bytes again
  ASSERT_TRUE(JournalLanded(f.run, &f.journal, landed, {}, 946684802, Outcome::kDone));
  // The listing's files in order, closed by the plan's record; the
  // revisions the file order does not read are "unread", none "none".
  const std::string text = f.Text();
  EXPECT_EQ(OfKind(text, "file"),
            (std::vector<Fields>{{"file", "$/P/a.txt"}, {"file", "$/P/src/b\\tc.c"}}));
  ExpectNamed(OfKind(text, "planned").at(0), {{"files", "2"}, {"outcome", "done"}});
  ExpectNamed(OfKind(text, "imported").at(0), {{"revision", "unread"}});
  const std::vector<Fields> landings = OfKind(text, "landed");
  ASSERT_EQ(landings.size(), 2u);
  ExpectNamed(landings[0], {{"file", "$/P/a.txt"},
                            {"version", "2"},
                            {"revision", "unread"},
                            {"message", "two\\nlines (vss 2)"},
                            {"stamp", "946684802"},
                            {"outcome", "incomplete"}});
  ExpectNamed(landings[1], {{"version", "3"}, {"revision", "none"}});

  JournalState state = f.Read();
  EXPECT_FALSE(state.timeOrder);
  EXPECT_EQ(state.files, (std::vector<std::string>{"$/P/a.txt", "$/P/src/b\tc.c"}));
  ASSERT_EQ(state.landed.size(), 2u);
  EXPECT_TRUE(state.landed[0].committed);
  // "unread" comes back as revision 0, so it is the committed flag that tells it from a version
  // that made no commit.
  EXPECT_EQ(state.landed[0].revision, 0);
  EXPECT_EQ(state.landed[0].message, "two\nlines (vss 2)");
  EXPECT_FALSE(state.landed[1].committed);
  EXPECT_EQ(state.landed[1].version, 3);
  // The outcome gathers every record's: a failed get stays a failure.
  EXPECT_EQ(state.outcome, Outcome::kIncomplete);
  // Both landings are versions of $/P/a.txt, the first of two files. Progress in the file order
  // counts files in the listing, not landed versions.
  EXPECT_EQ(JournalProgress(state), "it was at file 1 of 2");
}

TEST(Journal, ReadsWhatAKilledRunLeftAndRefusesDamage) {
  // No position in the text can equal npos, so it can stand for "no damage" beside real offsets,
  // including 0.
  constexpr size_t kReads = std::string::npos;
  struct Case {
    const char* name;
    /// Changes the journal; the offset of the line the reader must name
    /// as damaged, or kReads.
    std::function<size_t(std::string&)> change;
    std::string progress;  ///< when it reads
  } cases[] = {
      {"the plan was being written: a torn last line does not count",
       [](std::string& t) {
         // Leaves "planned\tstep", 7 + 1 + 4 characters with no line end. The record does not
         // count, so the plan was never closed and the run counts as still planning.
         t.resize(t.find("planned") + 12);
         return kReads;
       },
       "it stopped while it was planning"},
      {"only the settings",
       [](std::string& t) {
         t.resize(t.find("dir\t"));
         return kReads;
       },
       "it stopped while it was planning"},
      {"planned, not imported",
       [](std::string& t) {
         t.resize(t.find("imported"));
         return kReads;
       },
       "it had planned 1 changesets, none had landed"},
      {"another format",
       [](std::string& t) {
         t[std::string("Tessark journal\t").size()] = '2';
         return size_t{0};
       },
       ""},
      {"a record of no known kind",
       [](std::string& t) {
         const size_t at = t.find("dir\t");
         t.insert(at, "nonsense\n");
         return at;
       },
       ""},
      {"a broken escape",
       [](std::string& t) {
         const size_t at = t.find("dir\t");
         // Offset 4 is just past "dir\t", so the unknown escape sits inside the path while the
         // record's kind stays valid.
         t.insert(at + 4, "\\q");
         return at;
       },
       ""},
      {"a step missing from the plan",
       [](std::string& t) {
         t.erase(t.find("step\t"), t.find("planned") - t.find("step\t"));
         // The gap itself cannot be seen; it shows when the closing record says steps=1 and no
         // step has been read. That is why the closing record's line is the one named.
         return t.find("planned");
       },
       ""},
      {"a landed step before the import",
       [](std::string& t) {
         const size_t at = t.find("imported");
         // Put ahead of the import record: a step cannot have landed before the import it builds
         // on.
         t.insert(at, "landed\tstep=1\trevision=none\tstamp=0\toutcome=done\n");
         return at;
       },
       ""},
      {"nothing written whole",
       [](std::string& t) {
         // A torn last line is forgiven after a whole first line, but here the format's mark
         // itself is incomplete, so there is no journal to read.
         t = "Tessark jour";
         return size_t{0};
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    StartJournal(f.run, &f.journal);
    std::vector<PlanStep> plan = {Step({{"$/P/a.txt", 1}}, "c", 1083837660)};
    JournalPlan(f.run, &f.journal, &plan, 1083837660, DateOrder::kMdy, Outcome::kDone);
    JournalImport(f.run, &f.journal, 1);
    // A reference, so that the change edits the very text the reader sees. The offset it returns
    // refers to the edited text, which is what LineAt gets below.
    std::string& text = f.platform.files[kPath];
    const size_t damaged = c.change(text);
    bool ok = false;
    int badLine = 0;
    JournalState state = f.Read(&ok, &badLine);
    EXPECT_EQ(ok, damaged == kReads);
    if (damaged == kReads) {
      EXPECT_EQ(JournalProgress(state), c.progress);
    } else {
      EXPECT_EQ(badLine, LineAt(text, damaged));
    }
  }
}

TEST(Journal, AFailedWriteEndsTheJournalAndStopsWhereItMustHold) {
  for (MigrationOrder order : {MigrationOrder::kFile, MigrationOrder::kTime}) {
    Fixture f(order);
    f.platform.failAppends = true;
    const bool time = order == MigrationOrder::kTime;
    // The time order relies on the journal for resuming, so a failed write stops the run. The file
    // order gets true and goes on without one.
    EXPECT_EQ(StartJournal(f.run, &f.journal), !time);
    EXPECT_FALSE(f.journal.writing);
    // The default order goes on silently, as it would without a journal.
    EXPECT_EQ(f.platform.output,
              time ? "Failed to write the journal " + kPath + "; the run stops here\n" : "");
    // Writing works again from here, which proves that the journal stays ended: the next call
    // reports success but must write nothing, or the file would begin in the middle.
    f.platform.failAppends = false;
    EXPECT_TRUE(JournalImport(f.run, &f.journal, 0));
    // Asks with count because a lookup with [] would create the entry it is looking for.
    EXPECT_EQ(f.platform.files.count(kPath), 0u);
  }
}

// The journal of an interrupted time-order run, and this run's settings.
struct CheckFixture : Fixture {
  CheckFixture() {
    // Stops after the plan, with no import and no landing, which is why the messages below say
    // that one changeset was planned and none had landed.
    StartJournal(run, &journal);
    std::vector<PlanStep> plan = {Step({{"$/P/a.txt", 1}}, "c", 1083837660)};
    // ymd: the order every date fitted.
    JournalPlan(run, &journal, &plan, 1083837660, DateOrder::kYmd, Outcome::kDone);
  }
  JournalCheck Check() {
    // The state is checked here and then dropped; the cases compare just the verdict and the
    // printed text.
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
  // The line of a record of no known kind after the journal's last.
  const std::string journal = CheckFixture().Text();
  // The journal ends with a line end, so its size is the offset where an appended line begins.
  // Working the number out keeps the messages right when the journal gains or loses a record.
  const std::string appended = std::to_string(LineAt(journal, journal.size()));
  struct Case {
    const char* name;
    // Runs on a journal already written, and may alter either this run's settings or the stored
    // text.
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
       "RESUME=1 needs a journal that can be read (line " + appended + " of " + kPath +
           " cannot)\n"},
      {"the first setting that differs is named",
       [](CheckFixture& f) {
         // Two settings differ, and the message must name SVNPROJ because it comes before
         // CHANGESETWINDOW in the journal. The value in brackets is the interrupted run's $/Q, not
         // the new one.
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
         // Again the tab and nine characters. The message then has no guessed order to offer and
         // says just "empty".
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
         // Inserted before the first folder so that it stands among the settings, as the writer
         // would place it.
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
       "An unfinished run was found in " + kPath + " (line " + appended +
           " is damaged): RESUME=1 continues it, removing the journal starts afresh\n"},
      {"a finished run is replaced",
       [](CheckFixture& f) { JournalFinished(f.run, &f.journal, Outcome::kDone); }, false,
       JournalCheck::kFresh, ""},
      {"the file order replaces an unfinished run",
       [](CheckFixture& f) { f.settings.order = MigrationOrder::kFile; }, false,
       JournalCheck::kFresh, ""},
  };
  // Without RESUME a journal stops the run when this run uses the time order and the journal is
  // unfinished or damaged. A finished journal, or a run in the file order, gives a fresh start.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckFixture f;
    c.change(f);
    // Set after the change, so the case's own flag decides, whatever the change did to the
    // settings.
    f.settings.resume = c.resume;
    EXPECT_EQ(f.Check(), c.check);
    // The whole output is compared, so the cases with an empty text also require that nothing is
    // printed.
    EXPECT_EQ(f.platform.output, c.printed);
  }
}

}  // namespace
}  // namespace tessark
