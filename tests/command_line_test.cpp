/*
 * Checks the splitting of a command line into arguments and the functions that quote text for one.
 * The first test holds SplitCommandLine to results written by hand; the others then use it to read
 * back what QuoteArgument, QuoteAlways, EscapeQuotes and SvnFileName produce. A change to the
 * splitter can therefore make the quoting tests fail too.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

namespace tessark {
namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheCRuntimeRules) {
  struct Case {
    // Written with C++ escapes, which halve when read. The row for 2n backslashes is really "a\\"
    // b: the two backslashes give one, the quote closes the argument, and b stands alone.
    const char* line;
    Args args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  lead  trail  ", {"lead", "trail"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"a b\"y", {"xa by"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"unterminated arg", {"unterminated arg"}},
      // Backslashes are literal unless a quote follows them.
      {"C:\\dir\\file", {"C:\\dir\\file"}},
      {"a\\\\b", {"a\\\\b"}},
      {"trailing\\", {"trailing\\"}},
      // 2n backslashes before a quote: n backslashes, the quote delimits.
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"\"C:\\dir\\\\\"", {"C:\\dir\\"}},
      // 2n+1: n backslashes and a literal quote.
      {"a\\\"b", {"a\"b"}},
      {"\"a\\\\\\\"b\"", {"a\\\"b"}},
      {"-GL\"C:\\work\\_migrate\\P\" -V3", {"-GLC:\\work\\_migrate\\P", "-V3"}},
      {"--message \"say \\\"hi\\\" (vss 2)\" \"f.c\"", {"--message", "say \"hi\" (vss 2)", "f.c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

// Whatever the text, writing it quoted and splitting it again gives it back.
TEST(QuoteArgument, RoundTripsThroughTheSplitter) {
  // The hard cases are the empty text, which would vanish without quotes, and the texts ending in
  // backslashes, which could escape the closing quote.
  const char* texts[] = {"plain",
                         "",
                         "two words",
                         "say \"hi\"",
                         "a\\\"b",
                         "end\\",
                         "end\\\\",
                         "tab\there",
                         "\\\\server\\x",
                         "\"",
                         "\\\"\\\"",
                         " lead",
                         "C:\\Migration Work\\FileList.txt",
                         "multi\r\nline"};
  for (const char* text : texts) {
    // The words on both sides show damage beyond the argument itself: a closing quote lost to a
    // backslash would draw next into the text, and the count would not be 3.
    Args args = SplitCommandLine("prog " + QuoteArgument(text) + " next");
    ASSERT_EQ(args.size(), 3u) << text;
    EXPECT_EQ(args[1], text);
    EXPECT_EQ(args[2], "next");
  }
  // The same texts again for QuoteAlways, which must read back equally well.
  for (const char* text : texts) {
    EXPECT_EQ(SplitCommandLine("prog " + QuoteAlways(text) + " next"),
              (Args{"prog", text, "next"}));
  }
  EXPECT_EQ(QuoteAlways("C:\\work\\dir"), "\"C:\\work\\dir\"");
  // Only the last backslash is doubled, because the closing quote follows it; the one after the
  // colon stays single.
  EXPECT_EQ(QuoteAlways("C:\\work\\"), "\"C:\\work\\\\\"");
  // QuoteArgument adds quotes only where the text needs them, unlike QuoteAlways.
  EXPECT_EQ(QuoteArgument("plain"), "plain");
  EXPECT_EQ(QuoteArgument("a b"), "\"a b\"");
}

// In a\"b the one backslash becomes two and the quote gains its own, three in all. A backslash at
// the end of the text is left alone, so a caller who puts a quote right after it must see to that
// itself.
TEST(EscapeQuotes, DoublesOnlyBackslashesBeforeAQuote) {
  struct Case {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"no quotes \\ here", "no quotes \\ here"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a\\\"b", "a\\\\\\\"b"},
      {"a\\\\\"b", "a\\\\\\\\\\\"b"},
      {"\\x\\", "\\x\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeQuotes(c.text), c.escaped) << c.text;
    // As a commit message: the message always ends in ")".
    std::string message = std::string(c.text) + " (vss 1)";
    // The closing parenthesis separates a final backslash, as in \x\, from the quote added here;
    // without it that quote would be read as part of the message.
    EXPECT_EQ(SplitCommandLine("\"" + EscapeQuotes(message) + "\""), Args{message});
  }
}

// Only a dash in first place matters: a-b and the name that starts with a space stay as they are.
// The byte above 127 must also pass unchanged.
TEST(SvnFileName, KeepsANameThatBeginsWithADashFromBeingAnOption) {
  struct Case {
    const char* name;
    const char* form;
  } cases[] = {
      {"a.txt", "a.txt"},     {"-a.txt", "./-a.txt"},
      {"--help", "./--help"}, {"-", "./-"},
      {"a-b", "a-b"},         {" -a", " -a"},
      {"my file", "my file"}, {"-my file", "./-my file"},
      {"caf\xe9", "caf\xe9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SvnFileName(c.name), c.form) << c.name;
    // Quoted as the commands write it, the client gets the form whole.
    EXPECT_EQ(SplitCommandLine("svn add " + QuoteAlways(SvnFileName(c.name))),
              (Args{"svn", "add", c.form}));
  }
}

}  // namespace
}  // namespace tessark
