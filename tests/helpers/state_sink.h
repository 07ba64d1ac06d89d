// A landing sink for the tests that drive a target directly: it keeps the
// landed state as the replay does (without a journal), and the revision
// each step made.
#pragma once

#include <cstdint>
#include <vector>

#include "subversion/target.h"

namespace tessark {

class StateSink : public LandingSink {
 public:
  explicit StateSink(LandedState* state) : state_(state) {}

  bool SkeletonLanded(int32_t revision) override {
    state_->skeleton = true;
    state_->lastRevision = state_->skeletonRevision = revision;
    return true;
  }
  bool StepLanded(const StepLanding& landing) override {
    revisions.push_back(landing.committed ? landing.revision : 0);
    state_->next = landing.step + 1;
    if (landing.committed) {
      state_->lastRevision = landing.revision;
      state_->lastDate = landing.date;
    }
    state_->treeRevisions.resize(state_->next, state_->lastRevision);
    state_->versioned.insert(landing.added.begin(), landing.added.end());
    if (landing.nextStamp != 0) state_->nextStamp = landing.nextStamp;
    return true;
  }

  /// Each landed step's revision, in plan order; 0 where it made none.
  std::vector<int32_t> revisions;

 private:
  LandedState* state_;
};

}  // namespace tessark
