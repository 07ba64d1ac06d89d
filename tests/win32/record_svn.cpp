// A recording svn.exe for the Windows end-to-end test, where no Subversion
// client can run. Every call appends to the file that TESSARK_SVN_RECORD
// names:
//   cwd <current directory>
//   cmd <the raw command line, GetCommandLineA>
//   file <content of the named file in the current directory>  (add, commit)
// with the file's bytes written as C escapes (\r, \n, \\, \xHH). It plays
// the part of import and checkout that the run needs: the checkout
// recreates the imported directory tree. It keeps a youngest revision (the
// import makes 1, each commit and each copy onto a URL one more) and answers `info --show-item
// last-changed-revision` with it and `info --show-item repos-root-url` with
// file:///C:/repos/main. A commit with `--targets FILE` records
//   targets <the file's content>
// and one `file` line per path named. Copied as svnadmin.exe it records
//   value <content of the file named last>  (setrevprop)
//   kept <the copy of the --file batch, TESSARK_SVN_RECORD.batchN>  (load)
// and a load makes as many revisions as its batch holds Revision-number
// records.
// Each revision it makes keeps its log (message and changed paths, "A" for
// a file added before, "M" for another), which `log -v -r N` prints as
// Subversion does; the checkout makes the root's .svn folder, and
// `cleanup`, `revert` and `update` change nothing.
// A call with --password-from-stdin records what arrives on its standard
// input, up to its end:
//   stdin <the bytes>
// A call whose command line holds the text of TESSARK_SVN_FAIL exits 1;
// every other call exits 0. One that holds the text of TESSARK_SVN_KILL
// ends its parent (Tessark) at once, as a power cut would, once it is
// recorded.
#include <windows.h>
// windows.h first: tlhelp32.h needs its types.
#include <tlhelp32.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Escape(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool ReadAll(const std::string& path, std::string* bytes) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes->append(buffer, n);
  std::fclose(in);
  return true;
}

bool Save(const std::string& path, const std::string& text, const char* mode) {
  FILE* out = std::fopen(path.c_str(), mode);
  if (out == nullptr) return false;
  std::fwrite(text.data(), 1, text.size(), out);
  return std::fclose(out) == 0;
}

// Every directory below `base` + `relative`, relative to `base`, parents first.
void ListDirs(const std::string& base, const std::string& relative,
              std::vector<std::string>* dirs) {
  WIN32_FIND_DATAA entry;
  const std::string here = relative.empty() ? base : base + "\\" + relative;
  HANDLE find = FindFirstFileA((here + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == ".." || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      continue;
    }
    const std::string child = relative.empty() ? name : relative + "\\" + name;
    dirs->push_back(child);
    ListDirs(base, child, dirs);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
}

// Creates `path` and its missing parents.
void MakeDirs(const std::string& path) {
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryA(path.c_str(), nullptr);
}

// The log of revisions, kept beside the record: TESSARK_SVN_RECORD.logN
// holds the changed paths, a blank line, then the message.
struct Logs {
  std::string record;

  void Save(int revision, const std::string& changes, const std::string& message) const {
    ::Save(record + ".log" + std::to_string(revision), changes + "\n" + message, "wb");
  }

  // `svn log -v -r N` of one revision; nothing for a revision it does not know.
  std::string Print(int revision) const {
    std::string kept;
    if (!ReadAll(record + ".log" + std::to_string(revision), &kept)) return "";
    const size_t blank = kept.find("\n\n");
    const std::string message = kept.substr(blank + 2);
    int lines = 1;
    for (char c : message) lines += c == '\n' ? 1 : 0;
    const std::string rule(72, '-');
    return rule + "\nr" + std::to_string(revision) + " | jo | 2004-01-01 00:00:00 +0000 | " +
           std::to_string(lines) + (lines == 1 ? " line" : " lines") + "\nChanged paths:\n" +
           kept.substr(0, blank + 1) + "\n" + message + "\n" + rule + "\n";
  }

  // The changed path of the file at `path` below the checked-out root.
  std::string Change(const std::string& path) const {
    std::string checkout, added;
    ReadAll(record + ".checkout", &checkout);
    ReadAll(record + ".added", &added);
    const size_t tab = checkout.find('\t');
    if (tab == std::string::npos) return "   ? " + path + "\n";
    std::string relative = path.substr(std::min(path.size(), tab + 1));
    for (char& c : relative) c = c == '\\' ? '/' : c;
    const bool isNew = ("\n" + added).find("\n" + path + "\n") != std::string::npos;
    return std::string("   ") + (isNew ? "A" : "M") + " " + checkout.substr(tab + 1) + "/" +
           relative + "\n";
  }
};

// Ends the process that started this one.
void KillParent() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, parent);
  if (process == nullptr) return;
  TerminateProcess(process, 137);
  CloseHandle(process);
}

