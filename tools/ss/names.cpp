/*
 * Checks names, labels, passwords and comments against fixed limits, splits and joins project
 * paths, and maps an item name to a folder name. Each check returns false at the first broken rule
 * and puts the reason in *why, which stays untouched on success. Length is tested before content,
 * because the tests of first and last characters need a non-empty string. ParseProjectPath applies
 * the name checks to each part of a path.
 */
#include "names.h"

#include <cstring>

#include "text.h"

namespace {

bool HasControlByte(const std::string& text, bool tabAllowed = false) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 && !(tabAllowed && c == '\t')) return true;
  return false;
}

// The text must not be empty, as front() and back() need a character.
bool BlankAtAnEnd(const std::string& text) {
  return text.front() == ' ' || text.back() == ' ';
}

// The first byte of `name` that is in `forbidden`, or a control byte.
bool CheckBytes(const std::string& name, const char* forbidden, std::string* why) {
  // Has to come before the loop: strchr also finds the terminating NUL, so a NUL byte would be
  // reported as a forbidden character.
  if (HasControlByte(name)) {
    *why = "name \"" + Printable(name) + "\" holds a control character";
    return false;
  }
  for (char c : name) {
    if (std::strchr(forbidden, c)) {
      *why = "name \"" + name + "\" holds '" + std::string(1, c) + "'";
      return false;
    }
  }
  return true;
}

bool CheckName(const std::string& name, const char* forbidden, std::string* why) {
  if (name.empty() || name.size() > kMaxName) {
    *why = "a name has 1 to 255 characters";
    return false;
  }
  if (!CheckBytes(name, forbidden, why)) return false;
  if (BlankAtAnEnd(name)) {
    *why = "name \"" + name + "\" begins or ends with a blank";
    return false;
  }
  // Only a leading "$" is refused; "a$b" passes.
  if (name.front() == '$') {
    *why = "name \"" + name + "\" begins with '$'";
    return false;
  }
  return true;
}

}  // namespace

bool CheckItemName(const std::string& name, std::string* why) {
  return CheckName(name, "?\"/\\<>*|:", why);
}

bool CheckProjectName(const std::string& name, std::string* why) {
  return CheckName(name, "?\"/\\<>*|:;", why);
}

bool CheckUserName(const std::string& name, std::string* why) {
  if (name.empty() || name.size() > kMaxUserName) {
    *why = "a user name has 1 to 31 characters";
    return false;
  }
  if (!CheckBytes(name, "!\"$%'()/:;<>?@[]\\{}=^|*", why)) return false;
  if (BlankAtAnEnd(name)) {
    *why = "user name \"" + name + "\" begins or ends with a blank";
    return false;
  }
  return true;
}

bool CheckLabelName(const std::string& name, std::string* why) {
  if (name.empty() || name.size() > kMaxLabel) {
    *why = "a label has 1 to 31 characters";
    return false;
  }
  // A tab inside a label is allowed; the test below refuses it at either end.
  if (HasControlByte(name, true)) {
    *why = "label \"" + Printable(name) + "\" holds a control character";
    return false;
  }
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  if (blank(name.front()) || blank(name.back())) {
    *why = "label \"" + Printable(name) + "\" begins or ends with a blank or tab";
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
  // Line breaks and other control bytes may stay, unlike in names.
  if (text.find('\0') != std::string::npos) {
    *why = "a comment holds no NUL byte";
    return false;
  }
  return true;
}

bool ParseProjectPath(const std::string& path, std::vector<std::string>* parts, std::string* why) {
  // When a later part is refused, the parts before it remain in the vector.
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
  // "$/" has returned above, so rest holds at least one byte. Only one slash is removed: "$/a/"
  // gives {a}, but "$/a//" leaves an empty last name, which is refused.
  if (rest.back() == '/') rest.pop_back();
  size_t start = 0;
  while (true) {
    size_t slash = rest.find('/', start);
    std::string name =
        rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    // The last part may be a file, so it gets the looser check: "$/a;b" passes, while "$/a;b/c"
    // fails because "a;b" must be a project there.
    if (!(slash == std::string::npos ? CheckItemName(name, why) : CheckProjectName(name, why)))
      return false;
    parts->push_back(name);
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string JoinProjectPath(const std::vector<std::string>& parts) {
  std::string path = "$";
  for (const std::string& part : parts) path += "/" + part;
  // The top project is written "$/", not the bare "$" the loop leaves.
  return parts.empty() ? "$/" : path;
}

std::string StoredFolderName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string folder;
  std::string folded = FoldCase(name);
  for (size_t i = 0; i < folded.size(); ++i) {
    char c = folded[i];
    // Unsigned, so that the shift and the mask below give 0 to 15 as indexes into kHex.
    unsigned char byte = static_cast<unsigned char>(c);
    bool lastDot = c == '.' && i + 1 == folded.size();  // Windows would drop it
    // NUL is excluded by hand because strchr would find the end of its list.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        (c != '\0' && !lastDot && std::strchr(" #&'+-._`~", c))) {
      folder += c;
    } else {
      // "%" is not among the plain characters and becomes "%25", so two names that differ after
      // folding never share a folder. "a." becomes "a%2E", and the bytes C3 9C become "%C3%9C".
      folder += '%';
      folder += kHex[byte >> 4];
      folder += kHex[byte & 15];
    }
  }
  return folder;
}
