// Fuzzes the project report reader. Besides crashes and sanitizer reports it
// checks the model's invariants.

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "sourcesafe/project_history.h"

namespace {

// Fields are made of lines and blanks, from the text before any NUL.
void CheckText(const std::string& text, tessark::LeadByteTest isLead) {
  if (text.find('\0') != std::string::npos) std::abort();
  // With a double-byte table a CR or LF can be the trail byte of a character, such as 0x81 0x0A,
  // so line ends are ruled out only for single-byte text.
  if (isLead == tessark::NoLeadBytes && text.find_first_of("\r\n") != std::string::npos) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tessark::FuzzInput input = tessark::SplitFuzzInput(data, size);
  const tessark::ProjectHistory history = tessark::ParseProjectHistory(input.text, input.isLead);
  // Input of zero bytes gives a view with a null pointer, which must not reach memchr.
  const bool hasNul =
      !input.text.empty() && std::memchr(input.text.data(), '\0', input.text.size()) != nullptr;
  // Checked both ways: a NUL must set the flag, and nothing else may.
  if (history.damaged != hasNul) std::abort();
  using tessark::ProjectAction;
  for (const tessark::ProjectEvent& e : history.events) {
    if (e.number < 0 || e.version < 0 || (e.fromAbove && e.number != 0)) std::abort();
    for (const std::string* text : {&e.name, &e.newName, &e.path, &e.actionLine, &e.user, &e.date,
                                    &e.time, &e.comment, &e.labelName, &e.labelComment}) {
      CheckText(*text, input.isLead);
    }
    // What each action carries.
    const bool withPath =
        e.action == ProjectAction::kShared || e.action == ProjectAction::kSharedPinned ||
        e.action == ProjectAction::kPinned || e.action == ProjectAction::kUnpinned ||
        e.action == ProjectAction::kMovedFrom || e.action == ProjectAction::kMovedTo;
    // A path shorter than two characters, an empty one included, also compares unequal and aborts.
    if (withPath && e.path.compare(0, 2, "$/") != 0) std::abort();
    const bool withVersion =
        e.action == ProjectAction::kSharedPinned || e.action == ProjectAction::kPinned;
    // Negative versions are already ruled out, so the other actions must carry exactly 0.
    if (withVersion != (e.version > 0)) std::abort();
    if ((e.action == ProjectAction::kRenamed) != !e.newName.empty()) std::abort();
    // An action added to the enum must carry a name unless it is exempted here.
    const bool named = e.action != ProjectAction::kCreated && e.action != ProjectAction::kLabeled &&
                       e.action != ProjectAction::kOther;
    if (named && e.name.empty()) std::abort();
  }
  // The count may exceed the capped list but never fall below it: 3 listed with a count of 2
  // aborts.
  if (history.missing.size() > static_cast<size_t>(tessark::kMaxListedMissing) ||
      static_cast<size_t>(history.missingCount) < history.missing.size()) {
    std::abort();
  }
  // Starting from 0 makes the first number at least 1, and a repeat such as 3, 3 aborts.
  int32_t previous = 0;
  for (int32_t n : history.missing) {
    if (n <= previous) std::abort();
    previous = n;
  }
  return 0;
}
