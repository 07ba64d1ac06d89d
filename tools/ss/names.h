// The names a SourceSafe database accepts, and how they map to folders of the
// stand-in's database.
#pragma once

#include <string>
#include <vector>

constexpr size_t kMaxProjectPath = 259;
constexpr size_t kMaxComment = 4096;
constexpr size_t kMaxLabel = 31;
constexpr size_t kMaxUserName = 31;

/// A file or project name: not empty, none of $ @ < > [ ] { } ( ) : ; = ^ | * ! / \ % ? ,
/// double quote or control bytes, no blank at either end, no trailing dot, no Windows
/// device name (CON, NUL, COM1, ...), so that every name can be written as a file.
bool CheckItemName(const std::string& name, std::string* why);
bool CheckUserName(const std::string& name, std::string* why);
bool CheckLabelName(const std::string& name, std::string* why);
bool CheckPassword(const std::string& password, std::string* why);
bool CheckCommentText(const std::string& text, std::string* why);

/// "$", "$/" give no parts; "$/a/b" (one trailing "/" allowed) gives {a, b}.
bool ParseProjectPath(const std::string& path, std::vector<std::string>* parts, std::string* why);
std::string JoinProjectPath(const std::vector<std::string>& parts);

/// Folder name of a stored item: the name with ASCII letters lowered (names are
/// matched ignoring case, as SourceSafe does) and every byte outside letters,
/// digits and " #&'+-._`~" written as %XX. Always plain ASCII.
std::string StoredFolderName(const std::string& name);
