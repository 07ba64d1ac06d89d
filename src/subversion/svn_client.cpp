/*
 * Builds svn and svnadmin command lines, runs them and turns their text output into values such as
 * the repository root, the youngest revision or a parsed log entry. Functions that ask a question
 * return false, or 0 for a revision number, when the command fails or its output has another form
 * than expected. PrepareRevisionProperties has to fill its structure before a property is set,
 * because SetRevisionProperty and SetRevisionAuthor choose between svnadmin on a local path and
 * svn on a URL by its `local` flag. Property values travel through one work file, written before
 * the command and removed after it.
 */
#include "subversion/svn_client.h"

#include <cstdio>
#include <cstdlib>

#include "base/command_line.h"
#include "base/dates.h"
#include "base/report_text.h"
#include "services/command_runner.h"

namespace tessark {

namespace {

// Gives -1 for a character that is no hex digit, which the caller tells from the valid 0 by
// testing for >= 0.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

std::string DecodeUrlEscapes(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    int high = -1, low = -1;
    // Both digits must exist, so a "%4" at the end is copied as it is. The text is decoded in one
    // pass: "%2520" becomes "%20", not a space.
    if (text[i] == '%' && i + 2 < text.size() && (high = HexValue(text[i + 1])) >= 0 &&
        (low = HexValue(text[i + 2])) >= 0) {
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

bool LocalPathOfUrl(const std::string& url, std::string* path) {
  if (url.size() < 7 || !LoweredAt(url, 0, "file://", NoLeadBytes)) return false;
  size_t at = 7;
  if (LoweredAt(url, at, "localhost", NoLeadBytes)) at += 9;
  if (at >= url.size() || url[at] != '/') return false;
  std::string decoded = DecodeUrlEscapes(std::string_view(url).substr(at));
#ifdef _WIN32
  // file:///C:/repo names C:/repo.
  if (decoded.size() >= 3 && decoded[2] == ':') decoded.erase(0, 1);
#endif
  *path = decoded;
  return true;
}

// svn takes what follows the last "@" of a target as a peg revision. A further "@" leaves that
// revision empty, so "notes@2" is passed as "notes@2@" and names the file itself.
std::string PegSafe(const std::string& target) {
  return target.find('@') == std::string::npos ? target : target + "@";
}

// Escapes the percent sign alone, so that svn does not decode a "%20" that is part of a folder's
// real name: it goes out as "%2520".
std::string UrlPathPart(const std::string& relative) {
  std::string url;
  for (char c : relative) url += c == '%' ? std::string("%25") : std::string(1, c);
  return url;
}

Command SvnCommand(const Settings& settings, std::initializer_list<CommandArg> words) {
  Command command{settings.svnExe};
  command.Add(words);
  return command;
}

// The URL is quoted here but not made peg-safe; a caller whose URL may hold an "@" passes it
// through PegSafe first.
Command SvnServerCommand(const Settings& settings, std::initializer_list<CommandArg> words,
                         const std::string& url) {
  Command command = SvnCommand(settings, words);
  command.Add("--non-interactive")
      .Option(settings.svnUserOption)
      .Option(settings.svnPasswordOption)
      .Add(Quoted(url));
  return command;
}

bool YoungestRevision(Run& run, const std::string& url, int32_t* revision) {
  std::string text;
  // At most nine digits are accepted, so the largest value, 999999999, fits an int32_t. `revision`
  // is left alone on failure.
  if (!RunForOutput(
          run, SvnServerCommand(run.settings, {"info", "--show-item", "revision"}, PegSafe(url)),
          &text) ||
      text.empty() || text.size() >= 10 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *revision = static_cast<int32_t>(std::atol(text.c_str()));
  return true;
}

bool ReadYoungestRevision(Run& run, const std::string& url, int32_t* revision) {
  if (YoungestRevision(run, url, revision)) return true;
  Print(run.platform, "Cannot read the youngest revision of %s; nothing was written\n",
        url.c_str());
  return false;
}

bool FindRepositoryRoot(Run& run, std::string* root, std::vector<std::string>* missing) {
  const Settings& s = run.settings;
  std::string url = s.svnUrl;
  const size_t scheme = url.find("://");
  const size_t pathStart = scheme == std::string::npos ? scheme : url.find('/', scheme + 3);
  while (pathStart != std::string::npos && url.size() > pathStart + 1 && url.back() == '/') {
    url.pop_back();
  }
  for (;;) {
    // A failure is an ordinary answer here, since the folder may not exist yet.
    if (RunForOutput(run,
                     SvnServerCommand(s, {"info", "--show-item", "repos-root-url"}, PegSafe(url)),
                     root, Retry::kOnce) &&
        !root->empty()) {
      return true;
    }
    const size_t slash = url.rfind('/');
    // The host alone is not asked: the walk ends once the last "/" is the one that starts the
    // path.
    if (pathStart == std::string::npos || slash == std::string::npos || slash <= pathStart) break;
    if (missing != nullptr) missing->insert(missing->begin(), url.substr(slash + 1));
    url.resize(slash);
  }
  Print(run.platform, "Cannot find the repository root of %s\n", s.svnUrl.c_str());
  return false;
}

bool ParseRevisionLog(const std::string& text, RevisionLog* log) {
  *log = RevisionLog();
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
    at = end + 1;
  }
  size_t i = 0;
  // Skips whatever precedes the separator, a line of ten or more dashes and nothing else.
  while (i < lines.size() &&
         (lines[i].size() < 10 || lines[i].find_first_not_of('-') != std::string::npos)) {
    ++i;
  }
  if (++i >= lines.size()) return false;
  const std::string& header = lines[i];
  // The last bar is taken, so one inside an earlier field does no harm; strtol then reads the 2 of
  // "| 2 lines" and stops at the blank.
  const size_t bar = header.rfind("| ");
  if (header.empty() || header[0] != 'r' || bar == std::string::npos) return false;
  char* end = nullptr;
  const long count = std::strtol(header.c_str() + bar + 2, &end, 10);
  if (end == header.c_str() + bar + 2 || count < 0) return false;
  // "r5 | author | date | N lines": a revision without an author shows none.
  const size_t first = header.find(" | ");
  if (first != std::string::npos) {
    const size_t second = header.find(" | ", first + 3);
    if (second != std::string::npos) log->author = header.substr(first + 3, second - first - 3);
  }
  if (++i < lines.size() && !lines[i].empty()) {
    // The label of the changed paths, then one path a line.
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
      const std::string& line = lines[i];
      // In "   A /trunk/a.c" the action is at 3, a blank at 4 and the path starts at 5. Text that
      // svn adds after the path stays in it.
      if (line.size() < 6 || line.compare(0, 3, "   ") != 0 || line[4] != ' ') return false;
      log->changes.push_back({line[3], line.substr(5)});
    }
  }
  // `i` is at the blank line before the message, and all its lines must be there: with `i` 5 and a
  // count of 2, eight lines are needed. Going by the count keeps blank or dashed lines inside a
  // message.
  if (i >= lines.size() || i + 1 + static_cast<size_t>(count) > lines.size()) return false;
  for (long n = 0; n < count; ++n) {
    if (n > 0) log->message += '\n';
    log->message += lines[i + 1 + static_cast<size_t>(n)];
  }
  return true;
}

bool ReadRevisionLog(Run& run, const std::string& url, int32_t revision, RevisionLog* log) {
  std::string text;
  // Revision 0 and below fail without running svn. The -v makes svn list the changed paths.
  return revision > 0 &&
         RunForOutput(run,
                      SvnServerCommand(run.settings, {"log", "-v", "-r", std::to_string(revision)},
                                       PegSafe(url)),
                      &text) &&
         ParseRevisionLog(text, log);
}

bool PrepareRevisionProperties(Run& run, RevisionProperties* properties) {
  std::string& root = properties->root;
  if (!FindRepositoryRoot(run, &root, nullptr)) return false;
  properties->local = LocalPathOfUrl(root, &properties->repository);
  if (properties->local) return true;
  properties->repository = root;

  // A server changes revision properties only when its hook allows it: try
  // it on revision 0, setting its date to the date it has.
  std::string date;
  if (!RunForOutput(
          run,
          SvnServerCommand(run.settings, {"propget", "--revprop", "-r", "0", "svn:date"}, root),
          &date)) {
    Print(run.platform, "Cannot read the date of revision 0 of %s\n", root.c_str());
    return false;
  }
  return SetRevisionProperty(run, *properties, 0, "svn:date", date);
}

bool SetRevisionProperty(Run& run, const RevisionProperties& properties, int32_t revision,
                         const char* name, const std::string& value) {
  const Settings& s = run.settings;
  const std::string valuePath = s.workDir + kPropertyValueName;
  // Authors are UTF-8. svn is told so; svnadmin takes a value in the
  // locale's character set, whatever it holds, and converts it itself.
  const bool author = std::string(name) == "svn:author";
  std::string written = value;
  // Converted before anything is written, so a failure leaves the revision untouched.
  if (author && properties.local && !run.platform.FromUtf8(value, &written)) {
    Print(run.platform,
          "The author %s cannot be written in %s, the character set of the clients' locale; "
          "revision %d keeps the committer's name\n",
          value.c_str(), run.platform.LocaleCharset().c_str(), revision);
    return false;
  }
  if (!run.platform.WriteWholeFile(valuePath, written)) {
    Print(run.platform, "Failed to write %s\n", valuePath.c_str());
    return false;
  }
  const std::string number = std::to_string(revision);
  Command command;
  if (properties.local) {
    command = Command{s.svnadminExe, "setrevprop",     Quoted(properties.repository), "-r", number,
                      name,          Quoted(valuePath)};
  } else {
    command = SvnCommand(
        s, {"propset", "--quiet", "--revprop", "-r", number, name, "--file", Quoted(valuePath)});
    if (author) command.Add({"--encoding", "UTF-8"});
    command.Add("--non-interactive")
        .Option(s.svnUserOption)
        .Option(s.svnPasswordOption)
        .Add(Quoted(PegSafe(properties.repository)));
  }
  bool ok = RunCommand(run, command);
  // Removed whether or not the command succeeded, since the next property uses the same path.
  run.platform.RemoveFile(valuePath);
  if (ok) return true;
  if (properties.local) {
    Print(run.platform, "Failed to set %s of revision %d\n", name, revision);
  } else {
    Print(run.platform,
          "The repository %s refuses changes of revision properties: its pre-revprop-change hook "
          "must allow svn:author and svn:date (see the README)\n",
          properties.repository.c_str());
  }
  return false;
}

bool SetRevisionAuthor(Run& run, const RevisionProperties& properties, int32_t revision,
                       const std::string& author) {
  // An empty author means no author: the property is deleted below rather than set to an empty
  // value.
  if (!author.empty()) return SetRevisionProperty(run, properties, revision, "svn:author", author);
  const Settings& s = run.settings;
  const std::string number = std::to_string(revision);
  const Command command =
      properties.local
          ? Command{s.svnadminExe, "delrevprop", Quoted(properties.repository),
                    "-r",          number,       "svn:author"}
          : SvnServerCommand(s, {"propdel", "--quiet", "--revprop", "-r", number, "svn:author"},
                             PegSafe(properties.repository));
  if (RunCommand(run, command)) return true;
  Print(run.platform, "Failed to remove svn:author of revision %d\n", revision);
  return false;
}

int32_t LastChangedRevision(Run& run, const std::string& path) {
  std::string text;
  if (RunForOutput(run,
                   SvnCommand(run.settings, {"info", "--show-item", "last-changed-revision",
                                             Quoted(PegSafe(path))}),
                   &text)) {
    long revision = std::strtol(text.c_str(), nullptr, 10);
    // Text without a leading number parses as 0 and ends in the message below, as does a value
    // beyond int32_t.
    if (revision > 0 && revision <= 0x7fffffff) return static_cast<int32_t>(revision);
  }
  Print(run.platform, "Cannot read the revision of %s\n", path.c_str());
  return 0;
}

void NoteEarlierRevisions(Run& run, int32_t importRevision) {
  // An import at revision 1 found an empty repository and prints nothing; one at 5 reports 4
  // earlier revisions.
  if (importRevision > 1) {
    Print(run.platform,
          "The repository held %d revisions before this migration: lookups by date (svn log -r "
          "{DATE}) across the whole repository may be off\n",
          importRevision - 1);
  }
}

}  // namespace tessark
