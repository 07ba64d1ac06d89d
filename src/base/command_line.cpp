#include "base/command_line.h"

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
  if (!text.empty() && text.find_first_of(" \t\"") == std::string_view::npos) {
    return std::string(text);
  }
  return QuoteAlways(text);
}

std::string QuoteAlways(std::string_view text) {
  std::string out = "\"";
  out += EscapeQuotes(text);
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

}  // namespace tessark
