/*
 * Checks, formats and shifts minute-precision wall-clock dates. Parsing accepts one fixed layout
 * and real calendar days, and the formatters trust the fields they are given. Shifting by minutes
 * turns the date into a count of minutes since 1970, adds, and splits the sum back into fields, so
 * no time zone takes part. Only the conversions to and from the system clock use the machine's
 * local zone.
 */
#include "dates.h"

#include <cstdio>

#include "text.h"

namespace {

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
long long DaysFromCivil(int year, int month, int day) {
  // January and February count as the end of the previous year, which puts the leap day last in
  // the year. For 2000-03-01, era is 5 and the day within it 0, giving 5 * 146097 - 719468 =
  // 11017.
  year -= month <= 2;
  // Integer division truncates toward zero, so a negative year is shifted first to round down.
  long long era = (year >= 0 ? year : year - 399) / 400;
  long long yearOfEra = year - era * 400;
  // With March as month 0, the term gives the days before each month: 0, 31, 61, 92 and so on.
  long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(long long days, DateTime* date) {
  days += 719468;
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  long long dayOfEra = days - era * 146097;
  // The corrections take out leap days before dividing by 365. Day 1460, the leap day closing the
  // fourth year, gives 1459 / 365 = 3, where a plain division would give 4.
  long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  long long monthIndex = (5 * dayOfYear + 2) / 153;
  date->day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  // Indexes 10 and 11 are January and February, which is why the next line adds a year for them.
  date->month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  date->year = static_cast<int>(yearOfEra + era * 400 + (date->month <= 2));
}

bool ParseField(const std::string& text, size_t start, size_t length, int* value) {
  return ParseCount(text.substr(start, length), value);
}

}  // namespace

bool ParseIsoDateTime(const std::string& text, DateTime* date) {
  DateTime d;
  // The length is tested first, which keeps the indexes and the field positions below inside the
  // text.
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':')
    return false;
  if (!ParseField(text, 0, 4, &d.year) || !ParseField(text, 5, 2, &d.month) ||
      !ParseField(text, 8, 2, &d.day) || !ParseField(text, 11, 2, &d.hour) ||
      !ParseField(text, 14, 2, &d.minute))
    return false;
  // The month range must be tested before DaysInMonth, which uses the month as an array index. The
  // caller's date stays unchanged on any failure.
  if (d.year < 1980 || d.year > 2099 || d.month < 1 || d.month > 12 || d.day < 1 ||
      d.day > DaysInMonth(d.year, d.month) || d.hour > 23 || d.minute > 59)
    return false;
  *date = d;
  return true;
}

std::string FormatIsoDateTime(const DateTime& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", date.year, date.month, date.day,
                date.hour, date.minute);
  return text;
}

bool ParseDateOrder(const std::string& text, DateOrder* order) {
  if (text == "mdy")
    *order = DateOrder::kMdy;
  else if (text == "dmy")
    *order = DateOrder::kDmy;
  else if (text == "ymd")
    *order = DateOrder::kYmd;
  else
    return false;
  return true;
}

std::string FormatClientDate(const DateTime& date, DateOrder order) {
  char text[32];
  int year = date.year % 100;
  if (order == DateOrder::kDmy)
    std::snprintf(text, sizeof text, "%02d.%02d.%02d", date.day, date.month, year);
  else if (order == DateOrder::kYmd)
    std::snprintf(text, sizeof text, "%02d-%02d-%02d", year, date.month, date.day);
  else
    std::snprintf(text, sizeof text, "%d/%02d/%02d", date.month, date.day, year);
  return text;
}

std::string FormatClientTime(const DateTime& date, DateOrder order) {
  char text[32];
  if (order != DateOrder::kMdy) {
    std::snprintf(text, sizeof text, "%02d:%02d", date.hour, date.minute);
    return text;
  }
  // Hours 0 and 12 both show as 12, told apart by the suffix; 13:05 becomes "1:05p".
  int hour = date.hour % 12 == 0 ? 12 : date.hour % 12;
  std::snprintf(text, sizeof text, "%d:%02d%c", hour, date.minute, date.hour < 12 ? 'a' : 'p');
  return text;
}

DateTime AddMinutes(const DateTime& date, long long minutes) {
  long long total = (DaysFromCivil(date.year, date.month, date.day) * 24 + date.hour) * 60 +
                    date.minute + minutes;
  // Rounds down for times before 1970, so inDay stays within 0 to 1439: a total of -1 gives day -1
  // and minute 1439, which is 23:59.
  long long days = total >= 0 ? total / 1440 : (total - 1439) / 1440;
  long long inDay = total - days * 1440;
  DateTime result;
  CivilFromDays(days, &result);
  result.hour = static_cast<int>(inDay / 60);
  result.minute = static_cast<int>(inDay % 60);
  return result;
}

std::time_t ToLocalTimeT(const DateTime& date) {
  std::tm fields = {};
  fields.tm_year = date.year - 1900;
  fields.tm_mon = date.month - 1;
  fields.tm_mday = date.day;
  fields.tm_hour = date.hour;
  fields.tm_min = date.minute;
  // A negative value lets mktime decide whether daylight saving time applies on that date.
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

DateTime CurrentLocalDateTime() {
  std::time_t now = std::time(nullptr);
  // Copied at once, because localtime returns storage that later calls may overwrite.
  std::tm fields = *std::localtime(&now);
  DateTime date;
  date.year = fields.tm_year + 1900;
  date.month = fields.tm_mon + 1;
  date.day = fields.tm_mday;
  date.hour = fields.tm_hour;
  date.minute = fields.tm_min;
  return date;
}
