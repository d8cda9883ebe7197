// Words for the commands refusals print: each gives sh exactly the bytes it
// stands for, is one line of printable UTF-8 text that a terminal or a UTF-8
// message shows as it is, and runs nothing; the commands after a message are
// found only where they were put.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/shell_run.hpp"
#include "core/shell_word.hpp"
#include "json/utf8.hpp"

namespace {

bool one_printable_line(const std::string& word) {
  if (!vorn_json::is_valid_utf8(word)) return false;
  for (const unsigned char c : word)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

TEST(ShellWord, GivesTheShellTheTextsOwnBytesOnOnePrintableLine) {
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::vector<std::string> texts = {
      "plain",          "my wallet",       "sq'uote",          "bad\xff" "byte",     "$(touch MARK)",
      "`touch MARK`",   "semi;touch MARK", "100% \\n not a break", "-leading dash",  "tab\tand\nline",
      "esc\x1b[2J",     "\xe2\x80\xae" "reversed", "caf\xc3\xa9", "\xe2\x80", every_byte, "",
  };
  for (const auto& text : texts) {
    const auto word = vorn_core::one_line_shell_word(text);
    ASSERT_TRUE(word) << text;
    EXPECT_TRUE(one_printable_line(*word)) << *word;
    // `printf %s WORD` as sh runs it: the bytes come back whole, and nothing else ran.
    const auto run = vorn_test::run_shell("sh -c " + vorn_core::shell_word("printf %s " + *word + "; printf '|end'"));
    EXPECT_EQ(run.out, text + "|end") << *word;
  }
  // A command substitution drops a trailing line break: no word on one line.
  EXPECT_FALSE(vorn_core::one_line_shell_word("ends\n"));
  EXPECT_EQ(vorn_core::shell_word("ends\n"), "'ends\n'");
  EXPECT_EQ(vorn_core::path_word("-x/y"), "'./-x/y'");
  EXPECT_EQ(vorn_core::path_word("/a b"), "'/a b'");
}

TEST(ShellWord, CommandsAreFoundOnlyWhereTheyWerePut) {
  const std::string text = "folder /tmp/x\ntouch MARK # is open to all";
  EXPECT_TRUE(vorn_core::split_commands(text).commands.empty());
  const auto split = vorn_core::split_commands(vorn_core::with_commands(text, {"chmod 700 '/tmp/x'", "true"}));
  EXPECT_EQ(split.text, text);
  EXPECT_EQ(split.commands, (std::vector<std::string>{"chmod 700 '/tmp/x'", "true"}));
  // A word that cannot be printed on one line leaves the way out in words alone.
  EXPECT_EQ(vorn_core::with_way_out("x", "make it private", "chmod 700", {std::nullopt}),
            "x; make it private with chmod 700 (no command is printed: a name in it does not fit on one line)");
}

}  // namespace
