// The working copy's commit helpers and step writers that both its files
// use: inside working_copy and working_copy_tree only.
#pragma once

#include <initializer_list>
#include <string>

#include "base/command_line.h"
#include "plan/plan.h"
#include "subversion/working_copy.h"

namespace tessark {

// --- Commit helpers (working_copy.cpp).

/// The commit of `message`, always in quotes (one that ends in a backslash
/// must not eat the closing quote). A time-order message names every
/// version of its changeset and may outgrow what one argument (128 KiB on
/// Linux) or a whole command line (32,767 characters on Windows) can hold:
/// it goes in a work file, without a final line end, which would become
/// part of svn:log; in UTF-8, as the load target writes svn:log, whatever
/// the clients' locale. False when that file cannot be written.
bool AddMessage(const WorkingCopy& target, const std::string& message, Command* command);

/// `svn commit` of `message` at `depth`, with the server options.
bool CommitCommand(const WorkingCopy& target, const std::string& message, Command* command,
                   std::initializer_list<CommandArg> depth = {"--non-recursive"});

/// Commits the paths `targets` names, one per line, as one revision of
/// `message`. They are named in a work file, so that no command line
/// outgrows what Windows allows.
bool CommitListed(const WorkingCopy& target, const std::string& message, const std::string& targets,
                  std::initializer_list<CommandArg> depth);

/// Sets the author and date of `result`'s revision.
bool SignRevision(WorkingCopy& target, const PlanStep& step, StepResult* result);

// --- Steps with operations (working_copy_tree.cpp).

/// Whether `step` changes the tags (TAGS).
bool InTags(const PlanStep& step);

/// A tag step: one copy is made on the server; anything else (a promotion
/// replaces a file inside a tag) in a shallow checkout of SVNURL, with only
/// the paths it touches brought in.
StepResult WriteTagStep(WorkingCopy& target, const PlanStep& step);

/// A step of the tree as it was: its operations, then each version's bytes
/// at its landing paths, in one commit.
StepResult WriteTreeStep(WorkingCopy& target, const PlanStep& step);

}  // namespace tessark
