// The labels of the project as its reports give them (TAGS): the files'
// own and the projects', each still undated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sourcesafe/history.h"
#include "sourcesafe/history_reports.h"

namespace tessark {

/// A label seen in the reports, still undated.
struct SeenLabel {
  std::string path;
  bool file = false;
  int32_t version = 0;
  HistoryVersion entry;  ///< the label's own user line, or its check-in's
  std::string name, comment;
};

/// The labels of the project: the numbered label entries and labelled
/// check-ins of every file, every project's own numbered label entries, and
/// the label blocks of VSSPROJ's own report (a label on a project above,
/// which covers all of VSSPROJ). Blocks in any other report are labels from
/// above seen from there, not labels of their own.
std::vector<SeenLabel> LabelsOf(const std::vector<ListedHistory>& files,
                                const std::vector<ProjectReport>& reports,
                                const std::string& vssProject, LeadByteTest isLead);

}  // namespace tessark
