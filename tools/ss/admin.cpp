// One file: the table of admin subcommands, the reading of their options and
// the dispatch over it are one list; the work itself lies in database,
// operations, generator and tree.
#include "admin.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "client.h"
#include "database.h"
#include "generator.h"
#include "names.h"
#include "operations.h"
#include "platform.h"
#include "text.h"
#include "tree.h"

namespace {

// Carries out the "ss admin" commands, which create and change a database from the command line
// and print or write out what it holds. RunAdminCommand finds the subcommand in a table,
// ParseInvocation sorts the arguments into positional ones and options by that table row, and Run
// opens the database and hands the work to the other modules. Helpers return false or a failing
// exit code and leave the reason in a shared err string, which RunAdminCommand prints once at the
// end. Positional counts are checked before Run, so the code behind it indexes the arguments
// without testing their number.
const char kUsage[] =
    "usage: ss admin create-db\r\n"
    "       ss admin adduser NAME [PASSWORD]\r\n"
    "       ss admin mkproj $/PROJECT [ENTRY]\r\n"
    "       ss admin add $/PROJECT/FILE LOCALFILE [ENTRY]\r\n"
    "       ss admin checkin $/PROJECT/FILE LOCALFILE [ENTRY]\r\n"
    "       ss admin label $/PROJECT[/FILE] LABEL [ENTRY] [--as block|version|checkin] "
    "[--version N]\r\n"
    "       ss admin delete|recover|destroy|purge|branch|unpin $/PROJECT/ITEM [ENTRY]\r\n"
    "       ss admin rename $/PROJECT/ITEM NEWNAME [ENTRY]\r\n"
    "       ss admin share $/PROJECT/FILE $/TARGET [--version N] [ENTRY]\r\n"
    "       ss admin pin $/PROJECT/FILE VERSION [ENTRY] [--as shared]\r\n"
    "       ss admin move $/PROJECT/SUB $/NEWPARENT [ENTRY]\r\n"
    "       ss admin rollback $/PROJECT/FILE VERSION [ENTRY]\r\n"
    "       ss admin tree $/PROJECT [--at DATE]\r\n"
    "       ss admin tree-at $/PROJECT DATE DIR\r\n"
    "       ss admin generate $/PROJECT --files N [--versions A[-B]] [--depth D] [--seed S] "
    "[--size BYTES]\r\n"
    "                [--labels block|version|checkin|mixed] [--order file|time]\r\n"
    "                [--operations] [--project-labels] (with --order time)\r\n"
    "       ss admin cat $/PROJECT/FILE VERSION\r\n"
    "       ss admin versions $/PROJECT/FILE\r\n"
    "ENTRY is [--comment TEXT] [--user NAME] [--date DATE].\r\n"
    "DATE is YYYY-MM-DDTHH:MM (local time); SSDIR names the database folder.\r\n";

// One row of the command table. The two bounds are inclusive and count what follows the
// subcommand's name, options left out. The options listed are those that take a value; the two
// switches of generate are handled in ParseInvocation instead.
struct Subcommand {
  const char* name;
  size_t minPositional;
  size_t maxPositional;
  std::vector<std::string> options;
};

// Must stay defined above kSubcommands: both are initialized at run time in the order they stand
// in, and the table copies this list.
const std::vector<std::string> kEntryOptions = {"--comment", "--user", "--date"};

// Takes its list by value and appends to that copy, so kEntryOptions stays as it is: {"--as"}
// becomes --as, --comment, --user, --date.
std::vector<std::string> EntryOptionsAnd(std::vector<std::string> more) {
  more.insert(more.end(), kEntryOptions.begin(), kEntryOptions.end());
  return more;
}

// Adding a row is not enough for a new command: Run needs a branch for its name, and kUsage a
// line.
const Subcommand kSubcommands[] = {
    {"create-db", 0, 0, {}},
    {"adduser", 1, 2, {}},
    {"mkproj", 1, 1, kEntryOptions},
    {"add", 2, 2, kEntryOptions},
    {"checkin", 2, 2, kEntryOptions},
    {"label", 2, 2, EntryOptionsAnd({"--as", "--version"})},
    {"delete", 1, 1, kEntryOptions},
    {"recover", 1, 1, kEntryOptions},
    {"destroy", 1, 1, kEntryOptions},
    {"purge", 1, 1, kEntryOptions},
    {"rename", 2, 2, kEntryOptions},
    {"share", 2, 2, EntryOptionsAnd({"--version"})},
    {"branch", 1, 1, kEntryOptions},
    {"pin", 2, 2, EntryOptionsAnd({"--as"})},
    {"unpin", 1, 1, kEntryOptions},
    {"move", 2, 2, kEntryOptions},
    {"rollback", 2, 2, kEntryOptions},
    {"tree", 1, 1, {"--at"}},
    {"tree-at", 3, 3, {}},
    {"generate",
     1,
     1,
     {"--files", "--versions", "--depth", "--seed", "--size", "--labels", "--order"}},
    {"cat", 2, 2, {}},
    {"versions", 1, 1, {}},
};

// The arguments of one call after sorting. An option given twice keeps its last value, and a
// switch is present with an empty value, so test for it with count and not by its text.
struct Invocation {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
};

// Returns the failing exit code so that a caller can report and leave in one statement.
int Error(const std::string& message) {
  std::string line = "ss admin: " + message + "\r\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return kExitError;
}

// Writes by length and not up to a terminating zero, because cat sends the bytes of stored files
// through here.
void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Sorts the arguments from index 2 on, since args[1] is the subcommand. With "label $/P/a.txt L1
// --version 3" the positional list gets the path and L1, and the options get --version with the
// value 3. Options may stand before, between or after the positional arguments. On failure the
// call may be partly filled, so it must not be used.
bool ParseInvocation(const Subcommand& sub, const std::vector<std::string>& args, Invocation* call,
                     std::string* err) {
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A single dash does not make an option: "-x" counts as a positional argument.
    if (arg.compare(0, 2, "--") != 0) {
      call->positional.push_back(arg);
      continue;
    }
    // Has to come before the general check below, which would take the next argument as the
    // switch's value.
    if (sub.name == std::string("generate") &&
        (arg == "--operations" || arg == "--project-labels")) {
      call->options[arg] = "";  // switches without a value
      continue;
    }
    bool known = false;
    for (const std::string& option : sub.options) known = known || option == arg;
    // Two failures share this test: an option the row does not list, and a listed one that stands
    // last and so has no value. The message tells them apart by known.
    if (!known || i + 1 == args.size()) {
      *err =
          known ? arg + " needs a value" : "unknown option " + Printable(arg) + " for " + sub.name;
      return false;
    }
    // The next argument is the value whatever it looks like, so a comment may itself begin with
    // two dashes; the increment keeps the loop from reading it again.
    call->options[arg] = args[++i];
  }
  if (call->positional.size() < sub.minPositional || call->positional.size() > sub.maxPositional) {
    *err = std::string("wrong number of arguments for ") + sub.name;
    return false;
  }
  return true;
}

