#include "dates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tessark {
namespace {

std::string Read(const char* date, DateOrder order) {
  CivilTime t;
  if (!ReadDate(date, order, &t)) return "no";
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

TEST(ReadDate, ReadsEachOrderAndItsYears) {
  struct Case {
    const char* date;
    DateOrder order;
    const char* expected;
  } cases[] = {
      {"1/02/05", DateOrder::kMdy, "2005-01-02"},
      {"12/31/04", DateOrder::kMdy, "2004-12-31"},
      {" 6/20/99", DateOrder::kMdy, "1999-06-20"},
      {"6/20/80", DateOrder::kMdy, "1980-06-20"},
      {"6/20/79", DateOrder::kMdy, "2079-06-20"},
      {"6/20/:1", DateOrder::kMdy, "2001-06-20"},
      {"1/05/;2", DateOrder::kMdy, "2012-01-05"},
      {"24.02.10", DateOrder::kDmy, "2010-02-24"},
      {"24-04-06", DateOrder::kYmd, "2024-04-06"},
      {"06-04-24", DateOrder::kYmd, "2006-04-24"},
      {"2006-04-24", DateOrder::kYmd, "2006-04-24"},
      {"29.02.04", DateOrder::kDmy, "2004-02-29"},
      {"29.02.05", DateOrder::kDmy, "no"},   // not a leap year
      {"2/29/00", DateOrder::kMdy, "2000-02-29"},
      {"13/01/05", DateOrder::kMdy, "no"},   // no 13th month
      {"24.02.10", DateOrder::kMdy, "no"},
      {"1/02", DateOrder::kMdy, "no"},       // two numbers
      {"1/02/05/07", DateOrder::kMdy, "no"},
      {"1//05", DateOrder::kMdy, "no"},
      {"a/02/05", DateOrder::kMdy, "no"},
      {"1/02/005", DateOrder::kMdy, "no"},
      {"", DateOrder::kMdy, "no"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.date, c.order), c.expected) << c.date;
}

TEST(ReadTime, ReadsTwelveAndTwentyFourHourClocks) {
  struct Case {
    const char* time;
    int hour, minute;  ///< -1: not a time
  } cases[] = {
      {"3:04p", 15, 4}, {" 3:04p", 15, 4}, {"12:05a", 0, 5}, {"12:05p", 12, 5},
      {"11:59p", 23, 59}, {"11:40a", 11, 40}, {"14:50", 14, 50}, {"0:00", 0, 0},
      {"3:04PM", 15, 4}, {"13:04p", -1, 0}, {"0:04a", -1, 0}, {"24:00", -1, 0},
      {"3:60", -1, 0}, {"3:4p", -1, 0}, {"304p", -1, 0}, {"3:04x", -1, 0}, {"", -1, 0},
  };
  for (const Case& c : cases) {
    CivilTime t;
    bool read = ReadTime(c.time, &t);
    EXPECT_EQ(read, c.hour >= 0) << c.time;
    if (read && c.hour >= 0) {
      EXPECT_EQ(t.hour, c.hour) << c.time;
      EXPECT_EQ(t.minute, c.minute) << c.time;
    }
  }
}

TEST(DetectDateOrder, TakesTheOrderEveryDateFits) {
  const CivilTime today{2026, 12, 22};
  struct Case {
    std::vector<std::string> dates;
    bool found;
    DateOrder order;
    bool ambiguous;
    const char* unfit;
  } cases[] = {
      {{"1/02/05", "12/31/04"}, true, DateOrder::kMdy, false, ""},
      {{"24.02.10", "31.01.11"}, true, DateOrder::kDmy, false, ""},  // ymd: 2031
      {{"24-04-16", "25-12-31"}, true, DateOrder::kYmd, false, ""},  // dmy: 2031
      // 1/02/05 fits all three; the first wins, and says so.
      {{"1/02/05"}, true, DateOrder::kMdy, true, ""},
      // In the future under mdy (2030) and dmy: only ymd is left.
      {{"5/06/30"}, true, DateOrder::kYmd, false, ""},
      // Unreadable dates take no part.
      {{"24.02.10", "garbled", "31.01.11"}, true, DateOrder::kDmy, false, ""},
      {{}, true, DateOrder::kMdy, true, ""},
      {{"1/02/05", "13/13/13"}, false, DateOrder::kMdy, false, "13/13/13"},
      // Each fits some order, but no order fits both.
      {{"12/31/04", "24.02.10"}, false, DateOrder::kMdy, false, "24.02.10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dates.empty() ? "none" : c.dates.back());
    DateOrderChoice choice = DetectDateOrder(c.dates, today);
    EXPECT_EQ(choice.found, c.found);
    if (c.found) {
      EXPECT_EQ(choice.order, c.order);
      EXPECT_EQ(choice.ambiguous, c.ambiguous);
    } else {
      EXPECT_EQ(choice.unfit, c.unfit);
    }
  }
}

TEST(DateOrderLine, NamesTheOrderWithItsSeparator) {
  EXPECT_EQ(DateOrderLine(DateOrder::kDmy, "24.02.10"),
            "Dates read as day.month.year: 24.02.10 is 2010-02-24");
  EXPECT_EQ(DateOrderLine(DateOrder::kMdy, "1/02/05"),
            "Dates read as month/day/year: 1/02/05 is 2005-01-02");
  EXPECT_EQ(DateOrderLine(DateOrder::kYmd, "24-04-06"),
            "Dates read as year-month-day: 24-04-06 is 2024-04-06");
}

TEST(SvnDate, WritesSubversionsForm) {
  EXPECT_EQ(SvnDate(0), "1970-01-01T00:00:00.000000Z");
  EXPECT_EQ(SvnDate(1083858060), "2004-05-06T15:41:00.000000Z");
  EXPECT_EQ(SvnDate(951782400), "2000-02-29T00:00:00.000000Z");
  EXPECT_EQ(SvnDate(4102444799), "2099-12-31T23:59:59.000000Z");
}

}  // namespace
}  // namespace tessark
