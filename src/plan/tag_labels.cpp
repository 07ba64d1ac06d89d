#include "plan/tag_labels.h"

#include <set>
#include <tuple>

#include "base/report_text.h"

namespace tessark {

std::vector<SeenLabel> LabelsOf(const std::vector<ListedHistory>& files,
                                const std::vector<ProjectReport>& reports,
                                const std::string& vssProject, LeadByteTest isLead) {
  std::vector<SeenLabel> labels;
  // The projects' labels by project, name and moment: a label block in a
  // file's report is one of them seen from below when a project above the
  // file carries it, else the file's own label.
  std::set<std::tuple<std::string, std::string, std::string, std::string>> projectLabels;
  auto fold = [&](const std::string& text) { return LowerSingleBytes(text, isLead); };
  for (const ProjectReport& report : reports) {
    const bool top = fold(report.projectPath) == fold(vssProject);
    for (const ProjectEvent& e : report.history.events) {
      if (e.action != ProjectAction::kLabeled) continue;
      projectLabels.insert({fold(report.projectPath), fold(e.labelName), e.date, e.time});
      if (e.fromAbove && !top) continue;
      SeenLabel label;
      label.path = report.projectPath;
      label.entry.hasUserLine = e.hasUserLine;
      label.entry.user = e.user;
      label.entry.date = e.date;
      label.entry.time = e.time;
      label.name = e.labelName;
      label.comment = e.labelComment;
      labels.push_back(std::move(label));
    }
  }
  auto fromAbove = [&](const std::string& path, const HistoryLabel& l) {
    const std::string top = fold(vssProject);
    for (std::string project = fold(path); project.size() > 2;) {
      const size_t slash = project.rfind('/');
      if (slash == std::string::npos) return false;
      project.resize(slash == 1 ? 2 : slash);  // "$/" is the root's own path
      if (projectLabels.count({project, fold(l.name), l.date, l.time}) != 0) return true;
      // VSSPROJ's report shows the labels of the projects above it.
      if (project.size() <= top.size()) return false;
    }
    return false;
  };
  for (const ListedHistory& file : files) {
    for (const HistoryLabel& l : file.history.labels) {
      if (l.number == 0 && fromAbove(*file.projectPath, l)) continue;
      SeenLabel label;
      label.path = *file.projectPath;
      label.file = true;
      label.version = l.version;
      label.entry.hasUserLine = !l.user.empty() || !l.date.empty();
      label.entry.user = l.user;
      label.entry.date = l.date;
      label.entry.time = l.time;
      label.name = l.name;
      label.comment = l.comment;
      labels.push_back(std::move(label));
    }
  }
  return labels;
}

}  // namespace tessark
