// Labels as tags (TAGS): every label of the project becomes a copy, with
// history, of the part of the tree it covers, put into the plan at the
// label's moment below the TAGS folder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plan/plan.h"
#include "plan/tree_plan.h"
#include "platform/platform.h"

namespace tessark {

/// One label as the reports give it, dated.
struct TagLabel {
  std::string path;   ///< the project or file labelled, today's path
  bool file = false;  ///< a file's label (its own entry, or a labelled check-in)
  std::string name;   ///< as written
  std::string user;   ///< the SourceSafe user
  std::string comment;
  int64_t time = 0;     ///< seconds since 1970 (UTC)
  int32_t version = 0;  ///< a file label: the version it names; 0: none
};

/// What the tag planning takes besides the plan.
struct TagInput {
  std::string vssProject;
  /// The folders of the import's tree, VSSPROJ besides them.
  std::vector<std::string> importFolders;
  std::vector<TagLabel> labels;
  /// TREE=history: each project label's place among the steps, as the
  /// reports order it inside its minute; a label without one goes after
  /// every step dated not later than it.
  std::vector<LabelPlace> places;
};

/// One tag: the labels of one name (ASCII letter case ignored).
struct Tag {
  std::string label;  ///< the name as its first label writes it
  std::string name;   ///< the folder below TAGS
  size_t steps = 0;   ///< the tag steps that fill it
};

struct TagPlan {
  std::vector<Tag> tags;  ///< by their first label's moment
  /// One line for each name changed to stand as a path segment, and for
  /// each name that took a number to stay apart from another.
  std::vector<std::string> lines;
};

/// The folder name a label gets: each character that cannot stand in a
/// path segment (`/`, `\`, a control byte, a blank at either end, the
/// whole of "." or "..") becomes "_".
std::string TagName(const std::string& label);

/// Puts one step per label into `plan` at the label's moment: after every
/// step dated not later than it, a label below another of the same name
/// right after that one's step. Each step copies what the label covers from
/// the tree just before it (a file: from the step its version landed in),
/// making the TAGS folder and the tag's parents first where they are not
/// there yet; a part the tag already holds is replaced. Every `fromStep`
/// of the plan is moved with the steps it names. Authors are left for the
/// caller to map from each step's `user`. Prints nothing.
TagPlan PlanTags(const TagInput& input, std::vector<PlanStep>* plan, LeadByteTest isLead);

}  // namespace tessark
