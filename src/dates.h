// Dates and times as the client's history reports write them, in the
// order of the Windows locale that wrote them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessark {

/// The order of the three fields of a report's date.
enum class DateOrder { kMdy, kDmy, kYmd };

/// A wall-clock date and time.
struct CivilTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

/// Reads a date field such as "1/02/05", "24.02.10" or "06-04-24" under
/// `order` into year, month and day: three numbers separated by "/", "."
/// or "-"; two-digit years 80-99 are 19xx and 00-79 20xx; a year whose
/// first character lies past "9" ("6/20/:1") is 1900 + 10 x (that - "0") +
/// its second digit. False unless it is a real calendar date.
bool ReadDate(std::string_view text, DateOrder order, CivilTime* time);

/// Reads a time field, "3:04p", "12:05a" (00:05), "12:05p" (12:05) or
/// "14:50", into hour and minute.
bool ReadTime(std::string_view text, CivilTime* time);

struct DateOrderChoice {
  bool found = false;       ///< some order fits every date
  DateOrder order = DateOrder::kMdy;
  bool ambiguous = false;   ///< more than one order fits
  std::string unfit;        ///< when none fits: the first date that fits no order
};

/// The first of mdy, dmy, ymd under which every date of `dates` that holds
/// three numbers is a real calendar date not later than `today`.
DateOrderChoice DetectDateOrder(const std::vector<std::string>& dates, const CivilTime& today);

/// "Dates read as day.month.year: 24.02.10 is 2010-02-24": the order, with
/// the separator `sample` uses, and `sample` read with it.
std::string DateOrderLine(DateOrder order, std::string_view sample);

/// Seconds since 1970 (UTC) as a date and time of the proleptic Gregorian
/// calendar.
void CivilFromSeconds(int64_t seconds, CivilTime* time);

/// `seconds` since 1970 (UTC) in Subversion's form, 2004-05-06T15:41:00.000000Z.
std::string SvnDate(int64_t seconds);

}  // namespace tessark
