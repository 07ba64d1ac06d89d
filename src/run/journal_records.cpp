/*
 * Turns values into the text of journal records and reads them back. Escape and Unescape are each
 * other's inverse, and Record joins escaped fields with raw tabs, so a reader can split at tabs
 * first and unescape afterwards. StateFields writes the names that the journal's reader looks up,
 * so the two must change together. The reading functions are strict and return false on malformed
 * text, leaving it to the caller to refuse the record.
 */
#include "run/journal_records.h"

#include <cstdio>
#include <cstdlib>

#include "base/dates.h"
#include "platform/local_time.h"

namespace tessark::journal_format {

// A field with the bytes that would break the line or its fields written
// as escapes, so that a record stays one line and the text stays legible.
std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The byte must be unsigned: as a negative char, one from 0x80 up would pass the test for
  // control bytes below and be escaped, and text in UTF-8 would no longer be legible.
  for (unsigned char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // Room for the backslash, the x, two digits and the closing null.
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& field, std::string* text) {
  text->clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      *text += field[i];
      continue;
    }
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\':
        *text += '\\';
        break;
      case 't':
        *text += '\t';
        break;
      case 'n':
        *text += '\n';
        break;
      case 'r':
        *text += '\r';
        break;
      case 'x': {
        // `i` stands on the x, so both digits must lie within the field. A bad first digit makes
        // `low` -1 as well, so one test covers both. For \x1F the result is 1 * 16 + 15 = 31.
        int high = i + 2 < field.size() ? HexDigit(field[i + 1]) : -1;
        int low = high >= 0 ? HexDigit(field[i + 2]) : -1;
        if (low < 0) return false;
        *text += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// One record: its kind and fields, tab-separated, ending in a line end.
std::string Record(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& field : fields) {
    // The tab depends on the line so far, so the first field, the kind, must not be empty; later
    // ones may be.
    if (!line.empty()) line += '\t';
    line += Escape(field);
  }
  return line + "\n";
}

const char* OutcomeName(Outcome outcome) {
  return outcome == Outcome::kDone ? "done" : "incomplete";
}

// The fields every state record ends with: the outcome so far and the
// counters of the summary.
std::string StateFields(const Run& run, Outcome outcome) {
  const RunCounters& c = run.counters;
  return Escape(std::string("outcome=") + OutcomeName(outcome)) +
         "\tcommands=" + std::to_string(c.commandsRun) +
         "\tfiles-migrated=" + std::to_string(c.filesMigrated) +
         "\trevisions-migrated=" + std::to_string(c.revisionsMigrated) +
         "\tchangesets-committed=" + std::to_string(c.changesetsCommitted) + "\n";
}

std::string DateField(int64_t seconds) {
  return SvnDate(seconds);
}

// Subversion's date form back to seconds since 1970.
bool ReadDateField(const std::string& text, int64_t* seconds) {
  CivilTime t{};
  int second = 0;
  char tail = 0;
  // Six values must be read. The fraction of a second is skipped and not counted, and a character
  // after the Z would make it seven, so trailing text is refused.
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%*dZ%c", &t.year, &t.month, &t.day, &t.hour,
                  &t.minute, &second, &tail) != 6) {
    return false;
  }
  *seconds = CivilSeconds(t.year, t.month, t.day, t.hour, t.minute, second);
  return true;
}

bool ReadNumber(const std::string& text, int64_t* number) {
  // Digits alone pass, so no sign or space. Eighteen of them fit an int64_t, which keeps atoll
  // from overflowing.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *number = std::atoll(text.c_str());
  return true;
}

bool ReadInt(const std::string& text, int32_t* number) {
  int64_t wide;
  if (!ReadNumber(text, &wide) || wide > 0x7fffffff) return false;
  *number = static_cast<int32_t>(wide);
  return true;
}

bool ReadNamed(const std::vector<std::string>& fields, Named* named) {
  for (size_t i = 1; i < fields.size(); ++i) {
    // The first equals sign divides name from value, so "message=a=b" gives the value "a=b". A
    // repeated name keeps its last value.
    size_t equals = fields[i].find('=');
    if (equals == std::string::npos) return false;
    (*named)[fields[i].substr(0, equals)] = fields[i].substr(equals + 1);
  }
  return true;
}

}  // namespace tessark::journal_format
