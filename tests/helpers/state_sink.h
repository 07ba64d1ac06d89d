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
    KeepSkeleton(state_, revision);
    return true;
  }
  bool StepLanded(const StepLanding& landing) override {
    revisions.push_back(landing.committed ? landing.revision : 0);
    KeepLanding(state_, landing);
    return true;
  }

  /// Each landed step's revision, in plan order; 0 where it made none.
  std::vector<int32_t> revisions;

 private:
  LandedState* state_;
};

}  // namespace tessark
