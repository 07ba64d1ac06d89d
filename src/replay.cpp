#include "replay.h"

namespace tessark {

bool MigrateFiles(Run&) { return true; }

}  // namespace tessark
