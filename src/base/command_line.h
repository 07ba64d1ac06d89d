// The Windows C-runtime convention for command lines: how a client splits
// the line it is given into arguments, and how Tessark writes an argument so
// that it arrives unchanged.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tessark {

/// Splits a command line as the Microsoft C runtime does for argv: blanks
/// and tabs separate arguments outside quotes; a double quote opens or
/// closes a quoted part; 2n backslashes before a quote give n backslashes
/// and the quote delimits; 2n+1 give n backslashes and a literal quote;
/// other backslashes are literal.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

/// The text to write between two double quotes so that it arrives as
/// `text`: each double quote, with the run of backslashes before it, becomes
/// twice those backslashes, one more, and the quote. A trailing run of
/// backslashes is left alone; callers whose text can end in a backslash use
/// QuoteArgument.
std::string EscapeQuotes(std::string_view text);

/// `text` in double quotes as one argument, whatever it holds: escaped, with
/// a trailing run of backslashes doubled so that it cannot eat the closing
/// quote (a Windows path ending in "\" stays one argument).
std::string QuoteAlways(std::string_view text);

/// `text` as one argument: unchanged when it holds no blank, tab or double
/// quote (and is not empty); otherwise as QuoteAlways writes it.
std::string QuoteArgument(std::string_view text);

/// A file name of the current directory as it stands on an svn command line
/// (inside its quotes): one that begins with "-" would be taken for an
/// option, so "./" goes in front; every other name stays as it is.
std::string SvnFileName(std::string_view name);

/// One argument of a command line in the form it is written, and the form
/// it is shown in (echoed, or named in a message): they differ only for a
/// password, which is never shown.
struct CommandArg {
  CommandArg() = default;
  /// A word written as it stands: a subcommand, a switch, a number.
  CommandArg(std::string word) : text(word), shown(std::move(word)) {}
  CommandArg(const char* word) : CommandArg(std::string(word)) {}

  std::string text;
  std::string shown;
  /// Bytes the child reads on its standard input in place of a value on
  /// the line, such as a password kept out of the process list.
  std::optional<std::string> input;
};

/// `value` always in quotes (QuoteAlways).
CommandArg Quoted(std::string_view value);

/// `value` in quotes only where it needs them (QuoteArgument).
CommandArg AsNeeded(std::string_view value);

/// `value` in quotes when it holds a blank or a tab, its quotes escaped
/// either way: the form of the tool paths and of the SourceSafe login.
CommandArg QuotedIfBlank(std::string_view value, LeadByteTest isLead);

/// A switch and its value as one argument, such as -GL"C:\dir" or -Yuser.
CommandArg Switch(std::string_view name, const CommandArg& value);

/// `value`, shown as `masked`.
CommandArg Secret(const CommandArg& value, const CommandArg& masked);

/// `option` on the line, with `bytes` for the child's standard input.
CommandArg WithInput(CommandArg option, std::string bytes);

/// A command line as its arguments, each in its own form.
struct Command {
  Command() = default;
  Command(std::initializer_list<CommandArg> list) : args(list) {}
  /// A line prepared whole, written and shown as it stands.
  Command(std::string line) : args{CommandArg(std::move(line))} {}
  Command(const char* line) : Command(std::string(line)) {}

  Command& Add(CommandArg arg) {
    args.push_back(std::move(arg));
    return *this;
  }
  Command& Add(std::initializer_list<CommandArg> list) {
    args.insert(args.end(), list);
    return *this;
  }
  /// An option of several arguments; an absent one (none) keeps the empty
  /// place it has always left on the line, so that the lines stay as they were.
  Command& Option(const std::vector<CommandArg>& option);

  /// The line the child is started with: the arguments, one blank apart.
  std::string Text() const;
  /// The same line with every password masked.
  std::string Shown() const;
  /// The bytes an argument gives the child's standard input; none when no
  /// argument has any.
  std::optional<std::string> Input() const;

  std::vector<CommandArg> args;
};

/// The options of every svn import and add. What arrives in the repository
/// must not depend on the operator's client configuration: no auto-props
/// (svn:eol-style=native would turn CRLF into LF), no global ignore patterns
/// (folders named old~ or .libs would vanish), no mime-types file. Subversion's
/// own detection of binary files stays, and so does the servers file. No
/// prompt either: the run has no one to answer it.
inline constexpr const char* kSvnAddOptions =
    "--non-interactive --no-auto-props --no-ignore --config-option "
    "config:miscellany:mime-types-file=";

}  // namespace tessark
