// One file: the client's command line read into one Request and its three
// commands answered over the same lookup, login, fault and delivery rules.
#include "client.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "database.h"
#include "faults.h"
#include "names.h"
#include "platform.h"
#include "reports.h"
#include "text.h"
#include "tree.h"

namespace {

// Ten minutes in milliseconds. The SS_DELAY_MS message in RunClientCommand spells out the same
// 600000, so the two must change together.
constexpr int kMaxDelayMs = 600000;

// Filled by ReadArgument one argument at a time. The command must be set before that, because it
// decides which options are accepted. The login may still be filled in later from the environment.
struct Request {
  std::string command;  // upper case
  std::string item;
  std::string outputFile;  // -O@; empty: standard output
  bool hasLogin = false;
  std::string user;
  std::string password;
  bool recursive = false;
  bool setModificationTime = false;
  bool writable = false;
  // Must never be empty, since WriteVersion and GetProject look at its last character. A bare
  // "-GL" is therefore refused rather than stored.
  std::string folder = ".";
  // When this is false, version stays 0, and FindFault is handed that 0.
  bool hasVersion = false;  // without -V: the latest version
  int version = 0;
  std::string label;  // -VL
};

// Reads one argument into the request; returns false with a message when the
// command does not take it.
bool ReadArgument(const std::string& arg, Request* request, std::string* err) {
  const std::string& command = request->command;
  std::string upper = UpperCase(arg);
  // An empty argument lands here too. It leaves the item empty, so a later argument can still name
  // it.
  if (arg.empty() || arg[0] != '-') {
    if (!request->item.empty()) {
      *err = "Only one item can be named: " + Printable(arg);
      return false;
    }
    request->item = arg;
    return true;
  }
  // Accepted for all three commands and not recorded, since nothing here asks the user a question.
  if (upper == "-I-" || upper == "-I-Y") return true;
  // A bare "-O@" fails the size test and falls through to the invalid option message.
  if (upper.compare(0, 3, "-O@") == 0 && arg.size() > 3) {
    request->outputFile = arg.substr(3);
    return true;
  }
  if (upper.compare(0, 2, "-Y") == 0 && arg.size() > 2) {
    std::string login = arg.substr(2);
    // Only the first comma splits: "-Yann,a,b" gives user "ann" and password "a,b". Without a
    // comma the whole text is the user and the password is empty.
    size_t comma = login.find(',');
    request->hasLogin = true;
    request->user = login.substr(0, comma);
    request->password = comma == std::string::npos ? "" : login.substr(comma + 1);
    return true;
  }
  // HISTORY does not take -R; there it falls through to the invalid option message.
  if ((command == "DIR" || command == "GET") && upper == "-R") {
    request->recursive = true;
    return true;
  }
  if (command == "GET") {
    if (upper == "-GTM") {
      request->setModificationTime = true;
      return true;
    }
    if (upper == "-W") {
      request->writable = true;
      return true;
    }
    if (upper.compare(0, 3, "-GL") == 0 && arg.size() > 3) {
      request->folder = arg.substr(3);
      return true;
    }
    // An upper-case L only, so that "-Vlast" stays a bad version number.
    if (upper.compare(0, 2, "-V") == 0 && arg.size() > 3 && arg[2] == 'L') {
      request->label = arg.substr(3);
      // Whatever CheckLabelName put in err is replaced below by a message that quotes the whole
      // argument.
      if (CheckLabelName(request->label, err)) return true;
      *err = "Invalid label: " + Printable(arg);
      return false;
    }
    // Reached by "-V12", which parses "12", and also by a bare "-VL", whose "L" is then tried as a
    // number.
    if (upper.compare(0, 2, "-V") == 0) {
      if (ParseCount(arg.substr(2), &request->version)) {
        request->hasVersion = true;
        return true;
      }
      *err = "Invalid version: " + Printable(arg);
      return false;
    }
  }
  *err = "Invalid option: " + Printable(arg);
  return false;
}

// Writes the text to the -O@ file (appending, as the client does) or to standard output.
bool Deliver(const Request& request, const std::string& text) {
  if (request.outputFile.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushing here makes a failed write show up in the result instead of being lost at exit.
    return std::fflush(stdout) == 0;
  }
  if (AppendToFile(request.outputFile, text)) return true;
  // The output file is unusable at this point, so the reason goes to standard output instead.
  std::string line = "Cannot write " + Printable(request.outputFile) + "\r\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  return false;
}

// Errors go wherever normal output would go, including the -O@ file. The result of Deliver does
// not matter, since the exit code is kExitError either way.
int Fail(const Request& request, const std::string& message) {
  Deliver(request, message + "\r\n");
  return kExitError;
}

// The given code survives only if the text was delivered; a listing that found nothing but could
// not be written exits with 100, not 1.
int Succeed(const Request& request, const std::string& text, int code) {
  return Deliver(request, text) ? code : kExitError;
}

// Without a login, access depends on the database: one user with a password is enough to require
// -Y, while a database with no users, or only empty passwords, is open.
bool CheckLogin(const Database& db, const Request& request, std::string* err) {
  if (!request.hasLogin) {
    for (const User& user : db.users) {
      if (!user.password.empty()) {
        *err = "This database needs a user name and password: -Yuser,password";
        return false;
      }
    }
    return true;
  }
  const User* user = FindUser(db, request.user);
  // An unknown user and a wrong password end in the same message.
  if (user && user->password == request.password) return true;
  *err = "Invalid user name or password for " + Printable(request.user);
  return false;
}

std::string NotFound(const std::string& item) {
  return Printable(item) + " is not an existing filename or project";
}

// Finds the item as the client does: a deleted item cannot be reached by name.
bool Find(const Database& db, const Request& request, const std::vector<std::string>& parts,
          Location* location, std::string* err) {
  // False from LocateItem is a failure with its own message. A missing item is a true result with
  // kind kNone, which is turned into an error here, so callers see only a live file or project.
  if (!LocateItem(db, parts, location, err)) return false;
  if (location->kind == ItemKind::kNone)
    *err = NotFound(request.item);
  else if (location->deleted)
    *err = Printable(request.item) + " has been deleted.";
  else
    return true;
  return false;
}

// The labels of the projects above the item (the root first), oldest first.
bool LabelsAbove(const Database& db, const std::vector<std::string>& names,
                 std::vector<ProjectEvent>* labels, std::string* err) {
  labels->clear();
  // Stops before the item itself: for names {a, b} it reads the root and then "a", but not "b".
  // For the root there is nothing above, so the list stays empty.
  for (size_t depth = 0; depth < names.size(); ++depth) {
    ProjectRecord record;
    std::vector<std::string> above(names.begin(), names.begin() + static_cast<long>(depth));
    if (!ReadProjectRecord(ProjectFolder(db, above), &record, err)) return false;
    for (const ProjectEvent& event : record.events)
      if (event.action == ProjectAction::kLabeled) labels->push_back(event);
  }
  // Labels were gathered root first, and the stable sort keeps that order for labels made at the
  // same moment.
  std::stable_sort(
      labels->begin(), labels->end(),
      [](const ProjectEvent& a, const ProjectEvent& b) { return MadeAt(a) < MadeAt(b); });
  return true;
}

// Labels from above that came after the item was made.
std::vector<ProjectEvent> Since(const std::vector<ProjectEvent>& labels, const Moment& made) {
  std::vector<ProjectEvent> since;
  // A label made at the very same moment as the item is kept; only strictly earlier ones are
  // dropped.
  for (const ProjectEvent& label : labels)
    if (!(MadeAt(label) < made)) since.push_back(label);
  return since;
}

int RunDir(const Database& db, const Request& request, const std::vector<std::string>& parts,
           const FaultRule* fault) {
  Location location;
  std::string err;
  if (!Find(db, request, parts, &location, &err)) return Fail(request, err);
  if (location.kind == ItemKind::kFile)
    return Fail(request, Printable(request.item) + " is a file, not a project");
  Listing listing;
  if (!BuildListing(db, location.names, request.recursive, &listing, &err))
    return Fail(request, err);
  // Works on the finished text, so error messages sent through Fail are not shaped. The fault is
  // null when no rule applies to this call.
  ShapeOutput(fault, &listing.text);
  // An empty result is still delivered as text; only the exit code tells it apart.
  return Succeed(request, listing.text, listing.found ? kExitOk : kExitNothingFound);
}

// Fills location as well as record, because callers need location.names to find the file's folder
// again when they read its bytes.
bool ReadFileOf(const Database& db, const Request& request, const std::vector<std::string>& parts,
                FileRecord* record, Location* location, std::string* err) {
  if (!Find(db, request, parts, location, err)) return false;
  if (location->kind == ItemKind::kProject) {
    *err = Printable(request.item) + " is a project, not a file";
    return false;
  }
  return ReadFileRecord(FileFolder(db, location->names), record, err);
}

bool BuildProjectHistory(const Database& db, const Location& location, DateOrder order,
                         std::string* text, std::string* err) {
  std::string folder = ProjectFolder(db, location.names);
  ProjectRecord record;
  ProjectContents contents;
  std::vector<ProjectEvent> labels;
  if (!ReadProjectRecord(folder, &record, err) || !ReadProjectContents(folder, &contents, err) ||
      !LabelsAbove(db, location.names, &labels, err))
    return false;
  std::vector<FileRecord> files;
  for (const ContentsItem& item : contents.items) {
    // Subprojects are not descended into, and files deleted from the project add no history.
    if (item.project || item.deleted) continue;
    files.emplace_back();
    if (!ReadFileRecord(folder + "/f-" + StoredFolderName(item.name), &files.back(), err))
      return false;
  }
  // The first event stands for the making of the project. Without events there is no such moment,
  // so the labels stay unfiltered.
  if (!record.events.empty()) labels = Since(labels, MadeAt(record.events.front()));
  *text = FormatProjectHistory(record, files, order, labels);
  return true;
}

int RunHistory(const Database& db, const Request& request, const std::vector<std::string>& parts,
               const FaultRule* fault, DateOrder order) {
  Location location;
  std::string err;
  std::string text;
  if (!Find(db, request, parts, &location, &err)) return Fail(request, err);
  if (location.kind == ItemKind::kProject) {
    if (!BuildProjectHistory(db, location, order, &text, &err)) return Fail(request, err);
  } else {
    FileRecord record;
    std::vector<ProjectEvent> labels;
    if (!ReadFileRecord(FileFolder(db, location.names), &record, &err) ||
        !LabelsAbove(db, location.names, &labels, &err))
      return Fail(request, err);
    // The first entry gives the moment the file was made, so older labels from above do not appear
    // in its history.
    text = FormatHistory(record, order, Since(labels, MadeAt(record.entries.front())));
  }
  ShapeOutput(fault, &text);
  return Succeed(request, text, kExitOk);
}

// Writes one version into the folder under the given name.
int WriteVersion(const Request& request, const std::string& fileFolder, const HistoryEntry& found,
                 const std::string& folder, const std::string& name, const FaultRule* fault) {
  std::string bytes;
  std::string err;
  if (!ReadVersionBytes(fileFolder, found.version, &bytes, &err)) return Fail(request, err);
  // Shapes the bytes before they are written, so a fault shows in the fetched file itself and not
  // in printed output.
  ShapeOutput(fault, &bytes);
  std::string target = folder;
  // Turns "." into "./" and leaves a folder that already ends in either kind of slash alone.
  if (target.back() != '/' && target.back() != '\\') target += '/';
  target += name;
  if (!WriteWholeFile(target, bytes)) return Fail(request, "Cannot write " + Printable(target));
  if (request.setModificationTime && !SetFileModificationTime(target, ToLocalTimeT(found.date)))
    return Fail(request, "Cannot set the time of " + Printable(target));
  // Comes last, after the content and the time are in place. With -W the file is left as written.
  if (!request.writable) SetFileWritable(target, false);
  return kExitOk;
}

// The nearest project at or above `names` (the deepest first) that carries the label.
bool ProjectLabel(const Database& db, const std::vector<std::string>& names, size_t depth,
                  const std::string& label, ProjectEvent* found, std::string* err) {
  // Counts down through 0 without wrapping the unsigned index: the body sees depth first and 0,
  // the root, last. For names {a, b} and depth 2 it reads a/b, then a, then the root.
  for (size_t d = depth + 1; d-- > 0;) {
    ProjectRecord record;
    std::vector<std::string> above(names.begin(), names.begin() + static_cast<long>(d));
    if (!ReadProjectRecord(ProjectFolder(db, above), &record, err)) return false;
    // Within one project the first matching event in the record's order wins, and label case is
    // ignored.
    for (const ProjectEvent& event : record.events) {
      if (event.action != ProjectAction::kLabeled || !EqualsIgnoringCase(event.label, label))
        continue;
      *found = event;
      return true;
    }
  }
  // Not finding the label is not a failure: the result is true with an empty label, which callers
  // must test before using the event.
  found->label.clear();
  return true;
}

// After every entry the database holds.
Moment Now() {
  // A fixed moment instead of the clock, so asking for the latest tree does not depend on the
  // machine's time.
  DateTime last;
  ParseIsoDateTime("2099-12-31T23:59", &last);
  return EndOfMinute(last);
}

std::string MissingLabel(const Request& request) {
  return "Version \"" + request.label + "\" of " + Printable(request.item) + " does not exist";
}

// The project as the label has it: the tree at the moment of a label on it or
// above it, the parts that subprojects' own labels cover, then the files that
// carry the label themselves. Items deleted since are not rebuilt.
bool LabelledTree(const Database& db, const std::vector<std::string>& names,
                  const std::string& label, std::vector<TreeItem>* items, std::string* err) {
  // Keyed by path, so each later layer replaces what an earlier one put at the same path. The map
  // also sorts a project "a" before "a/x.txt", so a folder comes before its contents in the
  // result.
  std::map<std::string, TreeItem> merged;
  auto overlay = [&](const std::string& prefix, const std::vector<TreeItem>& add) {
    // Copied on purpose: the path is rewritten from relative to a subproject to relative to the
    // requested project, for example "x.txt" with prefix "sub/" becomes "sub/x.txt".
    for (TreeItem item : add) {
      item.path = prefix + item.path;
      if (!item.deletedNow) merged[item.path] = item;
    }
  };
  ProjectEvent own;
  std::vector<TreeItem> tree;
  // Starting at names.size() includes the project itself, so its own label is preferred to one
  // further up.
  if (!ProjectLabel(db, names, names.size(), label, &own, err)) return false;
  if (!own.label.empty()) {
    if (!BuildTreeAt(db, names, MadeAt(own), label, &tree, err)) return false;
    overlay("", tree);
  }
  std::vector<TreeItem> current;
  // The latest tree serves as the list of places to look for labels below the project, whether or
  // not a label on or above it was found.
  if (!BuildTreeAt(db, names, Now(), "", &current, err)) return false;
  for (const TreeItem& item : current) {
    if (item.deletedNow) continue;
    // Item paths are relative to the requested project: names {a} and path "b/c" give {a, b, c},
    // the full path ProjectFolder needs.
    std::vector<std::string> itemNames = names;
    std::string why;
    std::vector<std::string> below;
    ParseProjectPath("$/" + item.path, &below, &why);
    itemNames.insert(itemNames.end(), below.begin(), below.end());
    if (item.project) {
      ProjectRecord record;
      if (!ReadProjectRecord(ProjectFolder(db, itemNames), &record, err)) return false;
      for (const ProjectEvent& event : record.events) {
        if (event.action != ProjectAction::kLabeled || !EqualsIgnoringCase(event.label, label))
          continue;
        // Each matching label on the subproject is laid over the earlier ones, so for a path
        // covered twice the later event in the record decides.
        if (!BuildTreeAt(db, itemNames, MadeAt(event), label, &tree, err)) return false;
        // Adds the subproject itself, so a recursive get creates its folder even if the labelled
        // tree is empty.
        merged[item.path] = item;
        overlay(item.path + "/", tree);
      }
      continue;
    }
    FileRecord record;
    if (!ReadFileRecord(item.folder, &record, err)) return false;
    int version = LabelledVersion(record, label);
    const HistoryEntry* stored = StoredVersionOf(record, version);
    // A file without its own label keeps whatever version the project labels gave it, or stays out
    // of the result.
    if (!stored) continue;
    // Starts from the current item and changes only the version and its date.
    TreeItem labelled = item;
    labelled.version = version;
    labelled.versionDate = stored->date;
    merged[item.path] = labelled;
  }
  items->clear();
  for (const auto& item : merged) items->push_back(item.second);
  return true;
}

int GetProject(const Database& db, const Request& request, const Location& location,
               const FaultRule* fault) {
  std::vector<TreeItem> items;
  std::string err;
  if (!(request.label.empty() ? BuildTreeAt(db, location.names, Now(), "", &items, &err)
                              : LabelledTree(db, location.names, request.label, &items, &err)))
    return Fail(request, err);
  // An empty result means a missing label only when a label was asked for; an empty project
  // without one succeeds and writes nothing.
  if (!request.label.empty() && items.empty()) return Fail(request, MissingLabel(request));
  // The target folder itself must already exist. Only folders below it are created.
  if (!PathIsDirectory(request.folder))
    return Fail(request, "Folder " + Printable(request.folder) + " does not exist");
  std::string base = request.folder;
  if (base.back() != '/' && base.back() != '\\') base += '/';
  for (const TreeItem& item : items) {
    // A slash in the relative path means the item lies in a subproject, which only -R fetches.
    bool nested = item.path.find('/') != std::string::npos;
    if (nested && !request.recursive) continue;
    if (item.project) {
      if (request.recursive && !MakeDirectory(base + item.path))
        return Fail(request, "Cannot create " + Printable(base + item.path));
      continue;
    }
    // For "a/b/c.txt" the last slash is at 3, so the folder is base plus "a/b" and the name
    // written is "c.txt".
    size_t slash = item.path.rfind('/');
    std::string folder = slash == std::string::npos ? base : base + item.path.substr(0, slash);
    // A file the label covers in a project it does not cover.
    for (size_t at = item.path.find('/');
         request.recursive && at != std::string::npos && at <= slash;
         at = item.path.find('/', at + 1)) {
      // For "a/b/c.txt" this makes "a" and then "a/b", parents first. It runs again for every
      // nested file, so MakeDirectory has to accept a folder that is already there.
      if (!MakeDirectory(base + item.path.substr(0, at)))
        return Fail(request, "Cannot create " + Printable(base + item.path.substr(0, at)));
    }
    FileRecord record;
    if (!ReadFileRecord(item.folder, &record, &err)) return Fail(request, err);
    const HistoryEntry* found = StoredVersionOf(record, item.version);
    // An item with no stored version is passed over and the rest of the project is still fetched.
    if (!found) continue;
    int code =
        WriteVersion(request, item.folder, *found, folder,
                     slash == std::string::npos ? item.path : item.path.substr(slash + 1), fault);
    // The first failure ends the get; files written before it stay in place.
    if (code != kExitOk) return code;
  }
  return kExitOk;
}

int RunGet(const Database& db, const Request& request, const std::vector<std::string>& parts,
           const FaultRule* fault) {
  FileRecord record;
  Location location;
  std::string err;
  // Projects are looked for only with -VL or -R. Otherwise, and when this lookup fails or finds a
  // file, ReadFileOf repeats it and reports the error, so a plain GET of a project is refused
  // there.
  if ((!request.label.empty() || request.recursive) && Find(db, request, parts, &location, &err) &&
      location.kind == ItemKind::kProject)
    return GetProject(db, request, location, fault);
  if (!ReadFileOf(db, request, parts, &record, &location, &err)) return Fail(request, err);
  // Without -V a pinned path gives the version it holds.
  int version = request.hasVersion  ? request.version
                : record.pinned > 0 ? record.pinned
                                    : LastVersion(record);
  if (!request.label.empty()) {
    // The file's own label wins over a project's of the same name.
    version = LabelledVersion(record, request.label);
    ProjectEvent above;
    if (version == 0) {
      // The last name is the file itself, so the search starts at its own project: {a, f.txt}
      // gives depth 1, which reads "a" and then the root.
      if (!ProjectLabel(db, location.names, location.names.size() - 1, request.label, &above, &err))
        return Fail(request, err);
      // A project label has no file version of its own, so its moment is turned into the version
      // the file had then. A result of 0 is reported below as a missing label.
      if (!above.label.empty()) version = VersionAt(record, MadeAt(above));
    }
    if (version == 0) return Fail(request, MissingLabel(request));
  }

  // A numbered label holds the bytes, and the time, of the version it labels.
  const HistoryEntry* found = StoredVersionOf(record, version);
  if (!found)
    return Fail(request,
                "Version " + std::to_string(version) + " of " + record.path + " does not exist");
  if (!PathIsDirectory(request.folder))
    return Fail(request, "Folder " + Printable(request.folder) + " does not exist");
  // The name comes from the stored path after its last slash, not from the item as it was typed.
  return WriteVersion(request, FileFolder(db, location.names), *found, request.folder,
                      record.path.substr(record.path.rfind('/') + 1), fault);
}

}  // namespace