// Gives an empty text both for an option left out and for one given empty. Where the difference
// matters, callers ask options.count first.
std::string Option(const Invocation& call, const std::string& name) {
  auto found = call.options.find(name);
  return found == call.options.end() ? std::string() : found->second;
}

// Puts the path as typed in front of the reason ParseProjectPath left in err, so the user sees
// which argument was refused.
bool ParseItemPath(const std::string& text, std::vector<std::string>* parts, std::string* err) {
  if (ParseProjectPath(text, parts, err)) return true;
  *err = "invalid project path " + Printable(text) + ": " + *err;
  return false;
}

bool ParseFilePath(const std::string& text, std::vector<std::string>* parts, std::string* err) {
  if (!ParseItemPath(text, parts, err)) return false;
  // No parts means the root $/ itself, which parses as a path but cannot name a file.
  if (!parts->empty()) return true;
  *err = "$/ is a project, not a file";
  return false;
}

// The user, date and comment of a new history entry, from the options.
bool ReadEntryOptions(const Database& db, const Invocation& call, HistoryEntry* entry,
                      std::string* err) {
  std::string userName = call.options.count("--user") ? Option(call, "--user") : "Admin";
  const User* user = FindUser(db, userName);
  if (!user) {
    *err = "no user " + Printable(userName) + " in the database";
    return false;
  }
  // Takes the name as the database spells it, not as it was typed.
  entry->user = user->name;
  if (!call.options.count("--date")) {
    entry->date = CurrentLocalDateTime();
  } else if (!ParseIsoDateTime(Option(call, "--date"), &entry->date)) {
    *err = "a date is written YYYY-MM-DDTHH:MM, years 1980 to 2099: " +
           Printable(Option(call, "--date"));
    return false;
  }
  std::string comment = Option(call, "--comment");
  if (!CheckCommentText(comment, err)) return false;
  // Trailing line ends of a typed comment carry nothing; inner blank lines stay.
  while (!comment.empty() && (comment.back() == '\n' || comment.back() == '\r')) comment.pop_back();
  // A comment made of nothing but line ends is empty by now and leaves the entry without comment
  // lines, just as no --comment does.
  if (!comment.empty()) entry->comment = SplitTypedLines(comment);
  return true;
}

