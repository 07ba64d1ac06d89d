/*
 * Splits command lines into arguments, writes arguments so that such splitting gives them back,
 * and joins them into whole lines. EscapeQuotes does the backslash counting inside an argument,
 * and QuoteAlways adds the outer quotes and treats the end. An argument carries its written and
 * its shown form side by side through every step, and the two meet the same joining code at the
 * end.
 */
#include "base/command_line.h"

#include "base/multibyte.h"

namespace tessark {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        // The run's meaning depends on what follows it, so it is counted whole first. Three
        // backslashes and a quote give one backslash and a literal quote; after two, the quote
        // stays unread and the next pass toggles on it.
        size_t run = 0;
        while (i < n && line[i] == '\\') ++run, ++i;
        if (i < n && line[i] == '"') {
          arg.append(run / 2, '\\');
          if (run % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(run, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Runtimes differ on "" inside quotes; Tessark never writes it, so the
        // plain rule serves: every unescaped quote toggles.
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    // Pushed even when empty, so `""` arrives as an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

std::string EscapeQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t run = 0;  // backslashes written just before the current position
  for (char c : text) {
    if (c == '"') {
      // The run is already in `out`, so adding run + 1 makes 2 * run + 1: one backslash and a
      // quote become three backslashes and the quote.
      out.append(run + 1, '\\');
      out += '"';
      run = 0;
      continue;
    }
    run = c == '\\' ? run + 1 : 0;
    out += c;
  }
  return out;
}

std::string QuoteArgument(std::string_view text) {
  // Empty text takes the quoted form, since unquoted it would vanish from the line.
  if (!text.empty() && text.find_first_of(" \t\"") == std::string_view::npos) {
    return std::string(text);
  }
  return QuoteAlways(text);
}

std::string QuoteAlways(std::string_view text) {
  std::string out = "\"";
  out += EscapeQuotes(text);
  // EscapeQuotes wrote this run once; the second copy makes `C:\a b\` end in `\\"`, where the
  // quote still closes.
  size_t trailing = 0;
  while (trailing < text.size() && text[text.size() - 1 - trailing] == '\\') ++trailing;
  out.append(trailing, '\\');
  out += '"';
  return out;
}

std::string SvnFileName(std::string_view name) {
  if (!name.empty() && name[0] == '-') return "./" + std::string(name);
  return std::string(name);
}

CommandArg Quoted(std::string_view value) {
  return CommandArg(QuoteAlways(value));
}

CommandArg AsNeeded(std::string_view value) {
  return CommandArg(QuoteArgument(value));
}

CommandArg QuotedIfBlank(std::string_view value, LeadByteTest isLead) {
  const bool blank = FindChar(value, ' ', isLead) != std::string_view::npos ||
                     FindChar(value, '\t', isLead) != std::string_view::npos;
  // Unlike AsNeeded, this turns an empty value into empty text, not into `""`.
  return CommandArg(blank ? QuoteAlways(value) : EscapeQuotes(value));
}

CommandArg Switch(std::string_view name, const CommandArg& value) {
  CommandArg arg;
  // Joining each form separately keeps a masked value masked. The value's `input` is not carried
  // over, so WithInput belongs around the finished switch.
  arg.text = std::string(name) + value.text;
  arg.shown = std::string(name) + value.shown;
  return arg;
}

CommandArg Secret(const CommandArg& value, const CommandArg& masked) {
  CommandArg arg;
  arg.text = value.text;
  arg.shown = masked.shown;
  return arg;
}

CommandArg WithInput(CommandArg option, std::string bytes) {
  option.input = std::move(bytes);
  return option;
}

Command& Command::Option(const std::vector<CommandArg>& option) {
  if (option.empty()) return Add(CommandArg());
  args.insert(args.end(), option.begin(), option.end());
  return *this;
}

namespace {

// One form of every argument, one blank apart.
std::string Joined(const std::vector<CommandArg>& args, std::string CommandArg::*form) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    line += args[i].*form;
  }
  return line;
}

}  // namespace

std::string Command::Text() const {
  return Joined(args, &CommandArg::text);
}

std::string Command::Shown() const {
  return Joined(args, &CommandArg::shown);
}

std::optional<std::string> Command::Input() const {
  for (const CommandArg& arg : args) {
    // The first argument with input wins, even if its bytes are empty.
    if (arg.input) return arg.input;
  }
  return std::nullopt;
}

}  // namespace tessark
