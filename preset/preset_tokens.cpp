#include "preset/preset_tokens.hpp"

#include <string>

namespace ondrel::detail {

namespace {

constexpr int end_of_input = std::char_traits<char>::eof();

// White space before a token; vertical tab and form feed are skipped here
// but, unlike the others, do not end a token.
bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool ends_token(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

int TokenReader::get() {
  if (ended_) return end_of_input;
  int c = end_of_input;
  try {
    c = in_.sbumpc();
  } catch (...) {
    // A failing buffer ends the reading like the end of the file.
  }
  if (c == end_of_input) ended_ = true;
  return c;
}

int TokenReader::peek() {
  if (ended_) return end_of_input;
  int c = end_of_input;
  try {
    c = in_.sgetc();
  } catch (...) {
  }
  if (c == end_of_input) ended_ = true;
  return c;
}

void TokenReader::skip_white_space() {
  while (is_white_space(peek())) get();
}

void TokenReader::skip_block_comment() {
  for (int c = get(); c != end_of_input; c = get()) {
    if (c == '*' && peek() == '/') {
      get();
      return;
    }
  }
}

void TokenReader::skip_line_comment() {
  for (int c = get(); c != end_of_input; c = get()) {
    if (c == '\n' || c == '\r') return;
  }
}

void TokenReader::next(std::string& token) {
  token.clear();
  int c;
  // Comments in a row are all skipped, not only the first one.
  for (;;) {
    skip_white_space();
    c = get();
    if (c == end_of_input) return;
    if (c != '/') break;
    const int after = peek();
    if (after == '*') {
      get();
      skip_block_comment();
    } else if (after == '/') {
      get();
      skip_line_comment();
    } else {
      break;  // a lone '/' is an ordinary character
    }
  }

  if (c == '"') {
    // No escape character: the token runs to the next double quote.
    for (c = get(); c != end_of_input && c != '"'; c = get()) {
      token.push_back(c == ' ' ? '_' : static_cast<char>(c));
    }
    return;
  }

  token.push_back(static_cast<char>(c));
  for (c = peek(); c != end_of_input && !ends_token(c); c = peek()) {
    token.push_back(static_cast<char>(get()));
  }
}

}  // namespace ondrel::detail
