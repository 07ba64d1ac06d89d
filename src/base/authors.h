// The AUTHORS file: SourceSafe user names to Subversion author names.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace tessark {

/// SourceSafe name with ASCII letters lowered, to the Subversion name.
using Authors = std::map<std::string, std::string>;

/// Reads lines "SourceSafe name = svn name"; a line whose first non-blank
/// is "#" is a comment, blank lines are skipped, blanks around names are
/// dropped. False at the first other line, with its number in `badLine`.
bool ParseAuthors(std::string_view text, Authors* authors, int* badLine);

/// True when `user` has a line of its own.
bool IsMapped(const Authors& authors, const std::string& user);

/// The Subversion name of `user`; `user` itself when it is not mapped.
std::string MapAuthor(const Authors& authors, const std::string& user);

}  // namespace tessark
