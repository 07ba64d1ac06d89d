/*
 * Gives two directory steps fixed results, true and false, leaving the run untouched.
 */
#include "skeleton.h"

namespace tessark {

bool CreateDirectories(Run&) { return true; }
bool ImportDirectories(Run&) { return false; }

}  // namespace tessark
