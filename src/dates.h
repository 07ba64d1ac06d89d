// placeholder until the dates module lands
#pragma once
namespace tessark {
enum class DateOrder { kMdy, kDmy, kYmd };
}
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
namespace tessark {
struct CivilTime { int year = 0, month = 0, day = 0, hour = 0, minute = 0; };
inline bool ReadDate(std::string_view, DateOrder, CivilTime*) { return false; }
inline bool ReadTime(std::string_view, CivilTime*) { return false; }
struct DateOrderChoice { bool found = true; DateOrder order = DateOrder::kMdy; bool ambiguous = false; std::string unfit; };
inline DateOrderChoice DetectDateOrder(const std::vector<std::string>&, const CivilTime&) { return {}; }
inline std::string DateOrderLine(DateOrder, std::string_view s) { return std::string(s); }
void CivilFromSeconds(int64_t seconds, CivilTime* time);
}
