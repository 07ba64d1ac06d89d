// A recording svn.exe for the Windows end-to-end test, where no Subversion
// client can run. Every call appends to the file that TESSARK_SVN_RECORD
// names:
//   cwd <current directory>
//   cmd <the raw command line, GetCommandLineA>
//   file <content of the named file in the current directory>  (add, commit)
// with the file's bytes written as C escapes (\r, \n, \\, \xHH). It plays
// the part of import and checkout that the run needs: the checkout
// recreates the imported directory tree. It keeps a youngest revision (the
// import makes 1, each commit one more) and answers `info --show-item
// last-changed-revision` with it and `info --show-item repos-root-url` with
// file:///C:/repos/main. A commit with `--targets FILE` records
//   targets <the file's content>
// and one `file` line per path named. Copied as svnadmin.exe it records
//   value <content of the file named last>  (setrevprop)
//   kept <the copy of the --file batch, TESSARK_SVN_RECORD.batchN>  (load)
// and a load makes as many revisions as its batch holds Revision-number
// records.
// A call whose command line holds the text of TESSARK_SVN_FAIL exits 1;
// every other call exits 0.
#include <windows.h>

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
  while (sub < argc && (argv[sub][0] == '-' || std::strcmp(argv[sub - 1], "--message") == 0)) {
    ++sub;
  }
  const std::string subcommand = sub < argc ? argv[sub] : "";
  const bool withTargets = argc > 2 && std::strcmp(argv[argc - 2], "--targets") == 0;
  if (subcommand == "commit" && withTargets) {
    std::string targets;
    ReadAll(argv[argc - 1], &targets);
    text += "targets " + Escape(targets) + "\n";
    size_t pos = 0;
    for (size_t end; (end = targets.find('\n', pos)) != std::string::npos; pos = end + 1) {
      std::string bytes;
      text += "file " +
              (ReadAll(targets.substr(pos, end - pos), &bytes) ? Escape(bytes) : "(missing)") +
              "\n";
    }
    madeRevision();
  } else if (subcommand == "add" || subcommand == "commit") {
    std::string bytes;
    text += "file " + (ReadAll(argv[argc - 1], &bytes) ? Escape(bytes) : "(missing)") + "\n";
    if (subcommand == "commit") madeRevision();
  } else if (subcommand == "info" && argc > sub + 2) {
    // info --show-item ITEM TARGET: the item to standard output.
    const bool root = std::strstr(commandLine.c_str(), "repos-root-url") != nullptr;
    std::printf("%s\n", root ? "file:///C:/repos/main" : std::to_string(youngest).c_str());
  } else if (subcommand == "import") {
    madeRevision();
    std::vector<std::string> dirs;
    ListDirs(dir, "", &dirs);
    std::string tree;
    for (const std::string& d : dirs) tree += d + "\n";
    Save(treeFile, tree, "wb");
  } else if (subcommand == "checkout" && sub + 2 < argc) {
    // checkout URL ROOT [options]
    const std::string root = argv[sub + 2];
    MakeDirs(root);
    std::string tree;
    ReadAll(treeFile, &tree);
    size_t pos = 0;
    for (size_t end; (end = tree.find('\n', pos)) != std::string::npos; pos = end + 1) {
      CreateDirectoryA((root + "\\" + tree.substr(pos, end - pos)).c_str(), nullptr);
    }
  }
  if (!Save(record, text, "ab")) return 1;
  const char* fail = std::getenv("TESSARK_SVN_FAIL");
  return fail != nullptr && *fail != '\0' && commandLine.find(fail) != std::string::npos ? 1 : 0;
}
