// The rule that turns local wall-clock times into UTC around daylight-saving
// changes, against scripted zones; the real zones are tested with each
// platform layer.
#include "platform/local_time.h"

#include <gtest/gtest.h>

namespace tessark {
namespace {

TEST(LocalTime, CalendarTimesAndTheirSeconds) {
  EXPECT_EQ(CivilSeconds(1970, 1, 1, 0, 0), 0);
  EXPECT_EQ(CivilSeconds(2004, 3, 28, 1, 0), 1080435600);
  EXPECT_EQ(CivilSeconds(2000, 2, 29, 23, 59, 30), 951868770);
  EXPECT_EQ(CivilSeconds(2100, 3, 1, 0, 0) - CivilSeconds(2100, 2, 28, 0, 0), 86400);

  struct Case {
    int year, month, day, hour, minute;
    bool valid;
  } cases[] = {
      {2004, 2, 29, 0, 0, true},    {2000, 2, 29, 23, 59, true},   {1970, 1, 1, 0, 0, true},
      {9999, 12, 31, 23, 59, true}, {2005, 2, 29, 0, 0, false},    {2100, 2, 29, 0, 0, false},
      {2004, 4, 31, 0, 0, false},   {2004, 13, 1, 0, 0, false},    {2004, 0, 1, 0, 0, false},
      {2004, 1, 0, 0, 0, false},    {2004, 1, 1, 24, 0, false},    {2004, 1, 1, 0, 60, false},
      {2004, 1, 1, -1, 0, false},   {1969, 12, 31, 23, 59, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCalendarTime(c.year, c.month, c.day, c.hour, c.minute), c.valid)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
  }
}

// A zone whose offset changes once, at `change` (UTC).
struct OneChange {
  int64_t change;
  int64_t before;
  int64_t after;
  bool operator()(int64_t utc, int64_t* wall) const {
    *wall = utc + (utc < change ? before : after);
    return true;
  }
};

TEST(LocalTime, RepeatedHoursTakeTheFirstAndSkippedOnesTheClockBeforeTheChange) {
  const int64_t hour = 3600;
  // Central Europe in 2004: on at 01:00 UTC on 28 March, off at 01:00 UTC on 31 October.
  const OneChange spring{CivilSeconds(2004, 3, 28, 1, 0), hour, 2 * hour};
  const OneChange autumn{CivilSeconds(2004, 10, 31, 1, 0), 2 * hour, hour};
  // A southern zone moving from +10:00 to +11:00, and one moving by half an hour.
  const OneChange south{CivilSeconds(2004, 10, 30, 16, 0), 10 * hour, 11 * hour};
  const OneChange half{CivilSeconds(2004, 10, 30, 15, 30), 10 * hour + hour / 2, 11 * hour};
  struct Case {
    const char* name;
    OneChange zone;
    int64_t wall;
    int64_t utc;
  } cases[] = {
      {"before spring", spring, CivilSeconds(2004, 3, 28, 1, 59), CivilSeconds(2004, 3, 28, 0, 59)},
      {"skipped 02:00", spring, CivilSeconds(2004, 3, 28, 2, 0), CivilSeconds(2004, 3, 28, 1, 0)},
      {"skipped 02:30", spring, CivilSeconds(2004, 3, 28, 2, 30), CivilSeconds(2004, 3, 28, 1, 30)},
      {"after spring", spring, CivilSeconds(2004, 3, 28, 3, 0), CivilSeconds(2004, 3, 28, 1, 0)},
      {"before autumn", autumn, CivilSeconds(2004, 10, 31, 1, 59),
       CivilSeconds(2004, 10, 30, 23, 59)},
      {"repeated 02:00", autumn, CivilSeconds(2004, 10, 31, 2, 0),
       CivilSeconds(2004, 10, 31, 0, 0)},
      {"repeated 02:59", autumn, CivilSeconds(2004, 10, 31, 2, 59),
       CivilSeconds(2004, 10, 31, 0, 59)},
      {"after autumn", autumn, CivilSeconds(2004, 10, 31, 3, 0), CivilSeconds(2004, 10, 31, 2, 0)},
      {"southern skip", south, CivilSeconds(2004, 10, 31, 2, 30),
       CivilSeconds(2004, 10, 30, 16, 30)},
      {"half-hour skip", half, CivilSeconds(2004, 10, 31, 2, 15),
       CivilSeconds(2004, 10, 30, 15, 45)},
      {"half-hour after", half, CivilSeconds(2004, 10, 31, 2, 30),
       CivilSeconds(2004, 10, 30, 15, 30)},
  };
  for (const Case& c : cases) {
    int64_t utc = 0;
    ASSERT_TRUE(ResolveLocalTime(c.wall, nullptr, c.zone, &utc)) << c.name;
    EXPECT_EQ(utc, c.utc) << c.name;
  }
}

TEST(LocalTime, TheSystemsGuessCountsOnlyWhenItShowsTheTime) {
  const OneChange autumn{CivilSeconds(2004, 10, 31, 1, 0), 7200, 3600};
  const int64_t wall = CivilSeconds(2004, 10, 31, 2, 30);
  int64_t utc = 0;
  // The second occurrence as the guess: the first still wins.
  const int64_t second = CivilSeconds(2004, 10, 31, 1, 30);
  ASSERT_TRUE(ResolveLocalTime(wall, &second, autumn, &utc));
  EXPECT_EQ(utc, CivilSeconds(2004, 10, 31, 0, 30));
  // A guess that shows another time is ignored.
  const int64_t wrong = CivilSeconds(2004, 10, 30, 0, 30);
  ASSERT_TRUE(ResolveLocalTime(wall, &wrong, autumn, &utc));
  EXPECT_EQ(utc, CivilSeconds(2004, 10, 31, 0, 30));

  auto broken = [](int64_t, int64_t*) { return false; };
  EXPECT_FALSE(ResolveLocalTime(wall, nullptr, broken, &utc));
}

}  // namespace
}  // namespace tessark