// Turns --as and --version into a placement. onVersion is written only when --version is given, so
// the caller's 0 goes on to mean that no check-in was named. With neither option the label gets
// the block placement.
bool ReadLabelPlacement(const Invocation& call, LabelPlacement* placement, int* onVersion,
                        std::string* err) {
  std::string as = call.options.count("--as") ? Option(call, "--as") : "block";
  if (call.options.count("--version")) {
    // A label put on an older check-in goes into its entry, like --as checkin.
    if (!ParseCount(Option(call, "--version"), onVersion) || *onVersion == 0 ||
        call.options.count("--as") || call.options.count("--user") ||
        call.options.count("--date")) {
      *err = "--version N names a check-in and takes no --as, --user or --date";
      return false;
    }
    *placement = LabelPlacement::kOnCheckin;
    return true;
  }
  if (as == "block") {
    *placement = LabelPlacement::kBlock;
  } else if (as == "version") {
    *placement = LabelPlacement::kOwnVersion;
  } else if (as == "checkin") {
    // The label shares the check-in's entry, so it has no user or date of its own.
    if (call.options.count("--user") || call.options.count("--date")) {
      *err = "--as checkin takes the check-in's user and date: no --user or --date";
      return false;
    }
    *placement = LabelPlacement::kOnCheckin;
  } else {
    *err = "--as takes block, version or checkin: " + Printable(as);
    return false;
  }
  return true;
}

// Tests for a file first, so that a folder's name gets the same message as a path that cannot be
// read.
bool ReadLocalFile(const std::string& path, std::string* bytes, std::string* err) {
  if (PathIsFile(path) && ReadWholeFile(path, bytes)) return true;
  *err = "cannot read " + Printable(path);
  return false;
}

// Looks up the file without asking whether it is deleted; versions and cat read through here
// directly. Commands that append to a file's history go through ReadLiveFile, which adds that
// check.
bool ReadExistingFile(const Database& db, const std::vector<std::string>& parts, FileRecord* record,
                      std::string* err) {
  if (!FileExists(db, parts)) {
    *err = JoinProjectPath(parts) + " is not an existing file";
    return false;
  }
  return ReadFileRecord(FileFolder(db, parts), record, err);
}

// A file reachable by name: not deleted, nor in a deleted project.
bool ReadLiveFile(const Database& db, const std::vector<std::string>& parts, FileRecord* record,
                  std::string* err) {
  Location location;
  if (!LocateItem(db, parts, &location, err)) return false;
  // Without this test a check-in or a label would be appended to a deleted file.
  if (location.kind == ItemKind::kFile && location.deleted) {
    *err = JoinProjectPath(parts) + " has been deleted.";
    return false;
  }
  return ReadExistingFile(db, parts, record, err);
}

