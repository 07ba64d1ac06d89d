// The load target: the time order's plan written as a Subversion dump
// stream, in batches of whole changesets, each loaded with svnadmin load (a
// file:// repository) or svnrdump load (any other URL).
#pragma once

#include <cstdint>
#include <vector>

#include "base/outcome.h"
#include "plan/plan.h"
#include "run/journal.h"
#include "services/run.h"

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
/// author and (strictly increasing) date. The journal records revision 1
/// and each step once its revision has landed, counted then in the summary.
/// A resumed run (`earlier` planned) checks the repository against the
/// journal instead of for emptiness; revisions that landed unjournaled are
/// matched to the steps that made them. `first` receives the step the load
/// began with; `replayed` is set once the checks have passed, so the summary
/// is due. kFailed when a check or a batch failed; kIncomplete when a
/// version could not be fetched.
Outcome LoadPlan(Run& run, const std::vector<PlanStep>& plan, int64_t importDate, Journal* journal,
                 const JournalState& earlier, size_t* first, bool* replayed);

}  // namespace tessark
