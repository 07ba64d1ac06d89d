// ORDER=time, once every file is read: what each version's revision
// promises (its author as mapped, its check-in time under the project's
// date order) and the revisions the logs showed, handed to the time checks.
#pragma once

#include "clients.h"
#include "findings.h"

namespace verify {

/// The authors, dates and order of the revisions of `findings`' time
/// files; one line printed per problem, the counts kept in `findings`.
void CheckTimes(Clients& clients, Findings* findings);

}  // namespace verify
