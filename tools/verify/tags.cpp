#include "tags.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <system_error>
#include <tuple>
#include <utility>

#include "base/exclusions.h"
#include "plan/plan.h"
#include "sourcesafe/project_history.h"
#include "subversion/svn_client.h"
#include "tag_checks.h"

namespace verify {

namespace {

using tessark::PegSafe;

// Every file and folder below `folder`, as paths relative to it.
TagTree ReadTree(const std::string& folder) {
  TagTree tree;
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::recursive_directory_iterator it(fs::u8path(folder), error), end; !error && it != end;
       it.increment(error)) {
    const std::string relative = it->path().lexically_relative(fs::u8path(folder)).u8string();
    std::string path = relative;
    for (char& c : path) c = c == '\\' ? '/' : c;
    if (it->is_directory(error)) {
      tree.folders.insert(path);
    } else {
      std::string bytes;
      tessark::SystemPlatform().ReadWholeFile(it->path().u8string(), &bytes);
      tree.files.emplace(path, std::move(bytes));
    }
  }
  return tree;
}

// A name in UTF-8 (from the log) as a URL part: svn would read its
// bytes in the locale's character set, escaped they are UTF-8 always.
std::string Utf8UrlPart(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80 || c == '%') {
      url += '%';
      url += kHex[u >> 4];
      url += kHex[u & 15];
    } else {
      url += c;
    }
  }
  return url;
}

struct TagRun {
  Clients& clients;
  bool tree;
  const std::string& projectUrl;
  Findings& f;

  void TagProblem(const std::string& line) {
    std::printf("%s\n", line.c_str());
    ++f.tagProblems;
  }

  // What the label covers: with TREE=history the project as the client
  // rebuilds it; else each listed file at its path today, as its label has it.
  TagTree Labelled(const std::string& label, const std::set<std::string>& files) {
    const std::string folder = clients.platform.JoinPath(clients.scratch, "label");
    if (tree) {
      if (!clients.GetLabelled(label, clients.settings.vssProject, true, folder)) return {};
      return ReadTree(folder);
    }
    TagTree labelled;
    for (const std::string& file : files) {
      if (!clients.GetLabelled(label, file, false, folder)) continue;
      labelled.files.emplace(
          clients.RelativeUtf8(file),
          clients.Read(clients.platform.JoinPath(folder, file.substr(file.rfind('/') + 1))));
    }
    return labelled;
  }

  // The client rebuilds a file that carries the label itself at today's
  // path; the tree as it was holds it where the version it names landed (a
  // rename since moves it there). Folders made only for it go with it.
  void AtLandings(const std::string& folded, const TagTree& tagged, TagTree* expected) {
    for (const auto& [key, url] : f.labelLanding) {
      if (key.first != folded || url.compare(0, projectUrl.size() + 1, projectUrl + "/") != 0) {
        continue;
      }
      const std::string today = clients.RelativeUtf8(key.second);
      std::string then = tessark::DecodeUrlEscapes(url.substr(projectUrl.size() + 1));
      // Renamed between the check-in and the label (or in the label's
      // minute, whose order only the reports know): any path the file had
      // holds it, where the tag does.
      for (const std::string& had : f.pathsOf[key.second]) {
        if (had.compare(0, projectUrl.size() + 1, projectUrl + "/") != 0) continue;
        const std::string relative = tessark::DecodeUrlEscapes(had.substr(projectUrl.size() + 1));
        if (tagged.files.count(relative) != 0) {
          then = relative;
          break;
        }
      }
      const auto file = expected->files.find(today);
      if (then == today || file == expected->files.end()) continue;
      std::string bytes = std::move(file->second);
      expected->files.erase(file);
      for (std::string folder = today; folder.rfind('/') != std::string::npos;) {
        folder.resize(folder.rfind('/'));
        bool holds = false;
        for (const auto& [path, ignored] : expected->files) {
          holds = holds || path.compare(0, folder.size() + 1, folder + "/") == 0;
        }
        if (!holds) expected->folders.erase(folder);
      }
      expected->files.emplace(then, std::move(bytes));
      for (std::string folder = then; folder.rfind('/') != std::string::npos;) {
        folder.resize(folder.rfind('/'));
        expected->folders.insert(folder);
      }
    }
  }