// Reads through a HistoryEntry so that project events follow the same rules for user, date and
// comment as file entries, then copies those three fields over.
bool ReadEventOptions(const Database& db, const Invocation& call, ProjectEvent* event,
                      std::string* err) {
  HistoryEntry entry;
  if (!ReadEntryOptions(db, call, &entry, err)) return false;
  event->user = entry.user;
  event->date = entry.date;
  event->comment = entry.comment;
  return true;
}

// Must name the same commands as the branches of RunProjectOperation. One listed here without a
// branch there would fail with an empty message, since no call would set ok or err.
bool IsProjectOperation(const std::string& name) {
  for (const char* known : {"delete", "recover", "destroy", "purge", "rename", "share", "branch",
                            "pin", "unpin", "move", "rollback"})
    if (name == known) return true;
  return false;
}

// Refuses 0 because 0 has a meaning of its own further on: ShareFile gets it when no --version was
// given, and PinFile gets it for an unpin.
bool ReadNumber(const std::string& text, const char* what, int* number, std::string* err) {
  if (ParseCount(text, number) && *number > 0) return true;
  *err = std::string(what) + " takes a version number: " + Printable(text);
  return false;
}

// The path and the entry options are read before any branch runs, so a bad date or an unknown user
// stops the command before it changes the database. In the chained branches the call that does the
// work stands last for the same reason.
int RunProjectOperation(const Database& db, const std::string& name, const Invocation& call,
                        std::string* err) {
  const std::vector<std::string>& args = call.positional;
  std::vector<std::string> parts, other;
  ProjectEvent base;
  if (!ParseItemPath(args[0], &parts, err) || !ReadEventOptions(db, call, &base, err))
    return kExitError;
  bool ok = false;
  int version = 0;
  if (name == "delete") {
    ok = DeleteItem(db, parts, base, err);
  } else if (name == "recover") {
    ok = RecoverItem(db, parts, base, err);
  } else if (name == "destroy" || name == "purge") {
    ok = DestroyItem(db, parts, name == "purge", base, err);
  } else if (name == "rename") {
    ok = RenameItem(db, parts, args[1], base, err);
  } else if (name == "share") {
    // The version stays 0 unless --version is given; a number that does not parse ends the chain
    // before ShareFile runs.
    ok = ParseItemPath(args[1], &other, err) &&
         (!call.options.count("--version") ||
          ReadNumber(Option(call, "--version"), "--version", &version, err)) &&
         ShareFile(db, parts, other, version, base, err);
  } else if (name == "branch") {
    ok = BranchFile(db, parts, base, err);
  } else if (name == "pin") {
    // Older clients write a pin of a path the project holds as a pinned share.
    base.sharedWording = call.options.count("--as") > 0;
    if (base.sharedWording && Option(call, "--as") != "shared") {
      *err = "--as takes shared for a pin: " + Printable(Option(call, "--as"));
      return kExitError;
    }
    ok = ReadNumber(args[1], "pin", &version, err) && PinFile(db, parts, version, base, err);
  } else if (name == "unpin") {
    ok = PinFile(db, parts, 0, base, err);
  } else if (name == "move") {
    ok = ParseItemPath(args[1], &other, err) && MoveProject(db, parts, other, base, err);
  } else if (name == "rollback") {
    ok = ReadNumber(args[1], "rollback", &version, err) &&
         RollBackFile(db, parts, version, base, err);
  }
  return ok ? kExitOk : kExitError;
}

// Reads "3" as 3 to 3 and "2-5" as 2 to 5. Without a dash the first substr takes the whole text
// and the maximum is copied from the minimum. "5-2" parses but fails the final comparison. The
// options may already be changed when this returns false.
bool ParseVersionRange(const std::string& text, GeneratorOptions* options) {
  size_t dash = text.find('-');
  if (!ParseCount(text.substr(0, dash), &options->minVersions)) return false;
  options->maxVersions = options->minVersions;
  if (dash != std::string::npos && !ParseCount(text.substr(dash + 1), &options->maxVersions))
    return false;
  return options->minVersions >= 1 && options->minVersions <= options->maxVersions &&
         options->maxVersions <= 9999;
}

