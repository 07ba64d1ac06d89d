// The names a SourceSafe database accepts, and how they map to folders of the
// stand-in's database.
#pragma once

#include <string>
#include <vector>

constexpr size_t kMaxName = 255;
constexpr size_t kMaxProjectPath = 259;
constexpr size_t kMaxComment = 4096;
constexpr size_t kMaxLabel = 31;
constexpr size_t kMaxUserName = 31;

// The names the client accepts. Characters are bytes (the client's code page,
// UTF-8 here); control bytes never, as the records are lines.

/// A file name: 1 to 255 bytes, none of ? " / \ < > * | : or a control byte,
/// no blank at either end, not beginning with $ (a subproject's mark).
bool CheckItemName(const std::string& name, std::string* why);
/// A project name: as a file name, and no ;.
bool CheckProjectName(const std::string& name, std::string* why);
/// 1 to 31 bytes, none of ! " $ % ' ( ) / : ; < > ? @ [ ] \ { } = ^ | * or a
/// control byte, no blank at either end.
bool CheckUserName(const std::string& name, std::string* why);
/// 1 to 31 bytes, no blank or tab at either end, no control byte but the tab.
bool CheckLabelName(const std::string& name, std::string* why);
bool CheckPassword(const std::string& password, std::string* why);
bool CheckCommentText(const std::string& text, std::string* why);

/// "$", "$/" give no parts; "$/a/b" (one trailing "/" allowed) gives {a, b}:
/// project names, and a file or project name last.
bool ParseProjectPath(const std::string& path, std::vector<std::string>* parts, std::string* why);
std::string JoinProjectPath(const std::vector<std::string>& parts);

/// Folder name of a stored item: the name with ASCII letters lowered (names are
/// matched ignoring case, as SourceSafe does) and every byte outside letters,
/// digits and " #&'+-._`~" written as %XX, a dot at the end too (Windows drops
/// it). Always plain ASCII.
std::string StoredFolderName(const std::string& name);