// `dir` + `name`, without the "./" that keeps a name from looking like an option.
std::string InDirectory(const std::string& dir, std::string name) {
  if (name.compare(0, 2, "./") == 0 || name.compare(0, 2, ".\\") == 0) name.erase(0, 2);
  return dir + "\\" + name;
}

// The arguments that are URLs of the repository, in order.
std::vector<std::string> UrlArguments(int argc, char** argv) {
  std::vector<std::string> urls;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "file:", 5) == 0) urls.push_back(argv[i]);
  }
  return urls;
}

}  // namespace

int main(int argc, char** argv) {
  const char* record = std::getenv("TESSARK_SVN_RECORD");
  if (record == nullptr) {
    std::fputs("svn (recording): TESSARK_SVN_RECORD is not set\n", stderr);
    return 1;
  }
  const std::string commandLine = GetCommandLineA();
  char cwd[MAX_PATH];
  const std::string dir(cwd, GetCurrentDirectoryA(MAX_PATH, cwd));
  std::string text = "cwd " + dir + "\ncmd " + commandLine + "\n";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--password-from-stdin") != 0) continue;
    std::string input;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) {
      input.append(buffer, n);
    }
    text += "stdin " + Escape(input) + "\n";
    break;
  }

  const std::string treeFile = std::string(record) + ".tree";
  const std::string revisionFile = std::string(record) + ".revision";
  std::string revision;
  ReadAll(revisionFile, &revision);
  const int youngest = std::atoi(revision.c_str());
  auto madeRevision = [&] { Save(revisionFile, std::to_string(youngest + 1), "wb"); };

  std::string program = argv[0];
  for (char& c : program) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (program.size() >= 12 && program.compare(program.size() - 12, 12, "svnadmin.exe") == 0 &&
      argc > 4 && std::strcmp(argv[1], "load") == 0 && std::strcmp(argv[3], "--file") == 0) {
    // load --quiet --file BATCH REPOSITORY
    std::string batch;
    int batches = 1;
    while (GetFileAttributesA((std::string(record) + ".batch" + std::to_string(batches)).c_str()) !=
           INVALID_FILE_ATTRIBUTES) {
      ++batches;
    }
    const std::string kept = std::string(record) + ".batch" + std::to_string(batches);
    if (!ReadAll(argv[4], &batch) || !Save(kept, batch, "wb")) return 1;
    int made = 0;
    for (size_t at = batch.find("\nRevision-number: "); at != std::string::npos;
         at = batch.find("\nRevision-number: ", at + 1)) {
      ++made;
    }
    Save(revisionFile, std::to_string(youngest + made), "wb");
    text += "kept " + kept + "\n";
    return Save(record, text, "ab") ? 0 : 1;
  }
  if (program.size() >= 12 && program.compare(program.size() - 12, 12, "svnadmin.exe") == 0) {
    std::string bytes;
    text += "value " + (ReadAll(argv[argc - 1], &bytes) ? Escape(bytes) : "(missing)") + "\n";
    return Save(record, text, "ab") ? 0 : 1;
  }
  // The subcommand: the first word that is neither an option nor a message.
  int sub = 1;
  while (sub < argc && (argv[sub][0] == '-' || std::strcmp(argv[sub - 1], "--message") == 0 ||
                        std::strcmp(argv[sub - 1], "--file") == 0)) {
    ++sub;
  }
  const std::string subcommand = sub < argc ? argv[sub] : "";
  const bool withTargets = argc > 2 && std::strcmp(argv[argc - 2], "--targets") == 0;
  const Logs logs{record};
  std::string message;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--message") == 0) message = argv[i + 1];
    // A commit's message from a file (propset --file names a value instead).
    if (std::strcmp(argv[i], "--file") == 0 && subcommand == "commit")
      ReadAll(argv[i + 1], &message);
  }
  // The path of a URL of the repository, such as /Imported.
  auto pathOf = [](const std::string& url) {
    const std::string root = "file:///C:/repos/main";
    return url.compare(0, root.size(), root) == 0 ? url.substr(root.size()) : url;
  };
  if (subcommand == "commit" && withTargets) {
    std::string targets;
    ReadAll(argv[argc - 1], &targets);
    text += "targets " + Escape(targets) + "\n";
    size_t pos = 0;
    std::string changes;
    for (size_t end; (end = targets.find('\n', pos)) != std::string::npos; pos = end + 1) {
      std::string bytes;
      text += "file " +
              (ReadAll(targets.substr(pos, end - pos), &bytes) ? Escape(bytes) : "(missing)") +
              "\n";
      changes += logs.Change(targets.substr(pos, end - pos));
    }
    logs.Save(youngest + 1, changes, message);
    madeRevision();
  } else if (subcommand == "add" || subcommand == "commit") {
    std::string bytes;
    text += "file " + (ReadAll(argv[argc - 1], &bytes) ? Escape(bytes) : "(missing)") + "\n";
    const std::string path = InDirectory(dir, argv[argc - 1]);
    if (subcommand == "add") Save(std::string(record) + ".added", path + "\n", "ab");
    if (subcommand == "commit") {
      logs.Save(youngest + 1, logs.Change(path), message);
      madeRevision();
    }
  } else if (subcommand == "copy" && UrlArguments(argc, argv).size() == 2) {
    // copy [options] URL@REV URL: a revision made on the server.
    for (int i = 1; i + 1 < argc; ++i) {
      if (std::strcmp(argv[i], "--file") == 0) ReadAll(argv[i + 1], &message);
    }
    logs.Save(youngest + 1, "   A " + pathOf(UrlArguments(argc, argv)[1]) + "\n", message);
    madeRevision();
  } else if (subcommand == "log" && argc > sub + 2) {
    // log -v -r N ...
    for (int i = sub; i + 1 < argc; ++i) {
      if (std::strcmp(argv[i], "-r") == 0)
        std::fputs(logs.Print(std::atoi(argv[i + 1])).c_str(), stdout);
    }
  } else if (subcommand == "info" && argc > sub + 2) {
    // info --show-item ITEM TARGET: the item to standard output.
    const bool root = std::strstr(commandLine.c_str(), "repos-root-url") != nullptr;
    std::printf("%s\n", root ? "file:///C:/repos/main" : std::to_string(youngest).c_str());
  } else if (subcommand == "import") {
    std::vector<std::string> dirs;
    ListDirs(dir, "", &dirs);
    std::string tree;
    for (const std::string& d : dirs) tree += d + "\n";
    Save(treeFile, tree, "wb");
    std::string project;
    for (int i = sub + 1; i < argc; ++i) {
      if (std::strncmp(argv[i], "file:", 5) == 0) project = pathOf(argv[i]);
    }
    std::string changes = "   A " + project + "\n";
    for (std::string d : dirs) {
      for (char& c : d) c = c == '\\' ? '/' : c;
      changes += "   A " + project + "/" + d + "\n";
    }
    logs.Save(youngest + 1, changes, message);
    madeRevision();
  } else if (subcommand == "checkout" && sub + 2 < argc) {
    // checkout URL ROOT [options]
    const std::string root = argv[sub + 2];
    MakeDirs(root);
    CreateDirectoryA((root + "\\.svn").c_str(), nullptr);
    Save(std::string(record) + ".checkout", root + "\t" + pathOf(argv[sub + 1]), "wb");
    std::string tree;
    ReadAll(treeFile, &tree);
    size_t pos = 0;
    for (size_t end; (end = tree.find('\n', pos)) != std::string::npos; pos = end + 1) {
      CreateDirectoryA((root + "\\" + tree.substr(pos, end - pos)).c_str(), nullptr);
    }
  }
  if (!Save(record, text, "ab")) return 1;
  const char* kill = std::getenv("TESSARK_SVN_KILL");
  if (kill != nullptr && *kill != '\0' && commandLine.find(kill) != std::string::npos) KillParent();
  const char* fail = std::getenv("TESSARK_SVN_FAIL");
  return fail != nullptr && *fail != '\0' && commandLine.find(fail) != std::string::npos ? 1 : 0;
}
