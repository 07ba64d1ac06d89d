/*
 * Checks how date and time fields are read, how a field order is guessed or confirmed from a list
 * of dates, and how dates are written as text. Apart from the last test, each one walks a table
 * that pairs an input with its expected result. The two tests that settle an order pass a fixed
 * current day, because a reading that lies in the future counts against an order and the results
 * must not shift with the clock.
 */
#include "base/dates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessark {
namespace {

constexpr DateOrder kMdy = DateOrder::kMdy;
constexpr DateOrder kDmy = DateOrder::kDmy;
constexpr DateOrder kYmd = DateOrder::kYmd;

// A year has two characters: 80 to 99 give 1980 to 1999, and 00 to 79 give 2000 to 2079. Its tens
// place may run past '9' into the characters that follow in ASCII: ':' counts as 10, so ":1" is
// 101 years after 1900, or 2001, and 'C' counts as 19, so "C9" is 2099. "D0" would be 2100 and is
// refused.
TEST(Dates, ReadsADateUnderEachOrder) {
  struct Case {
    const char* field;
    DateOrder order;
    int year, month, day;  ///< year 0: not a date under this order
  } cases[] = {
      {"1/02/05", kMdy, 2005, 1, 2},
      {"1/02/05", kDmy, 2005, 2, 1},
      {"1/02/05", kYmd, 0, 0, 0},  // a year has two characters
      {"24.02.10", kDmy, 2010, 2, 24},
      {"24.02.10", kMdy, 0, 0, 0},
      {"06-04-24", kYmd, 2006, 4, 24},
      {"06-04-24", kDmy, 2024, 4, 6},
      {"06-04-24", kMdy, 2024, 6, 4},
      {"12/31/04", kMdy, 2004, 12, 31},
      // Two-digit years, and years after 1999 written past '9'.
      {"1/01/80", kMdy, 1980, 1, 1},
      {"12/31/99", kMdy, 1999, 12, 31},
      {"1/01/00", kMdy, 2000, 1, 1},
      {"1/01/79", kMdy, 2079, 1, 1},
      {"6/20/:1", kMdy, 2001, 6, 20},
      {"1/02/;2", kMdy, 2012, 1, 2},
      {"20.06.:1", kDmy, 2001, 6, 20},
      {":1-06-20", kYmd, 2001, 6, 20},
      {"1/01/C9", kMdy, 2099, 1, 1},
      {"1/01/D0", kMdy, 0, 0, 0},
      {"1/01/:x", kMdy, 0, 0, 0},
      {":1/06/20", kMdy, 0, 0, 0},  // only the year may be written so
      // Real calendar days only.
      {"2/29/00", kMdy, 2000, 2, 29},
      {"2/29/04", kMdy, 2004, 2, 29},
      {"2/29/05", kMdy, 0, 0, 0},
      {"2/29/99", kMdy, 0, 0, 0},
      {"4/31/05", kMdy, 0, 0, 0},
      {"0/12/05", kMdy, 0, 0, 0},
      {"13/12/05", kMdy, 0, 0, 0},
      {"12/0/05", kMdy, 0, 0, 0},
      // Not three numbers with one separator.
      {"1/02-05", kMdy, 0, 0, 0},
      {"1/02/05/", kMdy, 0, 0, 0},
      {"1//05", kMdy, 0, 0, 0},
      {"123/1/05", kMdy, 0, 0, 0},
      {"1/02/005", kMdy, 0, 0, 0},
      {"1 02 05", kMdy, 0, 0, 0},
      {"", kMdy, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Odd start values show what a call wrote: a refused field must leave the year at 1, and an
    // accepted one must leave the hour at 4.
    CivilTime t{1, 2, 3, 4, 5};
    EXPECT_EQ(ReadDate(c.field, c.order, &t), c.year != 0);
    if (c.year == 0) {
      EXPECT_EQ(t.year, 1);
      continue;
    }
    EXPECT_EQ(t.year, c.year);
    EXPECT_EQ(t.month, c.month);
    EXPECT_EQ(t.day, c.day);
    EXPECT_EQ(t.hour, 4);  // the time is left alone
  }
}

// A trailing a or p means a 12-hour time, so the hour must be 1 to 12: "12:05a" is 0:05 and
// "12:05p" is 12:05, while "13:00p" and "0:30a" are refused. Without a letter the hour runs from 0
// to 23.
TEST(Dates, ReadsATime) {
  struct Case {
    const char* field;
    int hour, minute;  ///< hour -1: not a time
  } cases[] = {
      {"3:04p", 15, 4},  {"3:04a", 3, 4},   {"12:05a", 0, 5}, {"12:05p", 12, 5}, {"11:59p", 23, 59},
      {"1:00a", 1, 0},   {"14:50", 14, 50}, {"0:00", 0, 0},   {"23:59", 23, 59}, {"13:00p", -1, 0},
      {"0:30a", -1, 0},  {"24:00", -1, 0},  {"3:4p", -1, 0},  {"3:60", -1, 0},   {"3:04x", -1, 0},
      {"3:04pm", -1, 0}, {"3:04 p", -1, 0}, {":04", -1, 0},   {"3", -1, 0},      {"", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    CivilTime t{2005, 1, 2, 7, 8};
    EXPECT_EQ(ReadTime(c.field, &t), c.hour >= 0);
    // A refused field must leave both hour and minute as they were, 7 and 8, so that "3:60" does
    // not store its hour before its minute fails.
    EXPECT_EQ(t.hour, c.hour >= 0 ? c.hour : 7);
    EXPECT_EQ(t.minute, c.hour >= 0 ? c.minute : 8);
    EXPECT_EQ(t.day, 2);
  }
}

// An order drops out when a date is no calendar day under it or lies after today. "06-04-24" would
// fall in 2024 with the month or the day first, so year first remains. Fields without the shape of
// a date, such as "1/02/05 x", are passed over, while "13/13/05" has the shape and makes the guess
// fail.
TEST(Dates, GuessesTheOrderFromEveryReadableDate) {
  const CivilTime today{2010, 3, 4, 12, 0};
  struct Case {
    const char* name;
    std::vector<std::string_view> dates;
    bool fits;
    DateOrder order;
    bool ambiguous;
    // The unfit date is the one at which no order is left: 12/31/04 leaves month first, 1/02/05
    // agrees, and 31/12/04 ends it. The sample is the first field with the shape of a date, or
    // empty.
    std::string unfit, sample;
  } cases[] = {
      {"a day past 12 decides", {"1/02/05", "12/31/04"}, true, kMdy, false, "", "1/02/05"},
      {"day first", {"1.02.05", "24.02.10"}, true, kDmy, false, "", "1.02.05"},
      {"the others lie ahead", {"06-04-24"}, true, kYmd, false, "", "06-04-24"},
      {"today counts, tomorrow does not", {"3/04/10"}, true, kMdy, false, "", "3/04/10"},
      {"several fit: the first, marked", {"1/02/05", "3/04/06"}, true, kMdy, true, "", "1/02/05"},
      {"the year first fits too", {"10-11-09"}, true, kMdy, true, "", "10-11-09"},
      {"no date at all", {}, true, kMdy, true, "", ""},
      {"unreadable dates take no part",
       {"", "junk", "1/02/05 x", "24.02.10"},
       true,
       kDmy,
       false,
       "",
       "24.02.10"},
      {"a date no order reads",
       {"1/02/05", "13/13/05", "12/31/04"},
       false,
       kMdy,
       false,
       "13/13/05",
       "1/02/05"},
      {"each fits an order, not the same one",
       {"12/31/04", "1/02/05", "31/12/04"},
       false,
       kMdy,
       false,
       "31/12/04",
       "12/31/04"},
      {"in the future under every order", {"1/02/30"}, false, kMdy, false, "1/02/30", "1/02/30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DateOrderGuess guess = GuessDateOrder(c.dates, today);
    EXPECT_EQ(guess.fits, c.fits);
    // When no order fits, the order and the mark are not compared; the table's values for them are
    // fillers.
    if (c.fits) {
      EXPECT_EQ(guess.order, c.order);
      EXPECT_EQ(guess.ambiguous, c.ambiguous);
    }
    EXPECT_EQ(guess.unfit, c.unfit);
    EXPECT_EQ(guess.sample, c.sample);
  }
}

// An order given by DATEFORMAT: refused when another order reads every date
// it misreads (the dates it does read would be wrong), or when it leaves
// more than a few unread; a damaged date or two, where no order reads all,
// is left to the per-version line.
TEST(Dates, FitsAGivenOrderOrNamesTheOneThatFits) {
  const CivilTime today{2010, 3, 4, 12, 0};
  // The four-digit year keeps these from being read under the order given. Three such dates are
  // let through, and a fourth makes the order refused.
  const std::vector<std::string_view> unshaped = {"2005-01-02", "2005-01-03", "2005-01-04",
                                                  "2005-01-05"};
  struct Case {
    const char* name;
    DateOrder order;
    std::vector<std::string_view> dates;
    bool fits;
    std::string unfit;
    int unreadable;
    // Orders that read the whole list, filled in just for a refusal. Day first reads 13.05.04 but
    // not the 5/13/04 beside it, so it is not named and month first stands with one date unread.
    std::vector<DateOrder> fitting;
  } cases[] = {
      {"month first, read so", kMdy, {"1/03/05", "1/13/05"}, true, "", 0, {}},
      {"month first, read day first",
       kDmy,
       {"1/03/05", "1/13/05", "2/20/05"},
       false,
       "1/13/05",
       2,
       {kMdy}},
      {"month first, read year first", kYmd, {"1/03/05", "1/13/05"}, false, "1/03/05", 2, {kMdy}},
      {"day first, read month first", kMdy, {"03.01.05", "13.01.05"}, false, "13.01.05", 1, {kDmy}},
      {"no day past 12: both read", kDmy, {"1/03/05", "2/04/05"}, true, "", 0, {}},
      {"two orders fit in its place",
       kYmd,
       {"1.02.05", "3.04.06"},
       false,
       "1.02.05",
       2,
       {kMdy, kDmy}},
      {"a date later than tomorrow", kYmd, {"10-05-01", "12-31-04"}, false, "10-05-01", 2, {kMdy}},
      {"dates of two orders: the one given decides",
       kMdy,
       {"5/13/04", "13.05.04"},
       true,
       "",
       1,
       {}},
      {"a few dates of no shape",
       kDmy,
       {"03.01.05", unshaped[0], unshaped[1], unshaped[2]},
       true,
       "",
       3,
       {}},
      {"more than a few dates of no shape", kDmy, unshaped, false, "2005-01-02", 4, {}},
      {"more than a few misread, no order reads all",
       kMdy,
       {"13.01.05", "14.01.05", "15.01.05", "16.01.05", "1/17/05"},
       false,
       "13.01.05",
       4,
       {}},
      {"no date at all", kYmd, {}, true, "", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DateOrderFit fit = FitDateOrder(c.dates, c.order, today);
    EXPECT_EQ(fit.fits, c.fits);
    EXPECT_EQ(fit.unfit, c.unfit);
    EXPECT_EQ(fit.unreadable, c.unreadable);
    EXPECT_EQ(fit.fitting, c.fitting);
  }
}

// The separator comes from a sample that can be read: day first shows dots for 24.02.10 and
// slashes for 24/02/10. A sample such as "junk" is left out of the line.
TEST(Dates, NamesTheOrderWithTheSeparatorSeen) {
  struct Case {
    DateOrder order;
    const char* sample;
    bool ambiguous;
    std::string line;
  } cases[] = {
      {kDmy, "24.02.10", false, "Dates read as day.month.year: 24.02.10 is 2010-02-24"},
      {kMdy, "1/02/05", false, "Dates read as month/day/year: 1/02/05 is 2005-01-02"},
      {kYmd, "06-04-24", false, "Dates read as year-month-day: 06-04-24 is 2006-04-24"},
      {kDmy, "24/02/10", false, "Dates read as day/month/year: 24/02/10 is 2010-02-24"},
      {kMdy, "6/20/:1", false, "Dates read as month/day/year: 6/20/:1 is 2001-06-20"},
      {kMdy, "1/02/05", true,
       "Dates read as month/day/year: 1/02/05 is 2005-01-02 (the dates fit another order as "
       "well; DATEFORMAT sets the order)"},
      // Without a date to show, the separator the order is usually written with.
      {kYmd, "", false, "Dates read as year-month-day"},
      {kDmy, "junk", false, "Dates read as day.month.year"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateOrderLine(c.order, c.sample, c.ambiguous), c.line);
  }
}

// 4102444799 lies beyond 2147483647, the largest signed 32-bit value, so the seconds need a wider
// type. 951782400 falls on the leap day of 2000, a century year that has one because 400 divides
// it.
TEST(SvnDate, WritesSubversionsForm) {
  EXPECT_EQ(SvnDate(0), "1970-01-01T00:00:00.000000Z");
  EXPECT_EQ(SvnDate(1083858060), "2004-05-06T15:41:00.000000Z");
  EXPECT_EQ(SvnDate(951782400), "2000-02-29T00:00:00.000000Z");
  EXPECT_EQ(SvnDate(4102444799), "2099-12-31T23:59:59.000000Z");
}

}  // namespace
}  // namespace tessark
