/*
 * Checks how the dates and times of user lines become check-in times, and how the order of day,
 * month and year is found from whole histories. HistoryOf turns short tables of lines into the
 * histories under test, and At and CivilSeconds give the expected UTC seconds. The zone comes from
 * FakePlatform and the present from a fixed `now`, so results do not depend on the machine's
 * clock.
 */
#include "sourcesafe/checkin_times.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform/local_time.h"

namespace tessark {
namespace {

// A version's user line: empty `date` for an entry without one.
struct Line {
  const char* date;
  const char* time;
};

// Numbers the versions from 1 in the order of the lines. The user is the same throughout, since no
// expectation here depends on it.
FileHistory HistoryOf(const std::vector<Line>& lines) {
  FileHistory history;
  int32_t number = 0;
  for (const Line& line : lines) {
    HistoryVersion v;
    v.number = ++number;
    // An empty date clears the flag, but the time is copied all the same, so a row can check that
    // such leftover text is ignored.
    v.hasUserLine = *line.date != '\0';
    v.user = "Ann";
    v.date = line.date;
    v.time = line.time;
    history.versions.push_back(v);
  }
  return history;
}

// Minutes after 2004-05-06 10:00 UTC.
int64_t At(int minutes) {
  // At(30) is 10:30 and At(-42) is 9:18.
  return CivilSeconds(2004, 5, 6, 10, 0) + 60 * minutes;
}

TEST(CheckInTimes, KeepsAFilesVersionsInOrder) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::vector<int64_t> times;
    std::vector<bool> readable;
  };
  // Times may not fall from one version to the next. In the second row 9:18a would be At(-42), but
  // the version before it has At(5), so At(5) is expected. It still counts as readable, because
  // its text was read; only missing or damaged lines give false.
  const Case cases[] = {
      {"ascending", {{"5/06/04", "10:00a"}, {"5/06/04", "10:05a"}}, {At(0), At(5)}, {true, true}},
      {"a clock that went back takes the time before",
       {{"5/06/04", "10:05a"}, {"5/06/04", "9:18a"}, {"5/06/04", "10:30a"}},
       {At(5), At(5), At(30)},
       {true, true, true}},
      {"no user line: the version before",
       {{"5/06/04", "10:00a"}, {"", ""}, {"5/06/04", "10:05a"}},
       {At(0), At(0), At(5)},
       {true, false, true}},
      {"a damaged date or time: the version before",
       {{"5/06/04", "10:00a"}, {"5/0x/04", "10:03a"}, {"5/06/04", "10:61a"}},
       {At(0), At(0), At(0)},
       {true, false, false}},
      {"no real calendar day",
       {{"5/06/04", "10:00a"}, {"2/30/04", "10:03a"}},
       {At(0), At(0)},
       {true, false}},
      {"the first version: the first readable one after it",
       {{"", ""}, {"", ""}, {"5/06/04", "10:07a"}},
       {At(7), At(7), At(7)},
       {false, false, true}},
      {"nothing readable", {{"", ""}, {"", ""}}, {0, 0}, {false, false}},
  };
  FakePlatform platform;
  for (const Case& c : cases) {
    const std::vector<CheckIn> got = CheckInTimes(HistoryOf(c.lines), DateOrder::kMdy, platform);
    // Must stop the test on a mismatch, because the loop indexes the expected vectors by the size
    // of `got`.
    ASSERT_EQ(got.size(), c.times.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].time, c.times[i]) << c.name << ", version " << i + 1;
      EXPECT_EQ(got[i].readable, c.readable[i]) << c.name << ", version " << i + 1;
    }
  }
}

TEST(CheckInTimes, ReadsUnderTheOrderAndThePlatformsZone) {
  FakePlatform platform;
  // Two hours ahead of UTC, 12:00 local is 10:00 UTC. Day first makes 06.05.04 the 6th of May,
  // which is At(0); month first would give the 5th of June.
  platform.utcOffsetSeconds = 2 * 3600;
  const std::vector<CheckIn> got =
      CheckInTimes(HistoryOf({{"06.05.04", "12:00"}}), DateOrder::kDmy, platform);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].time, At(0));
}

TEST(HistoriesDateOrder, TakesEveryUserLineUpToTheDayAfterNow) {
  // An hour before midnight UTC on 6 May, so the last day allowed is 7 May.
  const int64_t now = CivilSeconds(2004, 5, 6, 23, 0);
  struct Case {
    const char* name;
    std::vector<Line> lines;
    bool fits;
    DateOrder order;
  };
  // In the first row, 13.05.04 rules out month first, as there is no month 13, and 5/06/04 read
  // day first is 5 June, after `now`. Read year first, it falls in 2005. The last row has no date
  // to test, so it fits with month first.
  const Case cases[] = {
      {"no order fits both", {{"5/06/04", "1:00p"}, {"13.05.04", "1:00p"}}, false, DateOrder::kMdy},
      {"day first", {{"06.05.04", "13:00"}, {"13.04.04", "13:00"}}, true, DateOrder::kDmy},
      // 5/07/04 is tomorrow in UTC, and may be today where the report was written.
      {"tomorrow fits", {{"5/07/04", "1:00p"}, {"4/13/04", "1:00p"}}, true, DateOrder::kMdy},
      {"the day after tomorrow does not", {{"5/08/04", "1:00p"}}, false, DateOrder::kMdy},
      {"entries without a user line take no part", {{"", "13.13.13"}}, true, DateOrder::kMdy},
  };
  for (const Case& c : cases) {
    FileHistory first = HistoryOf(c.lines);
    FileHistory empty;
    // The history without versions comes first, to show that it neither spoils the guess nor ends
    // the search.
    const DateOrderGuess guess = HistoriesDateOrder({&empty, &first}, Settings(), now);
    EXPECT_EQ(guess.fits, c.fits) << c.name;
    // Rows that fit nothing name an order only to fill the field, so it is not compared.
    if (c.fits) {
      EXPECT_EQ(guess.order, c.order) << c.name;
    }
  }
  // DATEFORMAT decides, whatever the dates fit.
  Settings settings;
  settings.hasDateOrder = true;
  // Year first would put 5/06/04 in June 2005, past `now`, so the guess could not have chosen it;
  // the setting must win without that check.
  settings.dateOrder = DateOrder::kYmd;
  const FileHistory history = HistoryOf({{"5/06/04", "1:00p"}, {"5/07/04", "1:00p"}});
  const DateOrderGuess guess = HistoriesDateOrder({&history}, settings, now);
  EXPECT_TRUE(guess.fits);
  EXPECT_FALSE(guess.ambiguous);
  EXPECT_EQ(guess.order, DateOrder::kYmd);
}

}  // namespace
}  // namespace tessark
