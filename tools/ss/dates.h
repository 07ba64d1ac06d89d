// Dates of history entries: minute precision, local wall-clock time, as the
// client shows them.
#pragma once

#include <ctime>
#include <string>

struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
};

/// Reads "YYYY-MM-DDTHH:MM" with a real calendar date of the years 1980 to 2099.
bool ParseIsoDateTime(const std::string& text, DateTime* date);
std::string FormatIsoDateTime(const DateTime& date);

/// The order of a client's date fields, after the Windows locale of its machine.
enum class DateOrder { kMdy, kDmy, kYmd };

/// Reads "mdy", "dmy" or "ymd".
bool ParseDateOrder(const std::string& text, DateOrder* order);

/// The client's date and time: in the US locale (kMdy) "1/02/05" and
/// "12:40a"; day first "02.01.05", year first "05-01-02", both with
/// 24-hour times "00:40".
std::string FormatClientDate(const DateTime& date, DateOrder order = DateOrder::kMdy);
std::string FormatClientTime(const DateTime& date, DateOrder order = DateOrder::kMdy);

/// Calendar arithmetic without time zones, so generated dates are the same everywhere.
DateTime AddMinutes(const DateTime& date, long long minutes);

std::time_t ToLocalTimeT(const DateTime& date);
DateTime CurrentLocalDateTime();
