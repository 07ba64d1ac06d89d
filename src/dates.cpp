/*
 * Turns report text into CivilTime values and back into printable dates. SplitDate cuts a date
 * into three fields, and ReadDate assigns them by the given order and checks them against the
 * calendar. DetectDateOrder runs ReadDate over a whole list under each candidate order to find one
 * that suits it. CivilFromSeconds goes the other way, from a count of seconds to a calendar date,
 * and SvnDate formats its result.
 */
#include "dates.h"

#include <cstdio>

namespace tessark {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return c == '/' || c == '.' || c == '-'; }

// The fields of a date: three runs between separators, blanks around the
// whole dropped.
bool SplitDate(std::string_view text, std::string_view fields[3]) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  for (int i = 0; i < 3; ++i) {
    size_t end = 0;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    // An empty field fails, and a separator must follow the first two fields but not the third:
    // "1/2" fails at i = 1, "1/2/3/4" at i = 2.
    if (end == 0 || (i < 2) != (end < text.size())) return false;
    fields[i] = text.substr(0, end);
    text.remove_prefix(end < text.size() ? end + 1 : end);
  }
  return true;
}

bool ReadNumber(std::string_view field, int* value) {
  // Four digits at most keep the value within 9999, so the sum below cannot overflow.
  if (field.empty() || field.size() > 4) return false;
  *value = 0;
  for (char c : field) {
    if (!IsDigit(c)) return false;
    *value = *value * 10 + (c - '0');
  }
  return true;
}

bool ReadYear(std::string_view field, int* year) {
  // ":" is the character after "9" and so counts as 10: ":1" gives 1900 + 100 + 1 = 2001.
  if (field.size() == 2 && field[0] > '9' && IsDigit(field[1])) {
    *year = 1900 + 10 * (field[0] - '0') + (field[1] - '0');
    return true;
  }
  if (!ReadNumber(field, year)) return false;
  // One digit is widened like two, so "5" is 2005. Four digits stand as written, and three are
  // refused below.
  if (field.size() <= 2) *year += *year >= 80 ? 1900 : 2000;
  return field.size() != 3;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month indexes the table, so callers must have checked that it is 1 to 12.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Compares the date alone and accepts equality, so a check-in made today passes at whatever hour.
bool NotLater(const CivilTime& a, const CivilTime& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day <= b.day;
}

// Trial order: when several orders fit, the earliest here is chosen, and it also wins ties.
constexpr DateOrder kOrders[] = {DateOrder::kMdy, DateOrder::kDmy, DateOrder::kYmd};

}  // namespace

bool ReadDate(std::string_view text, DateOrder order, CivilTime* time) {
  std::string_view fields[3];
  if (!SplitDate(text, fields)) return false;
  int year = 0, month = 0, day = 0;
  bool read = false;
  switch (order) {
    case DateOrder::kMdy:
      read = ReadNumber(fields[0], &month) && ReadNumber(fields[1], &day) &&
             ReadYear(fields[2], &year);
      break;
    case DateOrder::kDmy:
      read = ReadNumber(fields[0], &day) && ReadNumber(fields[1], &month) &&
             ReadYear(fields[2], &year);
      break;
    case DateOrder::kYmd:
      read = ReadYear(fields[0], &year) && ReadNumber(fields[1], &month) &&
             ReadNumber(fields[2], &day);
      break;
  }
  // The month is checked before DaysInMonth uses it. `time` is written only after every check, so
  // a failed read leaves it unchanged, and a successful one keeps its hour and minute.
  if (!read || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  time->year = year;
  time->month = month;
  time->day = day;
  return true;
}

bool ReadTime(std::string_view text, CivilTime* time) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2) return false;
  int hour = 0, minute = 0;
  std::string_view rest = text.substr(colon + 1);
  if (!ReadNumber(text.substr(0, colon), &hour) || rest.size() < 2 ||
      !ReadNumber(rest.substr(0, 2), &minute) || minute > 59) {
    return false;
  }
  rest.remove_prefix(2);
  if (rest.empty()) {
    if (hour > 23) return false;
  } else {
    // Setting bit 0x20 lowers an ASCII letter, so "P" and "p" are the same here. The "m" after it
    // is optional.
    const char suffix = rest[0] | 0x20;
    if (rest.size() > 2 || (suffix != 'a' && suffix != 'p') ||
        (rest.size() == 2 && (rest[1] | 0x20) != 'm') || hour < 1 || hour > 12) {
      return false;
    }
    // The remainder turns 12 into 0 before the afternoon is added: 12:05a is hour 0, 12:05p hour
    // 12, 3:04p hour 15.
    hour = hour % 12 + (suffix == 'p' ? 12 : 0);
  }
  time->hour = hour;
  time->minute = minute;
  return true;
}

