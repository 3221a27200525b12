// Splitting a preset into tokens: white space separates words, /* */ and //
// comments are skipped before a token, a double-quoted token runs to the next
// double quote with its spaces turned into underscores.
#pragma once

#include <streambuf>
#include <string>

#include "preset/preset_sink.hpp"

namespace ondrel::detail {

// Reads tokens byte by byte from a stream buffer; any byte value is part of
// a token unless it separates tokens. A read error counts as the end.
class TokenReader {
 public:
  // sink, when given, hears of comments and quotes the end of the input closed.
  explicit TokenReader(std::streambuf& in, PresetSink* sink = nullptr) : in_(in), sink_(sink) {}

  // The next token into token; empty at the end of the input (or for an
  // empty quoted token "").
  void next(std::string& token);

  // True once a read has met the end of the input.
  bool ended() const { return ended_; }

  // Where the last token read starts, and whether it was quoted.
  PresetPlace place() const { return token_place_; }
  bool quoted() const { return quoted_; }

 private:
  int get();
  int peek();
  void skip_white_space();
  void skip_block_comment(PresetPlace start);
  void skip_line_comment();

  void count(int c);

  std::streambuf& in_;
  PresetSink* sink_;
  bool ended_ = false;
  // The place of the next byte; a "\n" right after a "\r" ends no second line.
  PresetPlace here_;
  bool after_cr_ = false;
  PresetPlace token_place_;
  bool quoted_ = false;
};

}  // namespace ondrel::detail
