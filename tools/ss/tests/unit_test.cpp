// Unit tests of the pieces whose faults would not show in a small fixture:
// name rules, the folder mapping, calendar arithmetic, the history record
// format and the fault rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "database.h"
#include "dates.h"
#include "faults.h"
#include "names.h"
#include "platform.h"
#include "text.h"

namespace {

// Runs each name through the file check and the project check. Most names pass or fail both; the
// row with "@", ";" and "%" is valid for a file but not for a project.
TEST(Names, ItemNameRules) {
  struct Case {
    std::string name;
    bool file;
    bool project;
  };
  // The literal with \x9F is split because a hex escape takes in all hex digits that follow and
  // would swallow the "e". The two rows of x show the limit: 255 bytes pass, 256 do not. Blanks
  // are refused at either end but allowed inside.
  const Case cases[] = {
      {"main.c", true, true},
      {"read me.txt", true, true},
      {"Gr\xC3\xB6\xC3\x9F"
       "e.txt",
       true, true},
      {"a#b&c'd+e~f`g", true, true},
      {"Copy of plan (2).doc", true, true},
      {"a@b;1=x%.txt", true, false},
      {"[x] {y} ^z! ,w $v=1", true, true},
      {"old renamed to new.txt", true, true},
      {"x added", true, true},
      {"dot.", true, true},
      {".", true, true},
      {"..", true, true},
      {"CON", true, true},
      {"nul.txt", true, true},
      {"del\x7f", true, true},
      {"\xFF", true, true},
      {std::string(255, 'x'), true, true},
      {std::string(256, 'x'), false, false},
      {"", false, false},
      {"$a", false, false},
      {"a:b", false, false},
      {"a\"b", false, false},
      {"a\tb", false, false},
      {"a\rb", false, false},
      {"a/b", false, false},
      {"a\\b", false, false},
      {"a?b", false, false},
      {"a*b", false, false},
      {"a<b", false, false},
      {"a>b", false, false},
      {"a|b", false, false},
      {" lead", false, false},
      {"trail ", false, false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(CheckItemName(c.name, &why), c.file) << c.name << ": " << why;
    EXPECT_EQ(CheckProjectName(c.name, &why), c.project) << c.name << ": " << why;
  }
}

// Labels are the looser kind: quotes, slashes, "@" and even an inner tab pass there but not in a
// user name. Both share the length limit and refuse blanks or tabs at the ends and line breaks.
TEST(Names, UserAndLabelRules) {
  struct Case {
    std::string name;
    bool user;
    bool label;
  };
  // 31 characters are the longest name that passes, 32 fail for users and labels alike.
  const Case cases[] = {
      {"Mary Ann Smithson", true, true},
      {"Build Server", true, true},
      {"a.b-c_d#e&f+g~,h", true, true},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       true, true},
      {"say \"hi\"", false, true},
      {"Build/7", false, true},
      {"a@b", false, true},
      {"a;b", false, true},
      {"a(b)", false, true},
      {"a'b", false, true},
      {"a=b^c", false, true},
      {"$a", false, true},
      {"a!b%", false, true},
      {"a\tb", false, true},
      {std::string(31, 'x'), true, true},
      {std::string(32, 'x'), false, false},
      {"", false, false},
      {" x", false, false},
      {"x ", false, false},
      {"\tx", false, false},
      {"x\t", false, false},
      {"a\nb", false, false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(CheckUserName(c.name, &why), c.user) << c.name << ": " << why;
    EXPECT_EQ(CheckLabelName(c.name, &why), c.label) << c.name << ": " << why;
  }
}

// A path splits into its parts without the leading "$/", and one slash at the end is ignored. The
// root is the empty list of parts.
TEST(Names, ProjectPaths) {
  struct Case {
    std::string path;
    bool valid;
    std::vector<std::string> parts;
  };
  // The last part may be a file and so may hold ";", while a part before it must be a valid
  // project name: "$/a/b;c" passes, "$/a;b/c" does not. The total length is limited too: 128 + 1 +
  // 128 = 257 characters after "$/" pass, 258 do not, though each part is short enough alone.
  const Case cases[] = {
      {"$", true, {}},
      {"$/", true, {}},
      {"$/Product", true, {"Product"}},
      {"$/Product/src/", true, {"Product", "src"}},
      {"$/a b/c.d", true, {"a b", "c.d"}},
      {"$/a/b;c", true, {"a", "b;c"}},
      {"$/a/..", true, {"a", ".."}},
      {"Product", false, {}},
      {"$Product", false, {}},
      {"$//a", false, {}},
      {"$/a//b", false, {}},
      {"$/a;b/c", false, {}},
      {"$/$a", false, {}},
      {"$/a/b?", false, {}},
      {"$/" + std::string(255, 'x'), true, {std::string(255, 'x')}},
      {"$/" + std::string(128, 'x') + "/" + std::string(128, 'y'),
       true,
       {std::string(128, 'x'), std::string(128, 'y')}},
      {"$/" + std::string(129, 'x') + "/" + std::string(128, 'y'), false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts;
    std::string why;
    EXPECT_EQ(ParseProjectPath(c.path, &parts, &why), c.valid) << c.path;
    // The parts are compared only for valid paths; what a refused path leaves in them is not part
    // of the contract tested here.
    if (c.valid) {
      EXPECT_EQ(parts, c.parts) << c.path;
    }
  }
  // Joining no parts has to give "$/" and not "$", the spelling that the shares file requires at
  // the start of a path.
  EXPECT_EQ(JoinProjectPath({}), "$/");
  EXPECT_EQ(JoinProjectPath({"P", "s"}), "$/P/s");
}

// Names that differ only in case must meet in one folder, and all others must stay apart.
TEST(Names, FolderNamesFoldCaseAndStayAscii) {
  EXPECT_EQ(StoredFolderName("Main.C"), StoredFolderName("main.c"));
  EXPECT_EQ(StoredFolderName("Read Me.txt"), "read me.txt");
  // Each byte outside ASCII becomes "%" and two hex digits, so the two-byte letter \xC3\xB6 turns
  // into "%C3%B6". The hex digits stay upper case while the name's own letters are lowered.
  EXPECT_EQ(StoredFolderName("Gr\xC3\xB6\xC3\x9F"
                             "e"),
            "gr%C3%B6%C3%9Fe");
  EXPECT_NE(StoredFolderName("a~b"), StoredFolderName("a_b"));
  // "%" is encoded as well, as "%25", so a name that already contains something like "%3B" cannot
  // meet the encoded form of another name.
  EXPECT_EQ(StoredFolderName("a;b%(1)@$"), "a%3Bb%25%281%29%40%24");
  // Windows drops a dot at the end of a file name: it would meet "dot".
  EXPECT_EQ(StoredFolderName("Dot."), "dot%2E");
  // Encoding just the last dot is enough to keep this name from meaning the parent folder.
  EXPECT_EQ(StoredFolderName(".."), ".%2E");
  EXPECT_EQ(StoredFolderName("a.b"), "a.b");
}

// Covers dates missing from the calendar, hours and minutes out of range, years outside the
// supported span and texts of the wrong shape, such as a one-digit month, a blank for the "T" or
// added seconds.
TEST(Dates, ParseRejectsWhatIsNoDate) {
  const char* invalid[] = {"2005-02-29T10:00", "2005-13-01T10:00", "2005-01-01T24:00",
                           "2005-01-01T10:60", "2005-1-01T10:00",  "2005-01-01 10:00",
                           "1979-12-31T23:59", "2100-01-01T00:00", "2005-01-01T10:00:00"};
  DateTime date;
  for (const char* text : invalid) EXPECT_FALSE(ParseIsoDateTime(text, &date)) << text;
  // 29 February passes in 2004, a leap year, while the same day of 2005 is refused above.
  // Formatting must give back the text that was parsed.
  ASSERT_TRUE(ParseIsoDateTime("2004-02-29T23:05", &date));
  EXPECT_EQ(FormatIsoDateTime(date), "2004-02-29T23:05");
}

// Without an order argument the format is month first on a 12-hour clock. The month has no leading
// zero but the day has one.
TEST(Dates, ClientFormat) {
  struct Case {
    const char* iso;
    const char* date;
    const char* time;
  };
  // The hours around 12 are the easy ones to get wrong: 00:05 is "12:05a" and 12:00 is "12:00p",
  // neither shown as hour 0.
  const Case cases[] = {
      {"2005-01-02T15:04", "1/02/05", "3:04p"},   {"2004-12-31T11:40", "12/31/04", "11:40a"},
      {"2005-06-07T00:05", "6/07/05", "12:05a"},  {"2005-06-07T12:00", "6/07/05", "12:00p"},
      {"2010-10-10T23:59", "10/10/10", "11:59p"},
  };
  for (const Case& c : cases) {
    DateTime date;
    ASSERT_TRUE(ParseIsoDateTime(c.iso, &date));
    EXPECT_EQ(FormatClientDate(date), c.date) << c.iso;
    EXPECT_EQ(FormatClientTime(date), c.time) << c.iso;
  }
}

// The order decides more than the sequence of the fields: day-first and year-first dates have
// other separators, pad every field and go with a 24-hour clock.
TEST(Dates, ClientFormatOfEachDateOrder) {
  struct Case {
    const char* iso;
    DateOrder order;
    const char* date;
    const char* time;
  };
  // The year is cut to two digits and keeps its zeros, so 2000 gives "00".
  const Case cases[] = {
      {"2010-02-24T14:50", DateOrder::kDmy, "24.02.10", "14:50"},
      {"2005-01-02T00:05", DateOrder::kDmy, "02.01.05", "00:05"},
      {"2010-02-24T14:50", DateOrder::kYmd, "10-02-24", "14:50"},
      {"2000-12-31T09:07", DateOrder::kYmd, "00-12-31", "09:07"},
      {"2005-01-02T12:05", DateOrder::kMdy, "1/02/05", "12:05p"},
  };
  for (const Case& c : cases) {
    DateTime date;
    ASSERT_TRUE(ParseIsoDateTime(c.iso, &date));
    EXPECT_EQ(FormatClientDate(date, c.order), c.date) << c.iso;
    EXPECT_EQ(FormatClientTime(date, c.order), c.time) << c.iso;
  }
  DateOrder order;
  EXPECT_TRUE(ParseDateOrder("ymd", &order));
  EXPECT_EQ(order, DateOrder::kYmd);
  // The names of the orders are matched in lower case only, and an empty text does not fall back
  // to a default.
  EXPECT_FALSE(ParseDateOrder("DMY", &order));
  EXPECT_FALSE(ParseDateOrder("", &order));
}

// A sum past midnight must carry into the day, month and year: 23:30 plus 45 minutes is 24:15,
// which is 00:15 on the next day.
TEST(Dates, AddMinutesCrossesDaysMonthsAndLeapDays) {
  struct Case {
    const char* from;
    long long minutes;
    const char* to;
  };
  // The same 45 minutes lead to 29 February in 2004 but to 1 March in 2005. The last row adds 366
  // days of 1440 minutes, the full length of the leap year 2000.
  const Case cases[] = {
      {"2004-02-28T23:30", 45, "2004-02-29T00:15"},
      {"2005-02-28T23:30", 45, "2005-03-01T00:15"},
      {"2004-12-31T23:59", 1, "2005-01-01T00:00"},
      {"2000-01-01T00:00", 366LL * 24 * 60, "2001-01-01T00:00"},
  };
  for (const Case& c : cases) {
    DateTime date;
    ASSERT_TRUE(ParseIsoDateTime(c.from, &date));
    EXPECT_EQ(FormatIsoDateTime(AddMinutes(date, c.minutes)), c.to) << c.from;
  }
}

// Builds an entry with a fixed date. Only label entries get a label name; tests that need a
// sequence or another label set it afterwards.
HistoryEntry Entry(EntryKind kind, int version, const std::string& user,
                   std::vector<std::string> comment) {
  HistoryEntry entry;
  entry.kind = kind;
  entry.version = version;
  entry.label = kind == EntryKind::kLabel ? "Release 1" : "";
  entry.user = user;
  ParseIsoDateTime("2005-01-02T15:04", &entry.date);
  entry.comment = std::move(comment);
  return entry;
}

// Comment text must come back unchanged even where it looks like the record's own syntax.
TEST(FileRecords, CommentsSurviveTheRecordFormat) {
  FileRecord record;
  record.path = "$/P/f.txt";
  // The second entry's comment holds lines that begin like keywords ("comment inside", "version
  // 3"), blank lines and spaces at both ends. The first and last entries differ only in kind of
  // emptiness: no comment lines against one empty line, which must not be confused.
  record.entries = {
      Entry(EntryKind::kVersion, 1, "Admin", {}),
      Entry(EntryKind::kVersion, 2, "Jane",
            {"", "comment inside", "  indented", "", "version 3", "path \"C:\\dir\\\"",
             "trailing  "}),
      Entry(EntryKind::kLabel, 0, "Admin", {"label: note"}),
      Entry(EntryKind::kVersion, 3, "Admin", {""}),
  };
  record.entries[1].sequence = 7;  // the others come from a database without sequences
  record.entries[3].sequence = 123456789;
  FileRecord back;
  std::string err;
  ASSERT_TRUE(ParseFileRecord(FormatFileRecord(record), &back, &err)) << err;
  // The loop below indexes both lists, so a different size has to end the test here.
  ASSERT_EQ(back.entries.size(), record.entries.size());
  EXPECT_EQ(back.path, record.path);
  for (size_t i = 0; i < record.entries.size(); ++i) {
    EXPECT_EQ(back.entries[i].kind, record.entries[i].kind) << i;
    EXPECT_EQ(back.entries[i].version, record.entries[i].version) << i;
    EXPECT_EQ(back.entries[i].label, record.entries[i].label) << i;
    EXPECT_EQ(back.entries[i].user, record.entries[i].user) << i;
    EXPECT_EQ(back.entries[i].comment, record.entries[i].comment) << i;
    EXPECT_EQ(back.entries[i].sequence, record.entries[i].sequence) << i;
  }
  // The label between versions 2 and 3 has number 0 and does not disturb the count.
  EXPECT_EQ(LastVersion(back), 3);
}

// Places labels in each of the three ways and checks that the record keeps them apart after being
// written and read back.
TEST(FileRecords, NumberedLabelsAndLabelledCheckinsSurvive) {
  FileRecord record;
  record.path = "$/P/f.txt";
  record.entries = {Entry(EntryKind::kVersion, 1, "Admin", {"first"})};
  std::string err;
  HistoryEntry label = Entry(EntryKind::kLabel, 0, "Jane", {"cut"});
  // With kOwnVersion the label takes the next number itself. It becomes 2 here, which is why the
  // following check-in is 3.
  ASSERT_TRUE(PlaceLabel(&record, label, LabelPlacement::kOwnVersion, &err)) << err;
  record.entries.push_back(Entry(EntryKind::kVersion, 3, "Admin", {}));
  // Distinct names: a name an older entry carries would move there.
  label.label = "Release 2";
  // kOnCheckin adds no entry: the label goes onto version 3, with its comment in `labelComment`.
  ASSERT_TRUE(PlaceLabel(&record, label, LabelPlacement::kOnCheckin, &err)) << err;
  label.label = "Release 3";
  // Version 3 already carries "Release 2", and a check-in holds one label only.
  EXPECT_FALSE(PlaceLabel(&record, label, LabelPlacement::kOnCheckin, &err));
  // kBlock adds an entry without a number, the fourth and last of the record.
  ASSERT_TRUE(PlaceLabel(&record, label, LabelPlacement::kBlock, &err)) << err;
  label.label = "Release 4";
  EXPECT_FALSE(PlaceLabel(&record, label, LabelPlacement::kOnCheckin, &err));

  FileRecord back;
  ASSERT_TRUE(ParseFileRecord(FormatFileRecord(record), &back, &err)) << err;
  // Four entries: version 1, the label numbered 2, the labelled version 3 and the block. The two
  // refused labels have left none behind.
  ASSERT_EQ(back.entries.size(), 4u);
  EXPECT_EQ(back.entries[1].kind, EntryKind::kLabel);
  EXPECT_EQ(back.entries[1].version, 2);
  EXPECT_EQ(back.entries[1].comment, std::vector<std::string>{"cut"});
  EXPECT_EQ(back.entries[2].label, "Release 2");
  // The check-in had no comment, so the label's "cut" must not turn up as its own.
  EXPECT_TRUE(back.entries[2].comment.empty());
  EXPECT_EQ(back.entries[2].labelComment, std::vector<std::string>{"cut"});
  EXPECT_EQ(back.entries[3].version, 0);
  EXPECT_EQ(LastVersion(back), 3);

  // Each number gives the version whose bytes it holds.
  const int stored[] = {0, 1, 1, 3, 0};
  // Number 2 belongs to a label, which stores no bytes, so it leads back to version 1. Numbers 0
  // and 4 lie outside the record and give null, shown here as 0.
  for (int number = 0; number <= 4; ++number) {
    const HistoryEntry* entry = StoredVersionOf(back, number);
    EXPECT_EQ(entry ? entry->version : 0, stored[number]) << number;
  }
}

// A damaged record must be refused with a message and not read in part.
TEST(FileRecords, DamagedRecordsAreRefused) {
  // Versions and numbered labels share one count that starts at 1 and has no gaps: after version 1
  // a label numbered 3 is refused, and so is a version 2 once a label has taken 2. User and date
  // are required, unknown keys are refused, and "number", "labelled" and "sequence" may stand once
  // per entry. A label comment needs a label on its check-in, and a sequence must be above 0.
  const char* damaged[] = {
      "",
      "version 1\nuser A\ndate 2005-01-02T15:04\n",
      "path $/P/f\n",
      "path $/P/f\nversion 2\nuser A\ndate 2005-01-02T15:04\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nversion 3\nuser A\ndate "
      "2005-01-02T15:04\n",
      "path $/P/f\nversion 1\ndate 2005-01-02T15:04\n",
      "path $/P/f\nversion 1\nuser A\n",
      "path $/P/f\nlabel L\nuser A\ndate 2005-01-02T15:04\n",
      "path $/P/f\nversion 1\nuser A\ndate yesterday\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nsize 3\n",
      "path $/P/f\ncomment stray\nversion 1\nuser A\ndate 2005-01-02T15:04\n",
      "path ../x\nversion 1\nuser A\ndate 2005-01-02T15:04\n",
      "path $/P/f\nversion 1\nnumber 1\nuser A\ndate 2005-01-02T15:04\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nlabel L\nnumber 3\nuser A\ndate "
      "2005-01-02T15:04\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nlabel L\nnumber 2\nnumber 2\nuser "
      "A\ndate 2005-01-02T15:04\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nlabel L\nnumber 2\nuser A\ndate "
      "2005-01-02T15:04\nversion 2\nuser A\ndate 2005-01-02T15:04\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nlabel-comment x\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nlabelled L\nlabelled M\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nlabelled \tx\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nlabel L\nuser A\ndate "
      "2005-01-02T15:04\nlabelled M\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nsequence 0\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nsequence -3\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nsequence 4\nsequence 4\n",
      "path $/P/f\nversion 1\nuser A\ndate 2005-01-02T15:04\nremoved 2\nsequence 4\n",
  };
  for (const char* text : damaged) {
    FileRecord record;
    std::string err;
    EXPECT_FALSE(ParseFileRecord(text, &record, &err)) << text;
    EXPECT_FALSE(err.empty());
  }
}

// Writes one event of each action and reads them back, so an action whose word is missing on
// either side shows up here.
TEST(ProjectRecords, EveryActionSurvivesTheRecordFormat) {
  ProjectRecord record;
  record.path = "$/P";
  const ProjectAction actions[] = {
      ProjectAction::kCreated,   ProjectAction::kAdded,     ProjectAction::kDeleted,
      ProjectAction::kRecovered, ProjectAction::kDestroyed, ProjectAction::kPurged,
      ProjectAction::kRenamed,   ProjectAction::kShared,    ProjectAction::kBranched,
      ProjectAction::kMovedTo,   ProjectAction::kMovedFrom, ProjectAction::kPinned,
      ProjectAction::kUnpinned,  ProjectAction::kRemoved,   ProjectAction::kLabeled};
  // Counts the events from 1, as the format demands, and also gives each one a different pin.
  int number = 0;
  for (ProjectAction action : actions) {
    ProjectEvent event;
    event.version = ++number;
    event.action = action;
    // A removed event keeps its number and nothing else; the parser refuses one that has a user.
    if (action != ProjectAction::kRemoved) {
      event.user = "Mary Ann";
      ParseIsoDateTime("2005-01-02T15:04", &event.date);
      event.item = "$sub name";
      // The optional fields are filled only for the actions they belong to. Item, path and pins
      // are set on all the others, to show that they are stored whatever the action.
      event.newName = action == ProjectAction::kRenamed ? "$new name" : "";
      event.path = "$/P/a b.c";
      event.pin = number;
      event.previousPin = number - 1;
      event.label = action == ProjectAction::kLabeled ? "Release 1" : "";
      event.comment = {"", "line two", ""};
      // Even events have no sequence and odd ones do, event 3 having 103, so both forms of the
      // record are covered.
      event.sequence = number % 2 == 0 ? 0 : 100 + number;
      event.sharedWording = action == ProjectAction::kPinned;
    }
    record.events.push_back(event);
  }
  ProjectRecord back;
  std::string err;
  ASSERT_TRUE(ParseProjectRecord(FormatProjectRecord(record), &back, &err)) << err;
  ASSERT_EQ(back.events.size(), record.events.size());
  for (size_t i = 0; i < record.events.size(); ++i) {
    const ProjectEvent& a = record.events[i];
    const ProjectEvent& b = back.events[i];
    EXPECT_EQ(static_cast<int>(a.action), static_cast<int>(b.action)) << i;
    EXPECT_EQ(a.version, b.version) << i;
    // Joins the text fields so that one check covers all five; the index tells which event
    // differs.
    EXPECT_EQ(a.item + a.newName + a.path + a.label + a.user,
              b.item + b.newName + b.path + b.label + b.user)
        << i;
    EXPECT_EQ(a.pin, b.pin) << i;
    EXPECT_EQ(a.previousPin, b.previousPin) << i;
    EXPECT_EQ(a.comment, b.comment) << i;
    EXPECT_EQ(a.sequence, b.sequence) << i;
    EXPECT_EQ(a.sharedWording, b.sharedWording) << i;
  }
}

TEST(ProjectRecords, DamagedRecordsAreRefused) {
  // Events must count from 1, name a known action and carry user and date, except "removed", which
  // carries neither. Keys before the first event, unknown keys and a second sequence are refused.
  // The line "as shared" belongs to pinned events only, and "shared" is the one word it takes.
  const char* damaged[] = {
      "",
      "event 1 created\nuser A\ndate 2005-01-02T15:04\n",
      "path $/P\nevent 2 created\nuser A\ndate 2005-01-02T15:04\n",
      "path $/P\nevent 1 frobbed\nuser A\ndate 2005-01-02T15:04\n",
      "path $/P\nevent 1 added\nuser A\n",
      "path $/P\nitem a\n",
      "path $/P\nevent 1 removed\nuser A\n",
      "path $/P\nevent 1 added\nuser A\ndate 2005-01-02T15:04\ncolour red\n",
      "path $/P\nevent 1 added\nuser A\ndate 2005-01-02T15:04\nsequence x\n",
      "path $/P\nevent 1 added\nuser A\ndate 2005-01-02T15:04\nas shared\n",
      "path $/P\nevent 1 pinned\nuser A\ndate 2005-01-02T15:04\nas pinned\n",
      "path $/P\nevent 1 added\nuser A\ndate 2005-01-02T15:04\nsequence 2\nsequence 3\n",
  };
  for (const char* text : damaged) {
    ProjectRecord record;
    std::string err;
    EXPECT_FALSE(ParseProjectRecord(text, &record, &err)) << text;
  }
}

TEST(Moments, MinuteFirstThenTheOrderMade) {
  // Makes the Moment of an entry from a date and a sequence, where 0 stands for no sequence.
  auto at = [](const char* iso, int sequence) {
    HistoryEntry entry;
    ParseIsoDateTime(iso, &entry.date);
    entry.sequence = sequence;
    return MadeAt(entry);
  };
  // Each before the next; an entry without a sequence was made before the numbered ones of its
  // minute.
  const Moment ordered[] = {at("2005-01-02T15:03", 90), at("2005-01-02T15:04", 0),
                            at("2005-01-02T15:04", 3),  at("2005-01-02T15:04", 12),
                            at("2005-01-02T15:05", 1),  at("2010-01-01T00:00", 0)};
  // Each neighbouring pair is checked in both directions, because a comparison that is true both
  // ways would break the merging of the reports. The minute counts first: sequence 90 at 15:03 is
  // still before 0 at 15:04.
  for (size_t i = 0; i + 1 < sizeof ordered / sizeof ordered[0]; ++i) {
    EXPECT_TRUE(ordered[i] < ordered[i + 1]) << i;
    EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
  }
  // Two unnumbered entries of one minute are equal: the caller's own order decides.
  EXPECT_FALSE(at("2005-01-02T15:04", 0) < at("2005-01-02T15:04", 0));
  DateTime minute;
  ParseIsoDateTime("2005-01-02T15:04", &minute);
  // The end of a minute lies after even a very large sequence in it and before anything in the
  // next, so it can serve as a limit that takes in the whole minute.
  EXPECT_TRUE(at("2005-01-02T15:04", 999999999) < EndOfMinute(minute));
  EXPECT_TRUE(EndOfMinute(minute) < at("2005-01-02T15:05", 0));
}

TEST(Faults, RulesParse) {
  std::vector<FaultRule> rules;
  std::string err;
  // One text holds several rules split by ";". Blanks around a rule are dropped, and commands and
  // actions are accepted in either case.
  ASSERT_TRUE(ParseFaultRules(
      " GET#3=fail; history#*=hang:5;DIR#1=EMPTY;HISTORY#2=truncate;GET:$/P/a b.txt@2=fail;"
      "HISTORY:$/P/x=fail;GET:$/P/a@b.txt@3=fail;HISTORY:$/P/a@b.txt=fail",
      &rules, &err))
      << err;
  ASSERT_EQ(rules.size(), 8u);
  EXPECT_EQ(rules[0].command, "GET");
  EXPECT_EQ(rules[0].call, 3);
  EXPECT_EQ(rules[1].command, "HISTORY");
  // "#*" is stored as call 0, meaning every call. This works because "#0" itself is refused below.
  EXPECT_EQ(rules[1].call, 0);
  EXPECT_EQ(rules[1].action, FaultAction::kHang);
  EXPECT_EQ(rules[1].seconds, 5);
  EXPECT_EQ(rules[2].action, FaultAction::kEmpty);
  EXPECT_EQ(rules[3].action, FaultAction::kTruncate);
  EXPECT_EQ(rules[4].path, "$/P/a b.txt");
  EXPECT_EQ(rules[4].version, 2);
  // Without "@N" the version is 0, which stands for no particular version.
  EXPECT_EQ(rules[5].version, 0);
  // Names may hold "@": a version is the number after the last one.
  EXPECT_EQ(rules[6].path, "$/P/a@b.txt");
  EXPECT_EQ(rules[6].version, 3);
  // What follows the last "@" here is "b.txt" and not a number, so the whole text remains the
  // path.
  EXPECT_EQ(rules[7].path, "$/P/a@b.txt");
  EXPECT_EQ(rules[7].version, 0);

  // Calls and versions count from 1, "hang" needs its seconds, a path must start with "$/", and a
  // version is accepted with GET but not with HISTORY.
  const char* invalid[] = {
      "GET#0=fail",  "GET#x=fail",   "ADD#1=fail",           "GET#1=explode", "GET#1",
      "GET#1=hang:", "GET#1=hang:x", "HISTORY:$/P/f@2=fail", "GET:P/f=fail",  "GET:$/P/f@0=fail"};
  for (const char* text : invalid) {
    EXPECT_FALSE(ParseFaultRules(text, &rules, &err)) << text;
    // The message must quote the faulty rule, so that it can be found in a longer list.
    EXPECT_NE(err.find(text), std::string::npos) << err;
  }
}

// Several rules can fit one call; the order in the text decides, not how exact a rule is.
TEST(Faults, FirstMatchingRuleWins) {
  std::vector<FaultRule> rules;
  std::string err;
  ASSERT_TRUE(ParseFaultRules("GET:$/P/f.txt@2=empty;GET#3=fail;GET#*=truncate;DIR:$/P=hang:1",
                              &rules, &err));
  struct Case {
    const char* command;
    int call;
    const char* item;
    int version;
    int rule;  // -1: none
  };
  // Rule 0 matches its path without regard to case but needs version 2. The third call for version
  // 1 therefore goes on to rule 1, and the fourth call to rule 2, which takes any GET. DIR on
  // "$/Q" and HISTORY match none.
  const Case cases[] = {
      {"GET", 1, "$/p/F.TXT", 2, 0},
      {"GET", 3, "$/P/f.txt", 1, 1},
      {"GET", 3, "$/P/g.txt", 2, 1},
      {"GET", 4, "$/P/f.txt", 1, 2},
      {"DIR", 3, "$/p", 0, 3},
      {"DIR", 3, "$/Q", 0, -1},
      {"HISTORY", 3, "$/P/f.txt", 0, -1},
  };
  for (const Case& c : cases) {
    const FaultRule* found = FindFault(rules, c.command, c.call, c.item, c.version);
    // The result points into `rules`, so subtracting the start of the vector gives the rule's
    // index.
    EXPECT_EQ(found ? static_cast<int>(found - rules.data()) : -1, c.rule) << c.command << c.call;
  }
}

// Four threads raise a number in a file 200 times each. Reading, adding and writing are separate
// steps, so without the lock two threads could read the same value and one of the additions would
// vanish.
TEST(FileLock, ThreadsThatCountUnderItLoseNothing) {
  const std::string counter = "ss_unit_lock_counter.txt";
  const std::string lockPath = "ss_unit_lock_counter.lock";
  ASSERT_TRUE(WriteWholeFile(counter, "0"));
  auto count = [&] {
    for (int i = 0; i < 200; ++i) {
      // Declared inside the loop, so each round has a lock of its own that ends with the round and
      // lets the other threads in.
      FileLock lock;
      // A failed ASSERT in a lambda leaves only the lambda. The other threads go on, and the total
      // at the end falls short.
      ASSERT_TRUE(lock.Lock(lockPath));
      std::string text;
      int value = 0;
      ASSERT_TRUE(ReadWholeFile(counter, &text));
      // An empty or half-written file would not parse as a count, which shows a reader that got in
      // during a write.
      ASSERT_TRUE(ParseCount(text, &value)) << "a count lost while being written";
      ASSERT_TRUE(WriteWholeFile(counter, std::to_string(value + 1)));
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(count);
  // All threads must be done before the total is read, and a std::thread destroyed without being
  // joined would end the program.
  for (std::thread& thread : threads) thread.join();
  std::string text;
  ASSERT_TRUE(ReadWholeFile(counter, &text));
  // 4 threads times 200 rounds; a lower number means lost additions.
  EXPECT_EQ(text, "800");
  std::remove(counter.c_str());
  std::remove(lockPath.c_str());
  // A lock file in a folder that does not exist has to be reported as a failure, not waited for.
  FileLock nowhere;
  EXPECT_FALSE(nowhere.Lock("no/such/folder/x.lock"));
}

}  // namespace
