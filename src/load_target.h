// The load target: the time order's plan written as a Subversion dump
// stream, in batches of whole changesets, each loaded with svnadmin load (a
// file:// repository) or svnrdump load (any other URL).
#pragma once

#include <cstdint>
#include <vector>

#include "outcome.h"
#include "plan.h"
#include "run.h"

namespace tessark {

/// The most revisions one batch holds.
inline constexpr int32_t kBatchRevisions = 300;

/// A batch takes no further changeset that would grow it past this many
/// bytes; a changeset larger on its own makes a batch by itself.
inline constexpr uint64_t kBatchBytes = uint64_t{64} << 20;

/// Before anything is written: the repository root (SVNURL or, when it does
/// not exist yet, the nearest parent that does), an empty repository, for
/// svnrdump a hook that lets the load change revision properties, and every
/// name, comment and author converted to UTF-8. Then revision 1 makes the
/// folders down to SVNPROJ and the project's own ("Initial import", author
/// SVNUSER, dated `importDate`), and each step in which some file's bytes
/// changed makes one revision with the working-copy target's message,
/// author and (strictly increasing) date. `replayed` is set once the checks
/// have passed, so the summary is due. kFailed when a check or a batch
/// failed; kIncomplete when a version could not be fetched.
Outcome LoadPlan(Run& run, const std::vector<PlanStep>& plan, int64_t importDate, bool* replayed);

}  // namespace tessark
