#include "services/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "fake_platform.h"
#include "helpers/settings_fixture.h"
#include "run/tessark.h"
#include "services/command_runner.h"

namespace tessark {
namespace {

// Times are in milliseconds. Reset and Record take the time and the steps done so far, LeftMs the
// time and the total; -1 means that no rate is known yet.
TEST(RateEstimate, TakesTheRateOfTheRecentSteps) {
  RateEstimate rate;
  rate.Reset(0, 0);
  EXPECT_EQ(rate.LeftMs(5000, 10), -1);  // no step yet
  rate.Record(10000, 1);
  // One step took 10 s and nine are left, so 90 s. Ten seconds later still only one is done, now
  // in 20 s, which doubles the estimate.
  EXPECT_EQ(rate.LeftMs(10000, 10), 90000);
  // A step that takes long slows the estimate while it runs.
  EXPECT_EQ(rate.LeftMs(20000, 10), 180000);
  rate.Record(10000, 1);  // nothing new
  EXPECT_EQ(rate.LeftMs(10000, 10), 90000);

  // A hundred steps of a second, then seven hundred of a tenth: only the
  // last minute counts, ten steps a second.
  rate.Reset(0, 0);
  for (int i = 1; i <= 100; ++i) rate.Record(i * 1000, i);
  for (int j = 1; j <= 700; ++j) rate.Record(100000 + j * 100, 100 + j);
  // 800 steps are done and 1000 are left, at ten a second 100 s. The average over the whole 170 s
  // would give 212.5 s instead.
  EXPECT_EQ(rate.LeftMs(170000, 1800), 100000);
  EXPECT_EQ(rate.LeftMs(170000, 800), 0);

  // Steps further apart than the window: the last one still counts.
  rate.Reset(0, 0);
  rate.Record(100000, 1);
  rate.Record(300000, 2);
  // The last step took 200 s and two are left, so 400 s; the average since the start, 150 s a
  // step, would give 300 s.
  EXPECT_EQ(rate.LeftMs(300000, 4), 400000);
}

TEST(StatusText, ShowsStepsPercentTimesAndTheFileWithinTheWidth) {
  // The figures take 46 bytes in the "1/9" cases and two blanks precede the file. At 70 columns 69
  // may be used, which leaves 21: "..." and the last 18 bytes of the path. Where such a cut would
  // fall inside a character, the rest of that character is dropped too, so the text ends up a byte
  // shorter.
  struct Case {
    const char* name;
    int64_t done, total;
    int64_t elapsedMs, leftMs;
    std::string current;
    int columns;
    LeadByteTest isLead;
    std::string expected;
  } cases[] = {
      {"plain", 12, 50, 65000, 200000, "$/P/src/main.c", 80, NoLeadBytes,
       "12/50 files  24%  0:01:05 elapsed  ~0:03:20 left  $/P/src/main.c"},
      {"rate not known yet", 0, 50, 999, -1, "$/P/a.txt", 80, NoLeadBytes,
       "0/50 files  0%  0:00:00 elapsed  ~?:??:?? left  $/P/a.txt"},
      {"hours, and a left time rounded up", 3, 4, 3723000, 1, "", 80, NoLeadBytes,
       "3/4 files  75%  1:02:03 elapsed  ~0:00:01 left"},
      {"nothing to do", 0, 0, 0, 0, "", 0, NoLeadBytes,
       "0/0 files  100%  0:00:00 elapsed  ~0:00:00 left"},
      {"a long file keeps its end", 1, 9, 0, 0, "$/Product/source/deep/folder/file.c", 70,
       NoLeadBytes, "1/9 files  11%  0:00:00 elapsed  ~0:00:00 left  ...deep/folder/file.c"},
      {"too narrow for the file", 1, 9, 0, 0, "$/P/a.txt", 50, NoLeadBytes,
       "1/9 files  11%  0:00:00 elapsed  ~0:00:00 left"},
      {"too narrow for the figures", 1, 9, 0, 0, "$/P/a.txt", 20, NoLeadBytes,
       "1/9 files  11%  0:0"},
      {"UTF-8 is cut between characters", 1, 9, 0, 0,
       "$/P/Gr\xC3\xB6\xC3\x9F"
       "e.txt",
       60, NoLeadBytes,
       "1/9 files  11%  0:00:00 elapsed  ~0:00:00 left  ...\xC3\x9F"
       "e.txt"},
      {"double-byte characters stay whole", 1, 9, 0, 0, "$/P/\x95\x5C\x95\x5C.txt", 59,
       ShiftJisLeadByte, "1/9 files  11%  0:00:00 elapsed  ~0:00:00 left  ...\x95\x5C.txt"},
      {"control bytes show as ?", 1, 9, 0, 0, "$/P/a\tb\x1B.txt", 80, NoLeadBytes,
       "1/9 files  11%  0:00:00 elapsed  ~0:00:00 left  $/P/a?b?.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Progress progress;
    progress.Begin("files", c.total);
    progress.done = c.done;
    progress.current = c.current;
    const std::string text = StatusText(progress, c.elapsedMs, c.leftMs, c.columns, c.isLead);
    EXPECT_EQ(text, c.expected);
    // The last column stays free, and a width of 0 is treated as 80.
    EXPECT_LT(text.size(), static_cast<size_t>(c.columns > 0 ? c.columns : 80));
  }
}

// What a terminal shows: carriage returns go back to the line's start,
// later bytes overwrite earlier ones.
class Screen {
 public:
  void Put(std::string_view text) {
    for (char c : text) {
      if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        lines_.emplace_back();
        column_ = 0;
      } else {
        std::string& line = lines_.back();
        // Grows the line only when writing at its end. After a carriage return the old bytes stay
        // until overwritten: "abc\rx" shows "xbc".
        if (line.size() <= column_) line.resize(column_ + 1, ' ');
        line[column_++] = c;
      }
    }
  }
  /// The lines without trailing blanks, joined with "\n".
  std::string Text() const {
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) text += (i ? "\n" : "") + Trimmed(lines_[i]);
    return text;
  }
  std::string LastLine() const { return Trimmed(lines_.back()); }
  // Erasing writes blanks over the old text, so trailing blanks must not count as content.
  static std::string Trimmed(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
  }