// args must hold at least the command name. The steps run in a fixed order: arguments, database,
// environment settings, delay, faults, login, item path, and the first one that fails ends the
// command.
int RunClientCommand(const std::vector<std::string>& args) {
  Request request;
  // Set before the loop below, since ReadArgument chooses the allowed options by it.
  request.command = UpperCase(args[0]);
  if (request.command != "DIR" && request.command != "HISTORY" && request.command != "GET")
    return Fail(request, "Unknown command: " + Printable(args[0]));
  // Every argument is read first, so that an error reaches the -O@ file wherever it stands.
  std::string err;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string argErr;
    // Only the first error is kept, though later arguments are still read.
    if (!ReadArgument(args[i], &request, &argErr) && err.empty()) err = argErr;
  }
  if (!err.empty()) return Fail(request, err);
  if (request.item.empty()) return Fail(request, "No project or file is named");

  Database db;
  const char* ssdir = std::getenv("SSDIR");
  // An unset SSDIR is a null pointer, which must not be turned into a string, so it is passed on
  // as empty text.
  if (!OpenDatabase(ssdir ? ssdir : "", &db, &err)) return Fail(request, err);

  // The date order stands for the Windows locale of the client's machine.
  DateOrder order = DateOrder::kMdy;
  const char* dateFormat = std::getenv("SS_DATEFORMAT");
  // An unset or empty variable keeps month, day, year; any other text must parse.
  if (dateFormat && *dateFormat && !ParseDateOrder(dateFormat, &order))
    return Fail(request, "Invalid SS_DATEFORMAT: " + Printable(dateFormat) + " (mdy, dmy or ymd)");

  // A slow share: every command waits this long before it does anything else.
  int delayMs = 0;
  const char* delay = std::getenv("SS_DELAY_MS");
  if (delay && *delay && (!ParseCount(delay, &delayMs) || delayMs > kMaxDelayMs))
    return Fail(request, "Invalid SS_DELAY_MS: " + Printable(delay) + " (0 to 600000)");
  if (delayMs > 0) SleepMilliseconds(delayMs);

  // The fault is found among the rules below, so both live in this function until the command has
  // finished.
  const FaultRule* fault = nullptr;
  std::vector<FaultRule> rules;
  const char* faultRules = std::getenv("SS_FAULTS");
  if (faultRules && *faultRules) {
    int call = 0;
    // A call is counted only when SS_FAULTS is set and its rules parse, so a malformed rule list
    // does not use up a call number.
    if (!ParseFaultRules(faultRules, &rules, &err) ||
        !CountCall(db.root, request.command, &call, &err))
      return Fail(request, err);
    fault = FindFault(rules, request.command, call, request.item, request.version);
    if (fault && fault->action == FaultAction::kFail)
      return Fail(request, "Injected fault: " + request.command + " call " + std::to_string(call) +
                               " fails");
    // Returns success without delivering anything, so the -O@ file is not touched either.
    if (fault && fault->action == FaultAction::kEmpty) return kExitOk;
    // Only a delay: after the wait the command carries on with its login check and normal work.
    if (fault && fault->action == FaultAction::kHang) SleepMilliseconds(fault->seconds * 1000);
  }

  // Without -Y the client takes the login from its environment, which keeps
  // the password off the command line.
  const char* envUser = std::getenv("SSUSER");
  // A login from -Y is taken whole. With "-Yann" the password stays empty even if SSPWD is set.
  if (!request.hasLogin && envUser && *envUser) {
    const char* envPassword = std::getenv("SSPWD");
    request.hasLogin = true;
    request.user = envUser;
    request.password = envPassword ? envPassword : "";
  }
  if (!CheckLogin(db, request, &err)) return Fail(request, err);
  std::vector<std::string> parts;
  if (!ParseProjectPath(request.item, &parts, &err))
    return Fail(request, "Invalid project path " + Printable(request.item) + ": " + err);
  if (request.command == "DIR") return RunDir(db, request, parts, fault);
  if (request.command == "HISTORY") return RunHistory(db, request, parts, fault, order);
  // The root with -VL or -R is a valid project get and goes on to RunGet; only the plain form is
  // refused here.
  if (parts.empty() && request.label.empty() && !request.recursive)
    return Fail(request, "$/ is a project, not a file");
  return RunGet(db, request, parts, fault);
}
