/*
 * Checks how raw preset bytes are split into tokens, apart from what the tokens mean. The table
 * rows go through tokens_of, which drives a TokenReader over a string buffer and collects what it
 * delivers. Two further tests look at when the reader reports the end and at a very long token. A
 * caller has to use each token before it asks ended(), since the last token arrives with the end
 * already reported.
 */
#include "preset/preset_tokens.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ondrel::detail {
namespace {

using namespace std::string_literals;

// Every token up to the first empty one (or the end of the input).
std::vector<std::string> tokens_of(const std::string& bytes) {
  std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
  TokenReader reader(buffer);
  std::vector<std::string> tokens;
  std::string token;
  for (;;) {
    reader.next(token);
    // An empty token stands for the end of the input, and an empty quoted token cannot be told
    // from it. That is why the row with an empty pair of quotes stops after its first token.
    if (token.empty()) break;
    tokens.push_back(token);
    if (reader.ended()) break;
  }
  return tokens;
}

struct TokenCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> tokens;
};

class Tokens : public testing::TestWithParam<TokenCase> {};

TEST_P(Tokens, SplitsAsExpected) {
  EXPECT_EQ(tokens_of(GetParam().bytes), GetParam().tokens);
}

// Vertical tabs and form feeds are skipped before a token but do not end one, so the first row
// keeps both at the end of d. Quotes and comment marks likewise count only where a token starts.
const TokenCase token_cases[] = {
    {"white_space_of_every_kind", " a\tb\nc\r\n\v\fd\f\v e ", {"a", "b", "c", "d\f\v", "e"}},
    {"vertical_tab_and_form_feed_stay_inside_a_token", "a\vb c\fd", {"a\vb", "c\fd"}},
    {"block_comment", "a /* b c */ d", {"a", "d"}},
    {"block_comment_across_lines_and_stars", "a /** b\n * c **/d", {"a", "d"}},
    {"block_comment_needs_its_own_close", "a /*/ b */ c", {"a", "c"}},
    {"unterminated_block_comment_ends_the_input", "a /* b c", {"a"}},
    {"line_comment_ends_at_newline", "a // b c\nd", {"a", "d"}},
    {"line_comment_ends_at_carriage_return", "a // b\rc", {"a", "c"}},
    {"comments_in_a_row_are_all_skipped", "a /* b */ /* c */ // d\n// e\n/**/f", {"a", "f"}},
    {"comment_only_at_the_start_of_a_token", "a/*b*/ c//d", {"a/*b*/", "c//d"}},
    {"lone_slash_is_ordinary", "/ /a a/ /", {"/", "/a", "a/", "/"}},
    {"quoted_spaces_become_underscores", "\"a b  c\" d", {"a_b__c", "d"}},
    {"quoted_single_space_is_an_underscore", "\" \"", {"_"}},
    {"quoted_keeps_tabs_and_newlines", "\"a\tb\nc\"", {"a\tb\nc"}},
    {"quote_inside_a_token_is_ordinary", "a\"b c\"", {"a\"b", "c\""}},
    {"quoted_token_ends_at_its_quote", "\"a\"b", {"a", "b"}},
    {"unterminated_quote_runs_to_the_end", "x \"a b", {"x", "a_b"}},
    {"empty_quoted_token_reads_as_the_end", "a \"\" b", {"a"}},
    {"quote_after_a_comment", "/* c */\"a b\"", {"a_b"}},
    {"nul_and_high_bytes_are_token_bytes", "a\0b \x80\xff"s, {"a\0b"s, "\x80\xff"}},
    {"nothing_but_white_space", " \n\t ", {}},
    {"nothing_but_a_comment", "// x", {}},
};

INSTANTIATE_TEST_SUITE_P(TokenReader, Tokens, testing::ValuesIn(token_cases),
                         [](const testing::TestParamInfo<TokenCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(TokenReader, ReportsTheEndOnlyOnceItIsMet) {
  std::stringbuf buffer("a b", std::ios::in);
  TokenReader reader(buffer);
  std::string token;
  reader.next(token);
  EXPECT_EQ(token, "a");
  // The space after a stopped the token, so the reader has not met the end yet.
  EXPECT_FALSE(reader.ended());
  reader.next(token);
  EXPECT_EQ(token, "b");
  EXPECT_TRUE(reader.ended());  // the last token is still delivered
  reader.next(token);
  EXPECT_EQ(token, "");
}

TEST(TokenReader, ReadsOneHugeToken) {
  const std::string huge(1 << 20, '7');
  const std::vector<std::string> tokens = tokens_of(huge);
  // Without this stop a wrong split could leave no tokens[0] to look at.
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].size(), huge.size());
}

}  // namespace
}  // namespace ondrel::detail
