// The stand-in's own commands, "ss admin ...", that build and inspect a database.
#pragma once

#include <string>
#include <vector>

/// args[0] is "admin"; the database is the folder that SSDIR names.
int RunAdminCommand(const std::vector<std::string>& args);
