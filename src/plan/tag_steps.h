// The tags' steps in the time order's plan (TAGS): the labels dated as the
// plan's check-ins are, planned as tags and signed.
#pragma once

#include <string>
#include <vector>

#include "base/dates.h"
#include "base/outcome.h"
#include "plan/plan.h"
#include "plan/tag_labels.h"
#include "plan/tag_plan.h"
#include "plan/tree_plan.h"
#include "services/run.h"

namespace tessark {

/// TAGS: the labels dated in the plan's order of date fields, `order`, their tag
/// steps put into `plan` (PlanTags) and signed as the plan's steps are; a
/// line for each name mapped or numbered. `importFolders`: the import's
/// folders; null: every listed project. kFailed when a label's user cannot
/// be converted to UTF-8. `tags`, if given, receives the tags.
Outcome AddTagSteps(Run& run, const std::vector<SeenLabel>& labels, DateOrder order,
                    const std::vector<std::string>* importFolders, std::vector<PlanStep>* plan,
                    TagPlan* tags = nullptr, const std::vector<LabelPlace>* places = nullptr);

}  // namespace tessark
