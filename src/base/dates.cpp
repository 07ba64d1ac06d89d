/*
 * Reads the date and time fields of a report into CivilTime, decides which field order a set of
 * dates uses, and formats dates for messages and for Subversion. ReadDate splits a field, picks
 * the parts by the order's positions and checks the calendar. GuessDateOrder and FitDateOrder run
 * it on the readable dates under all three orders and strike out an order at its first failure.
 * The functions share only constant tables, so they can be called in any order.
 */
#include "base/dates.h"

#include "base/report_text.h"

#include <cstdio>

namespace tessark {

namespace {

// Indexed by the value of DateOrder, so the sequence must match the enum. The names stay in lower
// case because ReadDateOrderName lowers only its input.
constexpr const char* kDateOrderNames[] = {"mdy", "dmy", "ymd"};

}  // namespace

const char* DateOrderName(DateOrder order) {
  return kDateOrderNames[static_cast<int>(order)];
}

bool ReadDateOrderName(std::string_view name, DateOrder* order) {
  for (int i = 0; i < 3; ++i) {
    const std::string_view candidate = kDateOrderNames[i];
    bool same = name.size() == candidate.size();
    for (size_t c = 0; same && c < name.size(); ++c) same = LowerAscii(name[c]) == candidate[c];
    if (same) {
      *order = static_cast<DateOrder>(i);
      return true;
    }
  }
  return false;
}

namespace {

// A date field split into its three parts, in the order written.
struct DateParts {
  // Views into the field passed to SplitDate, valid only as long as its text.
  std::string_view part[3];
  char separator = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool SplitDate(std::string_view field, DateParts* parts) {
  // The first separator found is the only one that splits. Another kind stays inside a part, where
  // the digit checks of ReadSmall and ReadYear refuse it.
  size_t first = field.find_first_of("/.-");
  if (first == std::string_view::npos) return false;
  const char separator = field[first];
  size_t second = field.find(separator, first + 1);
  if (second == std::string_view::npos || field.find(separator, second + 1) != field.npos) {
    return false;
  }
  parts->separator = separator;
  parts->part[0] = field.substr(0, first);
  parts->part[1] = field.substr(first + 1, second - first - 1);
  parts->part[2] = field.substr(second + 1);
  return true;
}

// A day or month: one or two digits.
bool ReadSmall(std::string_view part, int* value) {
  // Two digits at most keep the value within 0 to 99; the callers check the real range. A refused
  // part may leave `value` partly written.
  if (part.empty() || part.size() > 2) return false;
  *value = 0;
  for (char c : part) {
    if (!IsDigit(c)) return false;
    *value = *value * 10 + (c - '0');
  }
  return true;
}

// A year: two characters, the first a digit or past '9' up to 'C'.
bool ReadYear(std::string_view part, int* year) {
  if (part.size() != 2 || !IsDigit(part[1]) || part[0] < '0' || part[0] > 'C') return false;
  // Characters past '9' simply continue the count: '<' gives 12, so "<5" is 1900 + 120 + 5 = 2025.
  const int tens = part[0] - '0';
  const int units = part[1] - '0';
  if (tens > 9) {
    *year = 1900 + 10 * tens + units;
  } else {
    *year = 10 * tens + units >= 80 ? 1900 + 10 * tens + units : 2000 + 10 * tens + units;
  }
  return true;
}

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Where the year, month and day stand in a date of `order`.
struct Positions {
  int year, month, day;
};

// The results index DateParts::part: for kDmy the day is part 0, the month part 1 and the year
// part 2.
Positions PositionsOf(DateOrder order) {
  switch (order) {
    case DateOrder::kMdy:
      return {2, 0, 1};
    case DateOrder::kDmy:
      return {2, 1, 0};
    case DateOrder::kYmd:
      break;
  }
  return {0, 1, 2};
}

// Equal days count as not later, so an entry made today passes; hour and minute take no part.
bool NotLater(const CivilTime& a, const CivilTime& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day <= b.day;
}

// In the sequence of the enum and of kDateOrderNames; it also sets which order wins when several
// fit.
constexpr DateOrder kOrders[] = {DateOrder::kMdy, DateOrder::kDmy, DateOrder::kYmd};

}  // namespace

bool ReadDate(std::string_view field, DateOrder order, CivilTime* out) {
  DateParts parts;
  if (!SplitDate(field, &parts)) return false;
  const Positions at = PositionsOf(order);
  int year, month, day;
  if (!ReadYear(parts.part[at.year], &year) || !ReadSmall(parts.part[at.month], &month) ||
      !ReadSmall(parts.part[at.day], &day)) {
    return false;
  }
  // The month must be checked before DaysInMonth, which uses it as an array index.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  // Written only after every check has passed. Hour and minute are left alone, so ReadTime can
  // fill the same CivilTime.
  out->year = year;
  out->month = month;
  out->day = day;
  return true;
}

bool ReadTime(std::string_view field, CivilTime* out) {
  const size_t colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  int hour, minute;
  const std::string_view minutes = field.substr(colon + 1, 2);
  if (!ReadSmall(field.substr(0, colon), &hour) || minutes.size() != 2 ||
      !ReadSmall(minutes, &minute) || minute > 59) {
    return false;
  }
  // Cannot run past the end, since two minute characters are known to follow the colon.
  const std::string_view suffix = field.substr(colon + 3);
  if (suffix.empty()) {
    if (hour > 23) return false;
  } else if (suffix == "a" || suffix == "p") {
    if (hour < 1 || hour > 12) return false;
    // The remainder turns 12 into 0 before the afternoon is added: 12a gives 0, 12p gives 12, 3p
    // gives 15.
    hour = hour % 12 + (suffix == "p" ? 12 : 0);
  } else {
    return false;
  }
  out->hour = hour;
  out->minute = minute;
  return true;
}

// Checks shape only: "31/31/05" passes although no order reads it, and so can rule out all orders
// in GuessDateOrder. The middle part is never the year.
bool IsReadableDate(std::string_view field) {
  DateParts parts;
  if (!SplitDate(field, &parts)) return false;
  // Three numbers, the year at either end.
  int value;
  return ReadSmall(parts.part[1], &value) &&
         ((ReadYear(parts.part[0], &value) && ReadSmall(parts.part[2], &value)) ||
          (ReadSmall(parts.part[0], &value) && ReadYear(parts.part[2], &value)));
}

DateOrderGuess GuessDateOrder(const std::vector<std::string_view>& dates, const CivilTime& today) {
  DateOrderGuess guess;
  bool possible[] = {true, true, true};  // by kOrders
  for (std::string_view date : dates) {
    if (!IsReadableDate(date)) continue;
    if (guess.sample.empty()) guess.sample = date;
    bool left = false;
    for (int i = 0; i < 3; ++i) {
      CivilTime read{};
      // An order once struck out stays out. With today in 2010, "13/02/99" leaves only dmy: 13 is
      // no month and 99 is no day.
      possible[i] = possible[i] && ReadDate(date, kOrders[i], &read) && NotLater(read, today);
      left = left || possible[i];
    }
    if (!left) {
      guess.unfit = date;
      return guess;
    }
  }
  guess.fits = true;
  int count = 0;
  // Runs backwards so that the first fitting order is the last one stored. With no readable dates
  // all three remain, giving mdy marked ambiguous.
  for (int i = 2; i >= 0; --i) {
    if (!possible[i]) continue;
    guess.order = kOrders[i];
    ++count;
  }
  guess.ambiguous = count > 1;
  return guess;
}

DateOrderFit FitDateOrder(const std::vector<std::string_view>& dates, DateOrder order,
                          const CivilTime& today) {
  DateOrderFit fit;
  bool possible[] = {true, true, true};  // by kOrders: reads every readable date
  std::string firstUnread, firstMisread;
  for (std::string_view date : dates) {
    CivilTime read{};
    // Fields without the shape of a date fail here too, so they count as unreadable although they
    // have no say in the other orders.
    const bool fitsOrder = ReadDate(date, order, &read) && NotLater(read, today);
    if (!fitsOrder) {
      ++fit.unreadable;
      if (firstUnread.empty()) firstUnread = date;
    }
    if (!IsReadableDate(date)) continue;
    if (!fitsOrder && firstMisread.empty()) firstMisread = date;
    for (int i = 0; i < 3; ++i) {
      possible[i] = possible[i] && ReadDate(date, kOrders[i], &read) && NotLater(read, today);
    }
  }
  // A readable date that misreads has already struck out the given order, so only other orders can
  // be listed here.
  if (!firstMisread.empty()) {
    for (int i = 0; i < 3; ++i) {
      if (possible[i]) fit.fitting.push_back(kOrders[i]);
    }
  }
  // A single misread date is enough when another order explains them all; otherwise refusal takes
  // more than kFewUnreadDates failures.
  if (!fit.fitting.empty()) {
    fit.fits = false;
    fit.unfit = firstMisread;
  } else if (fit.unreadable > kFewUnreadDates) {
    fit.fits = false;
    fit.unfit = firstUnread;
  }
  return fit;
}

std::string DateOrderLine(DateOrder order, std::string_view sample, bool ambiguous) {
  static const char* const kNames[] = {"year", "month", "day"};
  DateParts parts;
  CivilTime read{};
  // `parts` and `read` are used below only when both calls succeed; a sample that does not read
  // under `order` gives the default separator and no date.
  const bool shown = SplitDate(sample, &parts) && ReadDate(sample, order, &read);
  char separator = order == DateOrder::kMdy ? '/' : order == DateOrder::kDmy ? '.' : '-';
  if (shown) separator = parts.separator;
  const Positions at = PositionsOf(order);
  const char* name[3];
  name[at.year] = kNames[0];
  name[at.month] = kNames[1];
  name[at.day] = kNames[2];
  std::string line =
      std::string("Dates read as ") + name[0] + separator + name[1] + separator + name[2];
  if (shown) {
    char iso[16];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", read.year, read.month, read.day);
    line += ": " + std::string(sample) + " is " + iso;
  }
  if (ambiguous) line += " (the dates fit another order as well; DATEFORMAT sets the order)";
  return line;
}

void CivilFromSeconds(int64_t seconds, CivilTime* time) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  // Division truncates towards zero, so times before 1970 need a step back: -1 second becomes day
  // -1 with 86399 seconds left, 23:59 on 1969-12-31.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970 to the civil date.
  days += 719468;
  // Days now count from 1 March of year 0, in eras of 400 years or 146097 days. Starting years in
  // March puts the leap day last. The subtraction makes the division round down for negative days.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months counted from March as 0, so 10 and 11 are January and February.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  time->day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  time->month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next calendar year, so the month must be set first. Day 0
  // of 1970 gives year 369 of era 4, month 1, hence 1600 + 369 + 1 = 1970.
  time->year = static_cast<int>(yearOfEra + era * 400 + (time->month <= 2 ? 1 : 0));
  time->hour = static_cast<int>(rest / 3600);
  time->minute = static_cast<int>(rest / 60 % 60);
}

std::string SvnDate(int64_t seconds) {
  CivilTime t;
  CivilFromSeconds(seconds, &t);
  char text[64];
  // CivilTime has no seconds, so they are taken from the input again; adding 60 keeps them
  // positive before 1970, where -1 gives 59.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000000Z", t.year, t.month, t.day,
                t.hour, t.minute, static_cast<int>(((seconds % 60) + 60) % 60));
  return text;
}

}  // namespace tessark
