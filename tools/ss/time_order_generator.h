// A project generated in time order (`--order time`): check-ins
// interleaved across files and users, changesets, the clock that goes back,
// and with `--operations` and `--project-labels` the projects' own events
// among them (see generator.h and the stand-in's README).
#pragma once

#include <string>
#include <vector>

#include "database.h"
#include "generator.h"

/// Fills `projects` (made already, the project first) with the files of
/// `options`, the check-ins by `users` in time order.
bool GenerateInTimeOrder(const Database& db, const std::vector<std::vector<std::string>>& projects,
                         const GeneratorOptions& options, const std::vector<std::string>& users,
                         GeneratorSummary* summary, std::string* err);
