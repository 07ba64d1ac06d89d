// Fills a database with a synthetic project, the same for the same options
// and seed on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database.h"

/// How generated labels enter the histories (see LabelPlacement); kMixed takes
/// the three in turn.
enum class GeneratedLabels { kBlock, kOwnVersion, kOnCheckin, kMixed };

struct GeneratorOptions {
  int files = 0;
  int minVersions = 1;  // versions per file, drawn from [minVersions, maxVersions]
  int maxVersions = 4;
  int depth = 2;  // levels of subprojects below the project
  std::uint64_t seed = 1;
  int size = -1;  // bytes of every version; -1: sizes vary
  GeneratedLabels labels = GeneratedLabels::kBlock;
  bool timeOrder = false;  // check-ins interleaved across files (see time_order_generator.cpp)
  // In time order only: renames, deletes, shares, pins, branches and a move among the
  // check-ins, entries of one minute, a pin in older words, names that need care
  bool operations = false;
  // In time order only: project and subproject labels, a promotion, names Subversion must map
  bool projectLabels = false;
};

struct GeneratorSummary {
  int projects = 0;  // the project itself included
  int files = 0;
  int versions = 0;
  int labels = 0;
};

/// Creates the project (which must not exist) with its subprojects and files.
bool GenerateProject(const Database& db, const std::vector<std::string>& parts,
                     const GeneratorOptions& options, GeneratorSummary* summary, std::string* err);
