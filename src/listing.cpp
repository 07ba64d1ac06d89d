#include "listing.h"

namespace tessark {

bool BuildFileList(Run&) {
  return false;
}  // placeholder until the listing lands

}  // namespace tessark