  // The tag's files and folders as Subversion holds them.
  bool Tagged(const std::string& url, TagTree* tagged) {
    int code = 0;
    if (!clients.Run(clients.SvnCommand("ls -R", PegSafe(url)), &code) || code != 0) return false;
    const std::string listing = clients.Read(clients.outPath);
    size_t start = 0;
    while (start < listing.size()) {
      size_t end = listing.find_first_of("\r\n", start);
      if (end == std::string::npos) end = listing.size();
      std::string line = listing.substr(start, end - start);
      start = end + 1;
      if (line.empty()) continue;
      // In the locale's character set, as svn writes it.
      std::string utf8;
      if (clients.platform.ToUtf8(line, &utf8)) line = utf8;
      if (line.back() == '/') {
        line.pop_back();
        tagged->folders.insert(line);
        continue;
      }
      if (!clients.Run(clients.SvnCommand("cat", PegSafe(url + "/" + Utf8UrlPart(line))), &code) ||
          code != 0) {
        return false;
      }
      tagged->files.emplace(line, clients.Read(clients.outPath));
    }
    return true;
  }

  // One label against its tag.
  void CheckTag(const std::string& label, const std::string& folded,
                const std::set<std::string>& files,
                const std::map<std::string, std::string>& tagOfLabel, const std::string& tagsUrl,
                const std::set<std::string>& gone) {
    const tessark::Settings& s = clients.settings;
    auto tag = tagOfLabel.find(folded);
    TagTree tagged;
    if (tag != tagOfLabel.end() && !Tagged(tagsUrl + "/" + Utf8UrlPart(tag->second), &tagged)) {
      TagProblem("tag \"" + tag->second + "\" cannot be read from " + tagsUrl);
      return;
    }
    TagTree expected = Labelled(label, files);
    if (tree) AtLandings(Folded(label), tagged, &expected);
    // EXCLUDE: the client rebuilds what the migration leaves out.
    const std::string below = s.vssProject.back() == '/' ? s.vssProject : s.vssProject + "/";
    auto left = [&](const std::string& relative) {
      return tessark::IsExcluded(s.exclude, below + relative, clients.platform.LeadByte());
    };
    for (auto it = expected.files.begin(); it != expected.files.end();) {
      it = left(it->first) ? expected.files.erase(it) : std::next(it);
    }
    for (auto it = expected.folders.begin(); it != expected.folders.end();) {
      it = left(*it) ? expected.folders.erase(it) : std::next(it);
    }
    if (tag == tagOfLabel.end()) {
      if (!expected.files.empty() || (tree && !expected.folders.empty())) {
        TagProblem("label \"" + label + "\": no tag in " + tagsUrl);
      }
      return;
    }
    for (const std::string& line : CompareTag(tag->second, label, expected, tagged, tree, gone)) {
      TagProblem(line);
    }
  }

