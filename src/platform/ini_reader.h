// The INI reader: GetPrivateProfileStringA's rules over a file's text, so
// that the POSIX layer reads config.ini exactly as Windows does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessark {

/// The reader's buffer holds 999 characters and the terminator.
inline constexpr size_t kProfileValueMax = 999;

/// The value of `key` in `section` of the INI text `text` (a UTF-8 byte
/// order mark allowed), as GetPrivateProfileStringA with a buffer of 1000
/// gives it; `defaultValue` as that reader gives it when there is none.
std::string ProfileString(std::string_view text, const std::string& section, const std::string& key,
                          const std::string& defaultValue);

/// The keys of `section` that ProfileString finds a value for, in the
/// order of the text, each once (letter case ignored), spelt as first written.
std::vector<std::string> ProfileKeys(std::string_view text, const std::string& section);

/// `defaultValue` as the reader gives it: without its trailing blanks,
/// though never without its first character.
std::string ProfileDefault(std::string_view value);

}  // namespace tessark
