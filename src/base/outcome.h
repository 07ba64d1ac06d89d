// How a phase of the run ended.
#pragma once

namespace tessark {

enum class Outcome {
  kDone,        ///< everything the phase had to do was done
  kIncomplete,  ///< it went to its end, but something could not be migrated
  kFailed,      ///< it could not go on: the phases after it do not run
};

/// The outcome of two pieces of work together.
inline Outcome Worse(Outcome a, Outcome b) {
  return a > b ? a : b;
}

}  // namespace tessark
