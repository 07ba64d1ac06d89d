// Local wall-clock time to UTC, with one rule for the hours that a
// daylight-saving change repeats or skips. The platform layers supply the
// time zone (the C library's, the system's); the rule is the same for both.
#pragma once

#include <cstdint>

namespace tessark {

/// A real calendar date of the years 1970 to 9999 and a time 00:00 to 23:59.
inline bool IsCalendarTime(int year, int month, int day, int hour, int minute) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || year > 9999 || month < 1 || month > 12 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || day < 1)
    return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

/// Seconds since 1970-01-01 00:00 of the date and time read as UTC.
inline int64_t CivilSeconds(int year, int month, int day, int hour, int minute, int second = 0) {
  // Days from the civil date, counting years from March so that leap days come last.
  int64_t y = year - (month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yearOfEra = y - era * 400;
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  int64_t days = era * 146097 + dayOfEra - 719468;
  return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

/// The UTC instant at which the local clock showed `wall` (CivilSeconds of
/// the local time). `wallAt(utc, &wall)` gives the local clock at an instant.
/// Of two instants that show it (the hour a change repeats) the first is
/// taken; when none does (the hour a change skips), the clock is read with
/// the offset it had before the change. `systemGuess`, when given, is the
/// system's own conversion, taken when it shows `wall`.
template <typename WallAt>
bool ResolveLocalTime(int64_t wall, const int64_t* systemGuess, WallAt wallAt, int64_t* utc) {
  // A day to either side lies beyond any offset and before or after the change.
  constexpr int64_t kDay = 86400;
  int64_t before = 0;
  int64_t after = 0;
  if (!wallAt(wall - kDay, &before) || !wallAt(wall + kDay, &after)) return false;
  before -= wall - kDay;
  after -= wall + kDay;
  const int64_t candidates[] = {wall - before, wall - after,
                                systemGuess != nullptr ? *systemGuess : wall - before};
  bool found = false;
  int64_t first = 0;
  for (int64_t candidate : candidates) {
    int64_t shown = 0;
    if (wallAt(candidate, &shown) && shown == wall && (!found || candidate < first)) {
      first = candidate;
      found = true;
    }
  }
  *utc = found ? first : wall - before;
  return true;
}

}  // namespace tessark
