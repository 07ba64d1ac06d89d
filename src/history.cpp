#include "history.h"

namespace tessark {

bool IsHistoryHeader(std::string_view, LeadByteTest) {
  return false;
}
bool ParseHistory(std::string_view, LeadByteTest, FileHistory*, std::string*) {
  return true;
}

}  // namespace tessark
