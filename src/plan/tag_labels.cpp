#include "plan/tag_labels.h"

#include <map>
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
  const std::string top = fold(vssProject);
  // Whether a block in the report of an item of the folded path `item` is
  // a label of a project above it.
  auto fromAbove = [&](std::string project, const HistoryLabel& l) {
    const std::string name = fold(l.name);
    while (project.size() > 2) {
      const size_t slash = project.rfind('/');
      if (slash == std::string::npos) return false;
      project.resize(slash == 1 ? 2 : slash);  // "$/" is the root's own path
      if (projectLabels.count({project, name, l.date, l.time}) != 0) return true;
      // VSSPROJ's report shows the labels of the projects above it.
      if (project.size() <= top.size()) return false;
    }
    return false;
  };
  auto add = [&](const ListedHistory& file, const HistoryLabel& l, int32_t version) {
    SeenLabel label;
    label.path = *file.projectPath;
    label.file = true;
    label.version = version;
    label.entry.hasUserLine = !l.user.empty() || !l.date.empty();
    label.entry.user = l.user;
    label.entry.date = l.date;
    label.entry.time = l.time;
    label.name = l.name;
    label.comment = l.comment;
    labels.push_back(std::move(label));
  };
  // The files of one project see the same blocks: each is judged once
  // there, by its place in the table (1: from above, 0: not, -1: not yet).
  std::map<std::string, std::vector<int8_t>> judged;
  for (const ListedHistory& file : files) {
    const std::string item = fold(*file.projectPath);
    const size_t slash = item.rfind('/');
    std::vector<int8_t>* verdicts = nullptr;
    if (!file.blocks.empty() && item.size() > 2 && slash != std::string::npos) {
      verdicts = &judged[item.substr(0, slash == 1 ? 2 : slash)];
    }
    auto aboveOf = [&](uint32_t place) {
      if (verdicts == nullptr) return fromAbove(item, (*file.blockTable)[place]);
      if (verdicts->size() <= place) verdicts->resize(place + 1, -1);
      int8_t& verdict = (*verdicts)[place];
      if (verdict < 0) verdict = fromAbove(item, (*file.blockTable)[place]) ? 1 : 0;
      return verdict == 1;
    };
    const std::vector<HistoryLabel>& own = file.history.labels;
    auto run = file.blocks.begin();
    for (size_t i = 0; i <= own.size(); ++i) {
      for (; run != file.blocks.end() && run->ownBefore == i; ++run) {
        for (uint32_t place = run->first; place < run->first + run->count; ++place) {
          if (!aboveOf(place)) add(file, (*file.blockTable)[place], run->version);
        }
      }
      if (i < own.size()) add(file, own[i], own[i].version);
    }
  }
  return labels;
}

}  // namespace tessark
