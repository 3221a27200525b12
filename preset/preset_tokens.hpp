// Splitting a preset into tokens: white space separates words, /* */ and //
// comments are skipped before a token, a double-quoted token runs to the next
// double quote with its spaces turned into underscores.
#pragma once

#include <streambuf>
#include <string>

namespace ondrel::detail {

// Reads tokens byte by byte from a stream buffer; any byte value is part of
// a token unless it separates tokens. A read error counts as the end.
class TokenReader {
 public:
  explicit TokenReader(std::streambuf& in) : in_(in) {}

  // The next token into token; empty at the end of the input (or for an
  // empty quoted token "").
  void next(std::string& token);

  // True once a read has met the end of the input.
  bool ended() const { return ended_; }

 private:
  int get();
  int peek();
  void skip_white_space();
  void skip_block_comment();
  void skip_line_comment();

  std::streambuf& in_;
  bool ended_ = false;
};

}  // namespace ondrel::detail