 private:
  // One empty line to begin with, so that back() is valid before anything is written. The 1 is a
  // count here, as it cannot be converted to a string.
  std::vector<std::string> lines_{1};
  size_t column_ = 0;
};

// Both standard streams on one terminal, or (`isTerminal` false) on one
// pipe read as a terminal shows it.
class TerminalPlatform : public FakePlatform {
 public:
  explicit TerminalPlatform(bool isTerminal = true) { errorIsTerminal = isTerminal; }
  void Write(std::string_view text) override {
    FakePlatform::Write(text);
    screen.Put(text);
    both.append(text);
  }
  void WriteError(std::string_view text) override {
    FakePlatform::WriteError(text);
    screen.Put(text);
    both.append(text);
  }
  Screen screen;
  std::string both;  ///< both streams, in the order written
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(StatusLine, PassesEverythingThroughWithoutATerminal) {
  FakePlatform fake;
  StatusLine console(fake);
  Progress progress;
  console.Show(&progress);
  progress.Begin("files", 2);
  console.Write("Handling $/P/a.txt\n");
  // Plays the child process: it sets what the command prints on either stream and returns how it
  // ended.
  fake.child = [](FakePlatform& p, const std::string&) {
    p.childOutput = "out\n";
    p.childError = "err\n";
    return FakePlatform::Exit(0);
  };
  console.RunChild("ss GET", kCommandTimeoutMs);
  console.Hide();
  EXPECT_EQ(fake.output, "Handling $/P/a.txt\nout\n");
  EXPECT_EQ(fake.errorOutput, "err\n");
  // The child was not relayed, as there is no line to protect from its output.
  EXPECT_TRUE(fake.relayed.empty());
}

TEST(StatusLine, StaysBelowTheOutputAndGoesAtTheEnd) {
  TerminalPlatform terminal;
  StatusLine console(terminal);
  Progress progress;
  console.Show(&progress);
  console.Write("##### Building file list\n");
  // The line is shown only after Begin has started a phase; Show alone draws nothing.
  EXPECT_EQ(terminal.errorOutput, "");  // no phase yet, nothing to show
  progress.Begin("files", 2);
  progress.current = "$/P/a.txt";
  console.Write("Handling $/P/a.txt\n");
  EXPECT_EQ(terminal.screen.LastLine(), "0/2 files  0%  0:00:00 elapsed  ~?:??:?? left  $/P/a.txt");

  // The child writes three lines over 1.5 s, its last one unfinished.
  terminal.child = [](FakePlatform& p, const std::string&) {
    p.childOutput = "A    a.txt\nCommitted\n";
    p.childError = "warning: W\nno end";
    p.childMs = 1500;
    return FakePlatform::Exit(0);
  };
  // With one of two files done after 1.5 s, the line further down reads 0:00:01 elapsed, rounded
  // down, and 0:00:02 left, rounded up.
  progress.done = 1;
  console.RunChild("svn commit", kCommandTimeoutMs);
  EXPECT_EQ(terminal.relayed, std::vector<std::string>{"svn commit"});
  // Nothing is drawn over the unfinished line while the child runs.
  EXPECT_EQ(terminal.screen.LastLine(), "no end");
  // Ends the child's unfinished line, so the cursor is at a line start and the status can be drawn
  // again.
  console.Write("\n");
  EXPECT_EQ(terminal.screen.LastLine(),
            "1/2 files  50%  0:00:01 elapsed  ~0:00:02 left  $/P/a.txt");

  progress.End();
  console.Write("done\n");
  EXPECT_EQ(terminal.screen.LastLine(), "");
  console.Hide();
  EXPECT_EQ(terminal.screen.Text(),
            "##### Building file list\nHandling $/P/a.txt\nA    a.txt\nCommitted\nwarning: "
            "W\nno end\ndone\n");
  // Standard output holds neither the status line nor the child's warnings, so it stays clean when
  // redirected. The empty line is the line end written above.
  EXPECT_EQ(terminal.output,
            "##### Building file list\nHandling $/P/a.txt\nA    a.txt\nCommitted\n\ndone\n");
  // Erased before every line written while it stood there.
  EXPECT_EQ(Count(terminal.errorOutput, "left"), Count(terminal.errorOutput, "\r  "));
}

TEST(StatusLine, RedrawsAtMostFourTimesASecond) {
  TerminalPlatform terminal;
  StatusLine console(terminal);
  Progress progress;
  console.Show(&progress);
  progress.Begin("versions", 100);
  // The fake clock stands still during these writes, so only the first draws.
  for (int i = 0; i < 50; ++i) console.Write("Handling a line\n");
  EXPECT_EQ(Count(terminal.errorOutput, "left"), 1u);
  // Two seconds of a quiet child: the elapsed time moves on in place.
  terminal.child = [](FakePlatform& p, const std::string&) {
    p.childMs = 2000;
    return FakePlatform::Exit(0);
  };
  console.RunChild("svn commit", kCommandTimeoutMs);
  // Leaves out the draw from before the child ran. Two seconds at four a second allow eight at
  // most.
  const size_t draws = Count(terminal.errorOutput, "left") - 1;
  EXPECT_GE(draws, 4u);
  EXPECT_LE(draws, 8u);
  EXPECT_NE(terminal.screen.LastLine().find("0:00:01 elapsed"), std::string::npos);
  // A wait for the operator shows it at once.
  console.Write("Press Y to try again, or N to fail\n");
  // Waiting for a key draws once more whatever the interval, giving the first draw, those during
  // the child and this one.
  console.ReadKey();
  EXPECT_EQ(Count(terminal.errorOutput, "left"), draws + 2);
  EXPECT_NE(terminal.screen.LastLine().find("0:00:02 elapsed"), std::string::npos);
}

// A migration of two files with chatty clients.
void ConfigureChattyRun(FakePlatform& p) {
  const std::string sep(1, kPathSeparator);
  ConfigureSettingsBlock(p);
  p.dirs.insert("work" + sep + "_migrate" + sep + "P");
  p.child = [sep](FakePlatform& f, const std::string& line) {
    std::vector<std::string> args = SplitCommandLine(line);
    f.childOutput = "output of " + args[1] + "\n";
    f.childError = args[1] == "commit" ? "a warning\n" : "";
    f.childMs = 300;
    if (args[1] == "DIR")
      f.files[args[5].substr(3)] = "$/P:\r\na.txt\r\nb.txt\r\n\r\n3 item(s)\r\n";
    if (args[1] == "HISTORY") {
      f.files[args[3].substr(3)] = "History of " + args[4] +
                                   " ...\r\n\r\n*****************  Version 1   "
                                   "*****************\r\nUser: Admin        Date:  "
                                   "1/02/05   Time:  3:04p\r\nCreated\r\nComment: one\r\n\r\n";
    }
    if (args[1] == "GET") {
      f.files["work" + sep + "_migrate" + sep + "P" + sep + args.back().substr(4)] = "bytes";
    }
    return FakePlatform::Exit(0);
  };
}

const std::string kLog = "work" + std::string(1, kPathSeparator) + "Tessark.log";

// It reads on the terminal as it reads without the status line, and the
// line is gone at its end.
TEST(StatusLine, AWholeRunReadsAsWithoutIt) {
  const auto configure = ConfigureChattyRun;
  const char* argv[] = {"tessark", "config.ini"};
  TerminalPlatform plain(false);
  configure(plain);
  ASSERT_EQ(RunTessark(plain, 2, argv), kExitSuccess) << plain.output;

  TerminalPlatform terminal;
  configure(terminal);
  ASSERT_EQ(RunTessark(terminal, 2, argv), kExitSuccess);
  EXPECT_EQ(terminal.output, plain.output);
  EXPECT_EQ(terminal.commands, plain.commands);
  EXPECT_EQ(terminal.relayed, terminal.commands);
  EXPECT_EQ(terminal.screen.Text(), plain.screen.Text());
  EXPECT_EQ(terminal.screen.LastLine(), plain.screen.LastLine());
  EXPECT_NE(terminal.errorOutput.find("/2 files"), std::string::npos);

  // PROGRESS=0 draws nothing; the children's lines still pass through
  // Tessark, for the log.
  TerminalPlatform off;
  configure(off);
  off.profile["PROGRESS"] = "0";
  ASSERT_EQ(RunTessark(off, 2, argv), kExitSuccess);
  EXPECT_EQ(off.output, plain.output);
  EXPECT_EQ(off.errorOutput, plain.errorOutput);
  EXPECT_EQ(off.relayed, off.commands);
  // The status line never reaches the log.
  EXPECT_EQ(terminal.files[kLog], plain.files[kLog]);
}

// Once the histories are read their line goes: it never stands, full and
// still, over what follows.
TEST(StatusLine, GoesWhenItsPhaseEnds) {
  const char* argv[] = {"tessark", "config.ini"};
  TerminalPlatform terminal;
  ConfigureChattyRun(terminal);
  terminal.profile["ORDER"] = "time";
  terminal.files["svnbin" + std::string(1, kPathSeparator) + kSvnadminExeName] = "";
  // The repository's checks, made before the histories, find an empty one.
  const auto chatty = terminal.child;
  terminal.child = [chatty](FakePlatform& f, const std::string& line) {
    const ChildOutcome outcome = chatty(f, line);
    const std::vector<std::string> args = SplitCommandLine(line);
    const std::string& out = f.commandStreams.back().outputPath;
    if (args[1] == "info" && !out.empty()) {
      f.files[out] = line.find("repos-root-url") != std::string::npos ? "file:///r" : "0";
    }
    return outcome;
  };
  RunTessark(terminal, 2, argv);  // it ends at the load, which the double lacks
  const size_t read = terminal.both.find("Dates read as");
  ASSERT_NE(read, std::string::npos) << terminal.both;
  EXPECT_NE(terminal.both.substr(0, read).find("1/2 histories"), std::string::npos);
  // The commands after it take their time: a line still due would be drawn.
  EXPECT_NE(terminal.both.find("output of ", read), std::string::npos) << terminal.both;
  EXPECT_EQ(terminal.both.find("histories", read), std::string::npos) << terminal.both;
}

// The log holds the console's text, ours and the children's, after a
// heading with the settings as read; a later run appends to it.
TEST(RunLog, HoldsWhatTheConsoleShowsAfterTheSettings) {
  const char* argv[] = {"tessark", "config.ini"};
  TerminalPlatform p(false);
  ConfigureChattyRun(p);
  p.profile["VSSPASSWORD"] = "secret";
  p.profile["SVNPASSWORD"] = "";
  p.profile["order"] = "file";  // spelt as the file has it
  ASSERT_EQ(RunTessark(p, 2, argv), kExitSuccess);
  const std::string heading =
      "##### Run started START, settings from config.ini\n"
      "SVNPASSWORD=\nSVNPROJ=$/P\nSVNURL=file:///r\nSVNWIN32=svnbin\nVSSDIR=db\n"
      "VSSPASSWORD=********\nVSSPROJ=$/P\nVSSWIN32=vss\nWORKDIR=work\norder=file\n";
  ASSERT_NE(p.both.find("output of commit\na warning\n"), std::string::npos) << p.both;
  ASSERT_EQ(p.both.back(), '\n');
  EXPECT_EQ(p.files[kLog], heading + p.both);
  EXPECT_EQ(p.files[kLog].find("secret"), std::string::npos);

  // The next run's heading follows a blank line.
  p.times = {"AGAIN", "END"};
  p.both.clear();
  ASSERT_EQ(RunTessark(p, 2, argv), kExitSuccess);
  const size_t second = p.files[kLog].find("\n\n##### Run started AGAIN");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(p.files[kLog].substr(second + 2),
            "##### Run started AGAIN" +
                heading.substr(std::string("##### Run started START").size()) + p.both);
}

TEST(RunLog, ADryRunLogsInItsOwnFolder) {
  const char* argv[] = {"tessark", "config.ini"};
  TerminalPlatform p(false);
  ConfigureChattyRun(p);
  p.profile["DRYRUN"] = "1";
  ASSERT_EQ(RunTessark(p, 2, argv), kExitSuccess) << p.output;
  const std::string log = "work" + std::string(1, kPathSeparator) + "_dryrun" +
                          std::string(1, kPathSeparator) + "Tessark.log";
  EXPECT_EQ(p.files.count(kLog), 0u);
  ASSERT_EQ(p.files.count(log), 1u);
  // Its last line, the closing question, is ended in the log alone.
  EXPECT_EQ(p.files[log].substr(p.files[log].size() - p.both.size() - 1), p.both + "\n");
}

TEST(RunLog, OneThatCannotBeWrittenGetsALineAndTheRunGoesOn) {
  const char* argv[] = {"tessark", "config.ini"};
  TerminalPlatform plain(false);
  ConfigureChattyRun(plain);
  ASSERT_EQ(RunTessark(plain, 2, argv), kExitSuccess);
  TerminalPlatform p(false);
  ConfigureChattyRun(p);
  p.unopenable.insert(kLog);
  ASSERT_EQ(RunTessark(p, 2, argv), kExitSuccess);
  EXPECT_EQ(p.output,
            "The log " + kLog + " cannot be written; the run goes on without it\n" + plain.output);
  EXPECT_EQ(p.files.count(kLog), 0u);
}

}  // namespace
}  // namespace tessark

