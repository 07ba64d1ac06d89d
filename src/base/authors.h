// The AUTHORS file: SourceSafe user names to Subversion author names.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tessark {

/// SourceSafe name in UTF-8 with ASCII letters lowered, to the Subversion
/// name in UTF-8.
using Authors = std::map<std::string, std::string>;

/// Reads UTF-8 text (a byte order mark allowed) of lines "SourceSafe name =
/// svn name"; a line whose first non-blank is "#" is a comment, blank lines
/// are skipped, blanks around names are dropped. False at the first other
/// line, or the first line that is not valid UTF-8 (then `notUtf8` is
/// true), with its number in `badLine`. `lineOf`, when given, receives the
/// number of the line of each name.
bool ParseAuthors(std::string_view text, Authors* authors, int* badLine, bool* notUtf8,
                  std::map<std::string, int>* lineOf = nullptr);

/// The Subversion author of `user`, a name as the client's reports write
/// it (their code page, which `platform.ToUtf8` converts): the name of its
/// line, or `user` itself when it has none, always in UTF-8. `mapped` says
/// which. False when `user` cannot be converted to UTF-8.
bool MapAuthor(Platform& platform, const Authors& authors, const std::string& user,
               std::string* author, bool* mapped);

}  // namespace tessark
