// The reconcile pass of a resumed time-order run: what landed, from the
// journal of the interrupted run and then from the repository, so that
// every step lands exactly once.
#pragma once

#include <vector>

#include "base/outcome.h"
#include "plan/plan.h"
#include "run/journal.h"
#include "run/step_source.h"
#include "services/run.h"
#include "subversion/target.h"

namespace tessark {

/// Fills `state` from the journal `earlier`, then takes over what landed in
/// the repository after it: the skeleton, and any number of revisions, each
/// the commit of the next steps' one (steps between them that made no
/// revision are settled: a version whose bytes differ from what landed is
/// left out). Every revision taken over gets its author and date again and
/// is reported to `sink`. kFailed, after a line and with nothing written,
/// when the repository holds a revision the run did not make or cannot be
/// read; kIncomplete when a version was left out.
Outcome Reconcile(Run& run, Target& target, StepSource& steps, const JournalState& earlier,
                  LandingSink& sink, LandedState* state);

}  // namespace tessark
