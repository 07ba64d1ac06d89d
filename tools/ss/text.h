// Small string helpers shared by the stand-in's modules.
#pragma once

#include <string>
#include <vector>

/// Lower-cases ASCII letters only; other bytes (UTF-8 included) stay.
std::string FoldCase(const std::string& text);
std::string UpperCase(const std::string& text);
bool EqualsIgnoringCase(const std::string& a, const std::string& b);
bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix);

/// Whole-string decimal number without sign, at most 9 digits.
bool ParseCount(const std::string& text, int* value);

/// Splits text as typed into lines at "\r\n", "\n" or "\r".
std::vector<std::string> SplitTypedLines(const std::string& text);

/// The text with every control byte shown as '?', for one-line messages.
std::string Printable(const std::string& text);

std::string PadRight(const std::string& text, size_t width);
std::string PadLeft(const std::string& text, size_t width);
