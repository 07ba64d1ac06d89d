// The listing phase: the recursive project listing into ProjectDirs and
// ProjectFiles.
#pragma once

#include "run.h"

namespace tessark {

/// Has the client list `vssProject` recursively into the work file
/// "FileList.txt" and fills the run's project sets from it. False when the
/// listing command failed or its output was empty.
bool BuildFileList(Run& run);

}  // namespace tessark
