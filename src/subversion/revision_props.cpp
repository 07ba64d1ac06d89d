/*
 * Builds svn and svnadmin command lines that read and change revision properties, and reads the
 * answers back through a work file. PrepareRevisionProperties comes first: it finds the repository
 * root and fills the RevisionProperties whose `local` flag then decides which program
 * SetRevisionProperty runs. The commands share fixed file names in the work directory, one for
 * output and one for a property value, so two of them must not run at once on the same work
 * directory.
 */
#include "subversion/revision_props.h"

#include <cstdio>
#include <cstdlib>

#include "base/command_line.h"
#include "services/command_runner.h"
#include "base/dates.h"
#include "base/report_text.h"

namespace tessark {

bool RunForOutput(Run& run, const std::string& command, std::string* output) {
  const std::string path = run.settings.workDir + kCommandOutputName;
  // Output left by an earlier command must not be taken for this one's. If the command fails,
  // `*output` keeps what the caller had in it.
  run.platform.RemoveFile(path);
  ChildStreams streams;
  streams.outputPath = path;
  if (!RunCommand(run, command, streams)) return false;
  *output = ReadTextFile(run, path);
  run.platform.RemoveFile(path);
  // Drops every trailing "\n" and "\r", because callers put the text inside a quoted URL or write
  // it back as a property value.
  while (!output->empty() && (output->back() == '\n' || output->back() == '\r')) {
    output->pop_back();
  }
  return true;
}

namespace {

// The blanks at both ends let callers splice this between a subcommand and a quoted URL without
// adding their own.
std::string ServerOptions(const Settings& s) {
  return " --non-interactive " + s.svnUserOption + " " + s.svnPasswordOption + " ";
}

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
    // Both digits must lie inside the text: "a%20b" gives "a b" (2 * 16 + 0 = 32), while a
    // trailing "%2" is copied as it stands. Decoding is a single pass, so "%2520" becomes "%20"
    // and no more.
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

bool PrepareRevisionProperties(Run& run, RevisionProperties* properties) {
  const Settings& s = run.settings;
  std::string root;
  if (!RunForOutput(
          run,
          s.svnExe + " info --show-item repos-root-url" + ServerOptions(s) + "\"" + s.svnUrl + "\"",
          &root) ||
      root.empty()) {
    Print(run.platform, "Cannot find the repository root of %s\n", s.svnUrl.c_str());
    return false;
  }
  properties->local = LocalPathOfUrl(root, &properties->repository);
  if (properties->local) return true;
  properties->repository = root;

  // A server changes revision properties only when its hook allows it: try
  // it on revision 0, setting its date to the date it has.
  std::string date;
  if (!RunForOutput(
          run,
          s.svnExe + " propget --revprop -r 0 svn:date" + ServerOptions(s) + "\"" + root + "\"",
          &date)) {
    Print(run.platform, "Cannot read the date of revision 0 of %s\n", root.c_str());
    return false;
  }
  // Writing the same date back leaves revision 0 unchanged but makes the server run its hook, so a
  // refusal shows up before any real change is tried.
  return SetRevisionProperty(run, *properties, 0, "svn:date", date);
}

bool SetRevisionProperty(Run& run, const RevisionProperties& properties, int32_t revision,
                         const char* name, const std::string& value) {
  const Settings& s = run.settings;
  // The value travels in a file, so its text needs no quoting on the command line. `name` is
  // passed bare and must hold no blanks.
  const std::string valuePath = s.workDir + kPropertyValueName;
  if (!run.platform.WriteWholeFile(valuePath, value)) {
    Print(run.platform, "Failed to write %s\n", valuePath.c_str());
    return false;
  }
  const std::string number = std::to_string(revision);
  const std::string command =
      properties.local
          ? s.svnadminExe + " setrevprop " + QuoteAlways(properties.repository) + " -r " + number +
                " " + name + " " + QuoteAlways(valuePath)
          : s.svnExe + " propset --quiet --revprop -r " + number + " " + name + " --file " +
                QuoteAlways(valuePath) + ServerOptions(s) + "\"" + properties.repository + "\"";
  bool ok = RunCommand(run, command);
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

int32_t LastChangedRevision(Run& run, const std::string& path) {
  std::string text;
  if (RunForOutput(
          run, run.settings.svnExe + " info --show-item last-changed-revision " + QuoteAlways(path),
          &text)) {
    long revision = std::strtol(text.c_str(), nullptr, 10);
    // Text without a leading number parses as 0 and ends in the message. The upper bound keeps the
    // cast within int32_t.
    if (revision > 0 && revision <= 0x7fffffff) return static_cast<int32_t>(revision);
  }
  Print(run.platform, "Cannot read the revision of %s\n", path.c_str());
  return 0;
}

void NoteEarlierRevisions(Run& run, int32_t importRevision) {
  if (importRevision > 1) {
    Print(run.platform,
          "The repository held %d revisions before this migration: lookups by date (svn log -r "
          "{DATE}) across the whole repository may be off\n",
          importRevision - 1);
  }
}

}  // namespace tessark
