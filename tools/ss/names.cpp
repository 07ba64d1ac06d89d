/*
 * Checks item names, user names, labels, passwords, comments and project paths, and turns item
 * names into folder names. A check that fails returns false and leaves a sentence for the user in
 * why; one that passes leaves why alone. ParseProjectPath splits a path and sends each part
 * through CheckItemName, and JoinProjectPath puts such parts together again.
 */
#include "names.h"

#include <cstring>

#include "text.h"

namespace {

const char kForbidden[] = "$@<>[]{}():;=^|*!/\\%?,\"";

bool HasControlByte(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

bool IsDeviceName(const std::string& name) {
  // The base ends at the first dot and loses trailing blanks, so "Con .txt" counts as con, while
  // "com0" and "com10" pass.
  std::string base = FoldCase(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

bool CheckItemName(const std::string& name, std::string* why) {
  if (name.empty()) {
    *why = "a name is empty";
    return false;
  }
  if (HasControlByte(name)) {
    *why = "name \"" + Printable(name) + "\" holds a control character";
    return false;
  }
  for (char c : name) {
    // strchr also finds the terminating NUL of kForbidden, so a NUL byte would count as forbidden
    // here; HasControlByte has turned it away before.
    if (std::strchr(kForbidden, c)) {
      *why = "name \"" + name + "\" holds '" + std::string(1, c) + "'";
      return false;
    }
  }
  if (name.front() == ' ' || name.back() == ' ' || name.back() == '.') {
    *why = "name \"" + name + "\" begins or ends with a blank or ends with a dot";
    return false;
  }
  if (IsDeviceName(name)) {
    *why = "name \"" + name + "\" is a device name on Windows";
    return false;
  }
  return true;
}

bool CheckUserName(const std::string& name, std::string* why) {
  if (!CheckItemName(name, why)) return false;
  if (name.size() > kMaxUserName) {
    *why = "user name \"" + name + "\" is longer than 31 characters";
    return false;
  }
  return true;
}

bool CheckLabelName(const std::string& name, std::string* why) {
  if (name.empty() || name.size() > kMaxLabel) {
    *why = "a label has 1 to 31 characters";
    return false;
  }
  // Labels are freer than item names: "v1.0 / beta" passes here, though CheckItemName refuses the
  // slash.
  if (HasControlByte(name) || name.find('"') != std::string::npos) {
    *why = "label \"" + Printable(name) + "\" holds a double quote or a control character";
    return false;
  }
  if (name.front() == ' ' || name.back() == ' ') {
    *why = "label \"" + name + "\" begins or ends with a blank";
    return false;
  }
  return true;
}

bool CheckPassword(const std::string& password, std::string* why) {
  if (password.empty() || HasControlByte(password)) {
    *why = "a password is not empty and holds no control characters";
    return false;
  }
  return true;
}

bool CheckCommentText(const std::string& text, std::string* why) {
  if (text.size() > kMaxComment) {
    *why = "a comment has at most 4096 characters";
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    *why = "a comment holds no NUL byte";
    return false;
  }
  return true;
}

// On failure parts can still hold the names read before the bad one, so its content counts only
// after true.
bool ParseProjectPath(const std::string& path, std::vector<std::string>* parts, std::string* why) {
  parts->clear();
  if (path.size() > kMaxProjectPath) {
    *why = "a project path has at most 259 characters";
    return false;
  }
  if (path == "$" || path == "$/") return true;
  if (path.compare(0, 2, "$/") != 0) {
    *why = "a project path begins with \"$/\"";
    return false;
  }
  std::string rest = path.substr(2);
  // rest is not empty here, as "$/" alone has returned above. One slash goes, so "$/a/b/" gives a
  // and b, while "$/a//b" yields an empty name that CheckItemName refuses.
  if (rest.back() == '/') rest.pop_back();
  size_t start = 0;
  while (true) {
    size_t slash = rest.find('/', start);
    std::string name =
        rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!CheckItemName(name, why)) return false;
    parts->push_back(name);
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string JoinProjectPath(const std::vector<std::string>& parts) {
  std::string path = "$";
  for (const std::string& part : parts) path += "/" + part;
  return parts.empty() ? "$/" : path;
}

std::string StoredFolderName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string folder;
  for (char c : FoldCase(name)) {
    // The unsigned copy keeps both table indexes within 0 to 15 for bytes above 0x7F: 0xE9 gives
    // 14 and 9, written "%E9".
    unsigned char byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        (c != '\0' && std::strchr(" #&'+-._`~", c))) {
      folder += c;
    } else {
      folder += '%';
      folder += kHex[byte >> 4];
      folder += kHex[byte & 15];
    }
  }
  return folder;
}
