// The Subversion dump stream that the load target writes for svnadmin load
// and svnrdump load: format version 2, revision records with their log,
// author and date, node records that add folders and add or change files,
// file contents as full texts copied from files on disk, and the tree's
// own operations: deletes, and copies with history that add a path or
// replace the file there. No checksums: the loader computes and stores its
// own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tessark {

/// The svn:mime-type that svn add gives a file it takes for binary.
inline constexpr const char* kBinaryMimeType = "application/octet-stream";

/// How much of a file svn add reads to tell binary from text.
inline constexpr size_t kBinaryTestBytes = 1024;

/// Subversion's rule for a file's first kBinaryTestBytes bytes: binary when
/// they hold a NUL, or when more than 85 % of them lie outside 0x07-0x0D
/// and 0x20-0x7F. Empty data, and a lone UTF-8 byte order mark, are text.
bool LooksBinary(std::string_view head);

/// One file node: the file's contents replaced by the bytes of `source`.
struct DumpFileNode {
  std::string path;      ///< UTF-8, from the repository root, no leading "/"
  bool add = false;      ///< a new file; otherwise a change of one that exists
  std::string mimeType;  ///< svn:mime-type of an added file; empty: no property
  std::string source;    ///< the file on disk whose bytes are the contents
  uint64_t size = 0;     ///< the size of `source`
};

/// The stream's first line and the blank line after it.
bool WriteDumpHeader(OutputFile& out);

/// The record that opens revision `number`: svn:log (with LF line ends, as
/// Subversion requires), then svn:author and svn:date unless empty. Every
/// text is UTF-8.
bool WriteRevisionRecord(OutputFile& out, int32_t number, std::string_view log,
                         std::string_view author, std::string_view date);

/// A node record that adds the folder `path` (UTF-8, from the root).
bool WriteFolderAdd(OutputFile& out, std::string_view path);

/// A node record that adds or changes a file, its bytes copied from `source`.
bool WriteFileNode(OutputFile& out, const DumpFileNode& node);

/// A node record that deletes `path` and everything below it.
bool WriteDeleteNode(OutputFile& out, std::string_view path);

/// A copy with history: `path` added (or, for `replace`, the file there
/// replaced) as `fromPath` was in `fromRevision`, contents and properties
/// and all. svnrdump load makes nothing of a copy whose node names no
/// kind, so the kind of what is copied is always written.
struct DumpCopyNode {
  std::string path;      ///< UTF-8, from the repository root, no leading "/"
  bool folder = false;   ///< what is copied is a folder
  bool replace = false;  ///< `path` exists and is replaced
  std::string fromPath;  ///< UTF-8, from the root
  int32_t fromRevision = 0;
};

bool WriteCopyNode(OutputFile& out, const DumpCopyNode& node);

}  // namespace tessark