// Options left out keep the values the caller's GeneratorOptions came with, apart from the order
// and the two switches, which are set on every successful call. Only --files is required.
bool ReadGeneratorOptions(const Invocation& call, GeneratorOptions* options, std::string* err) {
  int seed = 1;
  bool ok = call.options.count("--files") && ParseCount(Option(call, "--files"), &options->files);
  if (!ok) {
    *err = "generate needs --files N";
    return false;
  }
  if (call.options.count("--versions") && !ParseVersionRange(Option(call, "--versions"), options)) {
    *err = "--versions takes A or A-B with 1 <= A <= B <= 9999";
    return false;
  }
  if (call.options.count("--depth") &&
      (!ParseCount(Option(call, "--depth"), &options->depth) || options->depth > 8)) {
    *err = "--depth takes 0 to 8";
    return false;
  }
  if (call.options.count("--seed")) {
    if (!ParseCount(Option(call, "--seed"), &seed)) {
      *err = "--seed takes a number";
      return false;
    }
    options->seed = static_cast<std::uint64_t>(seed);
  }
  if (call.options.count("--size") && !ParseCount(Option(call, "--size"), &options->size)) {
    *err = "--size takes a number of bytes";
    return false;
  }
  if (call.options.count("--labels")) {
    static const std::map<std::string, GeneratedLabels> kLabels = {
        {"block", GeneratedLabels::kBlock},
        {"version", GeneratedLabels::kOwnVersion},
        {"checkin", GeneratedLabels::kOnCheckin},
        {"mixed", GeneratedLabels::kMixed}};
    auto found = kLabels.find(Option(call, "--labels"));
    if (found == kLabels.end()) {
      *err = "--labels takes block, version, checkin or mixed";
      return false;
    }
    options->labels = found->second;
  }
  std::string order = call.options.count("--order") ? Option(call, "--order") : "file";
  if (order != "file" && order != "time") {
    *err = "--order takes file or time";
    return false;
  }
  options->timeOrder = order == "time";
  options->operations = call.options.count("--operations") > 0;
  options->projectLabels = call.options.count("--project-labels") > 0;
  // Checked after the order is known, so --operations alone is refused: the order is then "file".
  if ((options->operations || options->projectLabels) && !options->timeOrder) {
    *err = "--operations and --project-labels need --order time";
    return false;
  }
  return true;
}

// Writes a tree as BuildTreeAt gives it into `dir`, which it makes: folders
// (empty ones too) and each file with the bytes of the version it held.
bool WriteTree(const std::vector<TreeItem>& items, const std::string& dir, std::string* err) {
  // Insists on a new folder, so the result never mixes with files from an earlier run. A failure
  // further down leaves what was written up to then in place.
  if (PathIsDirectory(dir) || PathIsFile(dir)) {
    *err = Printable(dir) + " exists already";
    return false;
  }
  if (!MakeDirectory(dir)) {
    *err = "cannot create " + Printable(dir);
    return false;
  }
  for (const TreeItem& item : items) {
    const std::string path = dir + "/" + item.path;
    if (item.project) {
      if (!MakeDirectory(path)) {
        *err = "cannot create " + Printable(path);
        return false;
      }
      continue;
    }
    // A version number may be a label's, which holds the bytes of the check-in before it.
    FileRecord record;
    const HistoryEntry* stored = nullptr;
    std::string bytes;
    if (!ReadFileRecord(item.folder, &record, err)) return false;
    // Reads by stored->version and not by item.version, as the two can differ: if check-in 2 is
    // followed by a label numbered 3, an item at version 3 gets the bytes of 2.
    if (!(stored = StoredVersionOf(record, item.version)) ||
        !ReadVersionBytes(item.folder, stored->version, &bytes, err)) {
      // Finding no stored version sets no message, so one is made here; a reason already given by
      // ReadVersionBytes is kept.
      if (err->empty())
        *err = "no bytes for version " + std::to_string(item.version) + " of " + item.path;
      return false;
    }
    if (!WriteWholeFile(path, bytes)) {
      *err = "cannot write " + Printable(path);
      return false;
    }
  }
  return true;
}

