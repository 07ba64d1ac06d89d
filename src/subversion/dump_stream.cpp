/*
 * Builds the records of a Subversion dump as text and writes them to an output file, copying file
 * contents in from disk. The stream needs its header first, then each revision record followed by
 * that revision's nodes; the caller keeps this order. Property blocks are put together before the
 * record's headers are written, because the headers state their length. The writers return false
 * when a write fails.
 */
#include "subversion/dump_stream.h"

namespace tessark {

namespace {

// Sizes count bytes, not characters: the value "bob" gives "V 3", and a single "ü" in UTF-8 gives
// "V 2".
void AddProperty(std::string& block, std::string_view name, std::string_view value) {
  block += "K " + std::to_string(name.size()) + "\n";
  block.append(name);
  block += "\nV " + std::to_string(value.size()) + "\n";
  block.append(value);
  block += "\n";
}

// CR LF and a lone CR become LF.
std::string WithLineFeeds(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR before an LF is dropped and the LF copied in the next round, so "a\r\nb\rc" becomes
    // "a\nb\nc".
    if (text[i] != '\r') {
      result += text[i];
    } else if (i + 1 == text.size() || text[i + 1] != '\n') {
      result += '\n';
    }
  }
  return result;
}

}  // namespace

bool LooksBinary(std::string_view head) {
  // All three bytes lie above 0x7F and would otherwise count as binary.
  if (head == "\xEF\xBB\xBF") return false;
  // The division below rounds down: of 1024 bytes, 871 binary ones give 850, still text, while 872
  // give 851, binary.
  size_t binary = 0;
  for (char c : head) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 0) return true;
    if (byte < 0x07 || (byte > 0x0D && byte < 0x20) || byte > 0x7F) ++binary;
  }
  // Subversion's own integer arithmetic, so that the edge falls where its does.
  return !head.empty() && binary * 1000 / head.size() > 850;
}

bool WriteDumpHeader(OutputFile& out) {
  return out.Write("SVN-fs-dump-format-version: 2\n\n");
}

bool WriteRevisionRecord(OutputFile& out, int32_t number, std::string_view log,
                         std::string_view author, std::string_view date) {
  std::string props;
  AddProperty(props, "svn:log", WithLineFeeds(log));
  if (!author.empty()) AddProperty(props, "svn:author", author);
  if (!date.empty()) AddProperty(props, "svn:date", date);
  props += "PROPS-END\n";
  // Includes the "PROPS-END" line but not the line feed written after the block. Both length
  // headers carry it, since a revision has no text.
  const std::string length = std::to_string(props.size());
  return out.Write("Revision-number: " + std::to_string(number) + "\nProp-content-length: " +
                   length + "\nContent-length: " + length + "\n\n" + props + "\n");
}

bool WriteFolderAdd(OutputFile& out, std::string_view path) {
  std::string record = "Node-path: ";
  record.append(path);
  record += "\nNode-kind: dir\nNode-action: add\n\n\n";
  return out.Write(record);
}

bool WriteFileNode(OutputFile& out, const DumpFileNode& node) {
  std::string record = "Node-path: " + node.path +
                       "\nNode-kind: file\nNode-action: " + (node.add ? "add" : "change") + "\n";
  // A change without a property block keeps the properties the file has.
  std::string props;
  if (!node.mimeType.empty()) {
    AddProperty(props, "svn:mime-type", node.mimeType);
    props += "PROPS-END\n";
    record += "Prop-content-length: " + std::to_string(props.size()) + "\n";
  }
  // Content-length is the sum of both parts: a 59-byte property block and a 100-byte file give
  // 159. `size` must match the file, because it is announced here before the bytes are copied.
  record += "Text-content-length: " + std::to_string(node.size) +
            "\nContent-length: " + std::to_string(props.size() + node.size) + "\n\n" + props;
  return out.Write(record) && out.AppendFile(node.source, 0, node.size) && out.Write("\n\n");
}

bool WriteDeleteNode(OutputFile& out, std::string_view path) {
  std::string record = "Node-path: ";
  record.append(path);
  record += "\nNode-action: delete\n\n\n";
  return out.Write(record);
}

bool WriteCopyNode(OutputFile& out, const DumpCopyNode& node) {
  // No length headers follow, so the node brings no contents or properties of its own.
  return out.Write("Node-path: " + node.path + "\nNode-kind: " + (node.folder ? "dir" : "file") +
                   "\nNode-action: " + (node.replace ? "replace" : "add") +
                   "\nNode-copyfrom-rev: " + std::to_string(node.fromRevision) +
                   "\nNode-copyfrom-path: " + node.fromPath + "\n\n\n");
}

}  // namespace tessark