DateOrderChoice DetectDateOrder(const std::vector<std::string>& dates, const CivilTime& today) {
  auto fits = [&](const std::string& date, DateOrder order) {
    CivilTime t;
    return ReadDate(date, order, &t) && NotLater(t, today);
  };
  DateOrderChoice choice;
  for (DateOrder order : kOrders) {
    bool all = true;
    for (const std::string& date : dates) {
      std::string_view fields[3];
      // Text that does not split into three fields has no say. With no usable date at all every
      // order fits, which gives mdy marked ambiguous.
      if (SplitDate(date, fields) && !fits(date, order)) {
        all = false;
        break;
      }
    }
    if (!all) continue;
    if (choice.found) {
      choice.ambiguous = true;
      break;
    }
    choice.found = true;
    choice.order = order;
  }
  if (choice.found) return choice;
  // The first date that fits no order by itself; else the first that the
  // order fitting most dates leaves out.
  size_t best = 0, bestCount = 0;
  for (size_t o = 0; o < 3; ++o) {
    size_t count = 0;
    for (const std::string& date : dates) count += fits(date, kOrders[o]);
    // Only a strictly higher count replaces the best, so a tie stays with the earlier order.
    if (count > bestCount) bestCount = count, best = o;
  }
  for (const std::string& date : dates) {
    std::string_view fields[3];
    if (!SplitDate(date, fields)) continue;
    bool any = false;
    for (DateOrder order : kOrders) any = any || fits(date, order);
    if (!any) {
      choice.unfit = date;
      return choice;
    }
  }
  for (const std::string& date : dates) {
    std::string_view fields[3];
    // Reached when each date fits some order but no order fits them all. For 12/31/99, 12/30/99
    // and 31/12/99, mdy fits two, so 31/12/99 is reported.
    if (SplitDate(date, fields) && !fits(date, kOrders[best])) {
      choice.unfit = date;
      break;
    }
  }
  return choice;
}

std::string DateOrderLine(DateOrder order, std::string_view sample) {
  char separator = '/';
  for (char c : sample) {
    if (IsSeparator(c)) {
      separator = c;
      break;
    }
  }
  const char* names[3] = {"month", "day", "year"};
  if (order == DateOrder::kDmy) names[0] = "day", names[1] = "month";
  if (order == DateOrder::kYmd) names[0] = "year", names[1] = "month", names[2] = "day";
  std::string line = std::string("Dates read as ") + names[0] + separator + names[1] + separator +
                     names[2] + ": " + std::string(sample);
  CivilTime t;
  // A sample that cannot be read under `order` still gives a line, just without the "is" part.
  if (ReadDate(sample, order, &t)) {
    char date[32];
    std::snprintf(date, sizeof date, " is %04d-%02d-%02d", t.year, t.month, t.day);
    line += date;
  }
  return line;
}

void CivilFromSeconds(int64_t seconds, CivilTime* time) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates toward zero, so times before 1970 need a step back: -1 becomes day -1 with
  // 86399 seconds left, 1969-12-31 23:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970 to the civil date.
  days += 719468;
  // An era is 400 years, 146097 days; the adjustment rounds negative days down.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0, which puts the leap day at the end of the year. For second 0,
  // dayOfYear is 306 and mp is 10, so the month is 1 and the day 1.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  time->day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  time->month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next calendar year: 369
  // + 1600 + 1 = 1970.
  time->year = static_cast<int>(yearOfEra + era * 400 + (time->month <= 2 ? 1 : 0));
  time->hour = static_cast<int>(rest / 3600);
  time->minute = static_cast<int>(rest / 60 % 60);
}

std::string SvnDate(int64_t seconds) {
  CivilTime t;
  CivilFromSeconds(seconds, &t);
  char text[64];
  // CivilTime has no seconds, so they come from the input; the added 60 keeps them in 0 to 59 for
  // negative times, -1 giving 59.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000000Z", t.year, t.month, t.day,
                t.hour, t.minute, static_cast<int>(((seconds % 60) + 60) % 60));
  return text;
}

}  // namespace tessark
