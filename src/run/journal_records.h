// The journal's record format, shared by its reader and its writers: one
// record a line, its kind and fields tab-separated, the bytes that would
// break a line or a field written as escapes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "services/run.h"

namespace tessark::journal_format {

inline constexpr const char* kHeader = "Tessark journal";
inline constexpr const char* kFormat = "1";

/// An operation's kind as its record names it, in TreeOperationKind's order.
inline constexpr const char* kOperationKinds[] = {"folder", "delete", "copy", "replace"};

/// A field with the bytes that would break the line or its fields written
/// as escapes, so that a record stays one line and the text stays legible.
std::string Escape(const std::string& text);
/// The field's text back; false when an escape is malformed.
bool Unescape(const std::string& field, std::string* text);
/// One record: its kind and fields, tab-separated, ending in a line end.
std::string Record(std::initializer_list<std::string> fields);
const char* OutcomeName(Outcome outcome);
/// The fields every state record ends with: the outcome so far and the
/// counters of the summary.
std::string StateFields(const Run& run, Outcome outcome);
std::string DateField(int64_t seconds);
/// Subversion's date form back to seconds since 1970.
bool ReadDateField(const std::string& text, int64_t* seconds);
bool ReadNumber(const std::string& text, int64_t* number);
bool ReadInt(const std::string& text, int32_t* number);

/// The named fields of a state record, after its kind.
using Named = std::map<std::string, std::string>;
bool ReadNamed(const std::vector<std::string>& fields, Named* named);

}  // namespace tessark::journal_format