  // The projects' own labels join the files', each label is compared
  // with its tag, and the tags' revisions join those the time checks see.
  void Check(const std::set<std::string>& projects, const std::set<std::string>& files) {
    const tessark::Settings& s = clients.settings;
    tessark::Platform& platform = clients.platform;
    std::set<std::tuple<std::string, std::string, std::string, std::string>> projectLabels;
    std::set<std::string> gone;  // items deleted since, relative to VSSPROJ
    for (const std::string& project : projects) {
      std::string report;
      if (!clients.ProjectReport(project, &report)) {
        f.unreadable = true;
        continue;
      }
      // Oldest first: a recover takes a delete back.
      const std::string below = project + "/" == s.vssProject || project == s.vssProject
                                    ? std::string()
                                    : tessark::RelativePath(project, s.vssProject) + "/";
      for (const tessark::ProjectEvent& e :
           tessark::ParseProjectHistory(report, platform.LeadByte()).events) {
        if (e.action == tessark::ProjectAction::kLabeled) {
          f.labels.insert(e.labelName);
          projectLabels.insert({Folded(project), Folded(e.labelName), e.date, e.time});
        }
        std::string name = below + e.name;
        if (!platform.ToUtf8(below + e.name, &name)) continue;
        if (e.action == tessark::ProjectAction::kDeleted ||
            e.action == tessark::ProjectAction::kDestroyed ||
            e.action == tessark::ProjectAction::kMovedTo) {
          gone.insert(name);
        } else if (e.action == tessark::ProjectAction::kRecovered) {
          gone.erase(name);
        }
      }
    }
    for (const LabelBlock& block : f.fileBlocks) {
      bool above = false;
      for (std::string at = Folded(block.file); !above && at.size() > 2;) {
        const size_t slash = at.rfind('/');
        if (slash == std::string::npos) break;
        at.resize(slash == 1 ? 2 : slash);
        above = projectLabels.count({at, Folded(block.name), block.date, block.time}) != 0;
        if (at.size() <= Folded(s.vssProject).size()) break;
      }
      if (above) continue;
      f.labels.insert(block.name);
      const auto landed = f.blockLanding.find({Folded(block.name), block.file});
      if (landed != f.blockLanding.end()) f.labelLanding.insert(*landed);
    }
    std::string tagsUrl = s.svnUrl + "/" + tessark::UrlPathPart(s.tags.substr(2));
    for (char& c : tagsUrl) c = c == '\\' ? '/' : c;
    int code = 0;
    std::set<std::string> listed;
    std::map<std::string, std::set<std::string>> byTag;
    if (clients.Run(clients.SvnCommand("ls", PegSafe(tagsUrl)), &code) && code == 0) {
      // svn writes names in the locale's character set; the log's are UTF-8.
      for (const std::string& tag : ListedTags(clients.Read(clients.outPath))) {
        std::string utf8;
        listed.insert(platform.ToUtf8(tag, &utf8) ? utf8 : tag);
      }
      std::string relative;
      if (clients.Run(clients.SvnCommand("info --show-item relative-url", PegSafe(tagsUrl)),
                      &code) &&
          code == 0) {
        relative = clients.Read(clients.outPath);
        relative.erase(relative.find_last_not_of("\r\n") + 1);
      }
      if (!clients.Run(clients.SvnCommand("log -v --xml", PegSafe(tagsUrl)), &code) || code != 0 ||
          relative.empty()) {
        TagProblem("the log of " + tagsUrl + " cannot be read");
        return;
      }
      const std::string logXml = clients.Read(clients.outPath);
      // The log's paths are unescaped.
      byTag = TagsOfLabels(logXml,
                           tessark::DecodeUrlEscapes(relative.substr(relative[0] == '^' ? 1 : 0)));
      for (LogEntry& entry : LogEntries(logXml)) f.seen.emplace(entry.revision, std::move(entry));
    }
    // The tags' messages name the labels in UTF-8, as Tessark converts them.
    auto utf8Of = [&](const std::string& label) {
      std::string utf8;
      return platform.ToUtf8(label, &utf8) ? utf8 : label;
    };
    std::set<std::string> utf8Labels;
    for (const std::string& label : f.labels) utf8Labels.insert(utf8Of(label));
    std::map<std::string, std::string> tagOfLabel;
    for (const std::string& line : MatchTags(utf8Labels, byTag, listed, &tagOfLabel)) {
      TagProblem(line);
      ++f.tagsDiffer;
    }
    std::set<std::string> done;
    for (const std::string& label : f.labels) {
      std::string folded = utf8Of(label);
      for (char& c : folded) c = tessark::LowerAscii(c);
      if (!done.insert(folded).second) continue;
      ++f.tagsChecked;
      const int problemsBefore = f.tagProblems;
      CheckTag(label, folded, files, tagOfLabel, tagsUrl, gone);
      if (f.tagProblems > problemsBefore) ++f.tagsDiffer;
    }
  }
};

}  // namespace

void CheckTags(Clients& clients, bool tree, const std::string& projectUrl,
               const std::set<std::string>& projects, const std::set<std::string>& files,
               Findings* findings) {
  TagRun{clients, tree, projectUrl, *findings}.Check(projects, files);
}

}  // namespace verify
