// Fault injection for testing the caller: SS_FAULTS holds rules separated by
// ";", each TARGET=ACTION.
//   TARGET  COMMAND#N       the N-th call of DIR, HISTORY or GET (counted from 1)
//           COMMAND#*       every call of the command
//           COMMAND:PATH    every call that names PATH (letter case ignored)
//           GET:PATH@V      every GET of version V of PATH (the number after the last @)
//   ACTION  fail            exit 100 with one line of text
//           hang:S          wait S seconds, then go on as usual
//           empty           exit 0 and write nothing
//           truncate        exit 0 and write only the first half of the report or file
//           cut:TEXT        exit 0 and write the report or file only up to the end of
//                           the first TEXT in it (TEXT as typed, line ends included;
//                           all of it when TEXT is absent)
//           omit:TEXT       exit 0 and leave out the block (the lines between two blank
//                           lines) that holds the first TEXT, as moving a label removes
//                           its old entry
// Calls are counted per command in faults.state in the database folder, only
// while SS_FAULTS is set, and only calls whose switches and SSDIR were valid;
// a lock on faults.lock makes calls that run at once count one after another.
// Rules that name a file (and version) do not depend on the counts, so they
// hit the same calls however many run at once.
#pragma once

#include <string>
#include <vector>

enum class FaultAction { kFail, kHang, kEmpty, kTruncate, kCut, kOmit };

struct FaultRule {
  std::string command;  // "DIR", "HISTORY" or "GET"
  int call = 0;         // 0: every call
  std::string path;     // not empty: calls naming this item
  int version = 0;      // with a path: only GET of this version; 0 any
  FaultAction action = FaultAction::kFail;
  int seconds = 0;
  std::string text;  // kCut: where the output ends; kOmit: what the block left out holds
};

bool ParseFaultRules(const std::string& text, std::vector<FaultRule>* rules, std::string* err);

/// Adds one to the command's count in dbRoot/faults.state and gives the new count.
bool CountCall(const std::string& dbRoot, const std::string& command, int* call, std::string* err);

/// What `fault` (null: none) leaves of the report or file `output`.
void ShapeOutput(const FaultRule* fault, std::string* output);

/// The first rule that matches the call, or null.
const FaultRule* FindFault(const std::vector<FaultRule>& rules, const std::string& command,
                           int call, const std::string& item, int version);
