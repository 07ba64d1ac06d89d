// The load target's paths: a project path as the dump names it (UTF-8, from
// the repository root), and a repository path escaped for a URL.
#include "subversion/load_state.h"

#include <string>

namespace tessark {

std::string JoinRepositoryPath(const std::string& folder, const std::string& below) {
  return folder.empty() ? below : folder + "/" + below;
}

std::string RepositoryPath(Loader& l, const std::string& projectPath) {
  std::string relative;
  // With a "/" after it VSSPROJ itself is inside the project.
  std::string written = RelativePath(projectPath + "/", l.run.settings.vssProject);
  if (!written.empty() && written.back() == '/') written.pop_back();
  ToUtf8(l, written, &relative);
  return relative.empty() ? l.projectFolder : JoinRepositoryPath(l.projectFolder, relative);
}

std::string UrlEscaped(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url;
  for (char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || std::string("-._~/").find(c) != std::string::npos) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

}  // namespace tessark