// Keeps a comment on one line and in one column of the tab-separated list that versions prints.
// Lines are joined by a backslash and n, and a backslash in the text is doubled, so the lines "a"
// and "b\c" come out as a\nb\\c and a typed backslash cannot be taken for a line break.
std::string EscapedComment(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\\n";
    for (char c : lines[i]) {
      if (c == '\\')
        text += "\\\\";
      else if (c == '\t')
        text += "\\t";
      else
        text += c;
    }
  }
  return text;
}

// Runs one parsed command by comparing names in turn, with a return in each branch. The order
// matters: what is left after the last named branch is treated as cat, so a table row without a
// branch would end up there.
int Run(const Subcommand& sub, const Invocation& call, std::string* err) {
  const char* ssdir = std::getenv("SSDIR");
  // getenv gives null when SSDIR is not set, and a std::string must not be built from null.
  std::string root = ssdir ? ssdir : "";
  std::string name = sub.name;
  const std::vector<std::string>& args = call.positional;
  // Comes before OpenDatabase, as there is no database to open yet.
  if (name == "create-db") return CreateDatabase(root, err) ? kExitOk : kExitError;

  Database db;
  if (!OpenDatabase(root, &db, err)) return kExitError;
  std::vector<std::string> parts;
  if (name == "adduser") {
    User user{args[0], args.size() > 1 ? args[1] : ""};
    // The password is checked only when one was typed; without it the user gets an empty one.
    if (!CheckUserName(user.name, err) || (args.size() > 1 && !CheckPassword(user.password, err)))
      return kExitError;
    return AddUser(db, user, err) ? kExitOk : kExitError;
  }
  if (name == "mkproj") {
    ProjectEvent base;
    return ParseItemPath(args[0], &parts, err) && ReadEventOptions(db, call, &base, err) &&
                   CreateProject(db, parts, base, err)
               ? kExitOk
               : kExitError;
  }
  if (IsProjectOperation(name)) return RunProjectOperation(db, name, call, err);
  if (name == "tree") {
    DateTime at;
    // Without --at the tree is taken at the last minute of 2099, the last year a date may have, so
    // that no entry is cut off by its date.
    ParseIsoDateTime("2099-12-31T23:59", &at);
    std::vector<TreeItem> items;
    if (call.options.count("--at") && !ParseIsoDateTime(Option(call, "--at"), &at)) {
      *err = "--at takes YYYY-MM-DDTHH:MM: " + Printable(Option(call, "--at"));
      return kExitError;
    }
    if (!ParseItemPath(args[0], &parts, err) ||
        !BuildTreeAt(db, parts, EndOfMinute(at), "", &items, err))
      return kExitError;
    for (const TreeItem& item : items)
      Print(item.project ? item.path + "/\r\n"
                         : item.path + "\t" + std::to_string(item.version) + "\r\n");
    return kExitOk;
  }
  if (name == "tree-at") {
    DateTime at;
    std::vector<TreeItem> items;
    if (!ParseIsoDateTime(args[1], &at)) {
      *err = "tree-at takes YYYY-MM-DDTHH:MM: " + Printable(args[1]);
      return kExitError;
    }
    // WriteTree stands last, so a bad path or a tree that cannot be built leaves no folder behind.
    return ParseItemPath(args[0], &parts, err) &&
                   BuildTreeAt(db, parts, EndOfMinute(at), "", &items, err) &&
                   WriteTree(items, args[2], err)
               ? kExitOk
               : kExitError;
  }
  if (name == "generate") {
    GeneratorOptions options;
    GeneratorSummary summary;
    if (!ParseItemPath(args[0], &parts, err) || !ReadGeneratorOptions(call, &options, err) ||
        !GenerateProject(db, parts, options, &summary, err))
      return kExitError;
    Print("Generated " + JoinProjectPath(parts) + ": " + std::to_string(summary.projects) +
          " projects, " + std::to_string(summary.files) + " files, " +
          std::to_string(summary.versions) + " versions, " + std::to_string(summary.labels) +
          " labels\r\n");
    return kExitOk;
  }

  // A label may go on a project or a file, and only the database can tell which. A file goes on to
  // the code below, and so does a path that does not parse, which ParseFilePath then reports.
  if (name == "label" && ParseItemPath(args[0], &parts, err)) {
    Location location;
    if (!LocateItem(db, parts, &location, err)) return kExitError;
    if (location.kind == ItemKind::kProject) {
      // A project's label is always an entry with a number of its own.
      ProjectEvent base;
      if (call.options.count("--as") || call.options.count("--version")) {
        *err = "a project label takes no --as or --version";
        return kExitError;
      }
      return ReadEventOptions(db, call, &base, err) && CheckLabelName(args[1], err) &&
                     LabelProject(db, parts, args[1], base, err)
                 ? kExitOk
                 : kExitError;
    }
  }
  if (!ParseFilePath(args[0], &parts, err)) return kExitError;
  if (name == "add" || name == "checkin" || name == "label") {
    HistoryEntry entry;
    std::string bytes;
    if (!ReadEntryOptions(db, call, &entry, err)) return kExitError;
    if (name == "label") {
      FileRecord record;
      LabelPlacement placement;
      int onVersion = 0;
      entry.label = args[1];
      // Options, label name and file are all checked before AppendLabel changes anything.
      return ReadLabelPlacement(call, &placement, &onVersion, err) &&
                     CheckLabelName(entry.label, err) && ReadLiveFile(db, parts, &record, err) &&
                     AppendLabel(db, parts, entry, placement, err, onVersion)
                 ? kExitOk
                 : kExitError;
    }
    // Read before the database is touched, so a missing local file leaves the history as it was.
    if (!ReadLocalFile(args[1], &bytes, err)) return kExitError;
    if (name == "checkin") {
      FileRecord record;
      return ReadLiveFile(db, parts, &record, err) && AppendVersion(db, parts, entry, bytes, err)
                 ? kExitOk
                 : kExitError;
    }
    FileRecord record;
    record.path = JoinProjectPath(parts);
    // A new file starts with one entry, numbered 1, and passes its bytes as a list of one to
    // match.
    entry.version = 1;
    record.entries.push_back(entry);
    return AddFile(db, parts, record, {bytes}, err) ? kExitOk : kExitError;
  }

  FileRecord record;
  if (!ReadExistingFile(db, parts, &record, err)) return kExitError;
  if (name == "versions") {
    for (const HistoryEntry& entry : record.entries) {
      // Entries of other kinds are left out, so the printed numbers need not be consecutive.
      if (entry.kind != EntryKind::kVersion) continue;
      Print(std::to_string(entry.version) + "\t" + entry.user + "\t" +
            FormatIsoDateTime(entry.date) + "\t" + EscapedComment(entry.comment) + "\r\n");
    }
    return kExitOk;
  }
  int version = 0;
  std::string bytes;
  const HistoryEntry* stored = nullptr;
  // The number must parse before it is looked up, and the entry found may carry a lower number
  // than the one asked for, which is why the bytes are read by stored->version.
  if (!ParseCount(args[1], &version) || !(stored = StoredVersionOf(record, version))) {
    *err = "version " + Printable(args[1]) + " of " + record.path + " does not exist";
    return kExitError;
  }
  if (!ReadVersionBytes(FileFolder(db, parts), stored->version, &bytes, err)) return kExitError;
  Print(bytes);
  return kExitOk;
}

}  // namespace

// Prints an error at most once, whichever step failed. Without a subcommand it shows the usage on
// standard output but still returns the failing exit code.
int RunAdminCommand(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    Print(kUsage);
    return kExitError;
  }
  for (const Subcommand& sub : kSubcommands) {
    if (args[1] != sub.name) continue;
    Invocation call;
    std::string err;
    if (!ParseInvocation(sub, args, &call, &err)) return Error(err);
    int code = Run(sub, call, &err);
    if (code != kExitOk) return Error(err);
    // Output is buffered, so a full disk may show only when the buffer is flushed; a failure here
    // turns a finished command into an error.
    return std::fflush(stdout) == 0 ? kExitOk : Error("cannot write to standard output");
  }
  return Error("unknown command " + Printable(args[1]) + " (ss admin alone shows the commands)");
}