namespace tessark {
namespace {

// An interrupt in the middle of a command: the line says how far the run
// came, starts a line of its own on the console and in the log, after the
// status line is erased, and nothing the run writes after it shows; once
// the run is over, interrupts are the system's again.
TEST(Interrupt, SaysHowFarTheRunCameAndWhetherItCanBeResumed) {
  const std::string sep(1, kPathSeparator);
  struct Case {
    const char* name;
    bool dryRun;
    std::string during;   ///< the command it comes in
    std::string unended;  ///< the command before, which leaves its last line open
    std::string said;     ///< what it says
    std::string log;      ///< the log's folder
  } cases[] = {
      {"a migration", false, "-V1  \"$/P/b.txt\"", "FileHist.txt \"$/P/b.txt\"",
       "\nInterrupted at 1 of 2 files: RESUME=1 continues the run\n", "work"},
      {"the listing", false, "DIR", "", "Interrupted: RESUME=1 continues the run\n", "work"},
      {"a dry run", true, "FileHist.txt \"$/P/b.txt\"", "",
       "Interrupted at 1 of 2 histories: nothing was written to Subversion\n",
       "work" + sep + "_dryrun"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* argv[] = {"tessark", "config.ini"};
    TerminalPlatform p;
    ConfigureChattyRun(p);
    if (c.dryRun) p.profile["DRYRUN"] = "1";
    const FakePlatform::Child child = p.child;
    std::string said, shown, logged;
    p.child = [&](FakePlatform& f, const std::string& line) {
      const ChildOutcome outcome = child(f, line);
      if (!c.unended.empty() && line.find(c.unended) != std::string::npos) {
        f.childOutput = "no end";
      }
      if (said.empty() && line.find(c.during) != std::string::npos) {
        said = f.interrupt();
        shown = p.both;
        logged = f.files[c.log + sep + "Tessark.log"];
      }
      return outcome;
    };
    RunTessark(p, 2, argv);
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(p.both, shown);
    EXPECT_EQ(p.screen.LastLine().find("elapsed"), std::string::npos) << p.screen.LastLine();
    EXPECT_EQ(logged.substr(logged.size() - said.size()), said);
    EXPECT_EQ(p.files[c.log + sep + "Tessark.log"], logged);
    EXPECT_FALSE(static_cast<bool>(p.interrupt));
  }
}

}  // namespace
}  // namespace tessark
