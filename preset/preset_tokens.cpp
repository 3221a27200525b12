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
  if (c == end_of_input) {
    ended_ = true;
  } else {
    count(c);
  }
  return c;
}

void TokenReader::count(int c) {
  if (c == '\n' && after_cr_) {
    after_cr_ = false;
    return;
  }
  after_cr_ = c == '\r';
  if (c == '\n' || c == '\r') {
    ++here_.line;
    here_.column = 1;
  } else {
    ++here_.column;
  }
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

void TokenReader::skip_block_comment(PresetPlace start) {
  for (int c = get(); c != end_of_input; c = get()) {
    if (c == '*' && peek() == '/') {
      get();
      return;
    }
  }
  if (sink_ != nullptr) sink_->unterminated_comment(start);
}

void TokenReader::skip_line_comment() {
  for (int c = get(); c != end_of_input; c = get()) {
    if (c == '\n' || c == '\r') return;
  }
}

void TokenReader::next(std::string& token) {
  token.clear();
  quoted_ = false;
  int c;
  // Comments in a row are all skipped, not only the first one.
  for (;;) {
    skip_white_space();
    token_place_ = here_;
    c = get();
    if (c == end_of_input) return;
    if (c != '/') break;
    const int after = peek();
    if (after == '*') {
      get();
      skip_block_comment(token_place_);
    } else if (after == '/') {
      get();
      skip_line_comment();
    } else {
      break;  // a lone '/' is an ordinary character
    }
  }

  if (c == '"') {
    quoted_ = true;
    // No escape character: the token runs to the next double quote.
    for (c = get(); c != end_of_input && c != '"'; c = get()) {
      token.push_back(c == ' ' ? '_' : static_cast<char>(c));
    }
    if (c == end_of_input && sink_ != nullptr) sink_->unterminated_quote(token_place_);
    return;
  }

  token.push_back(static_cast<char>(c));
  for (c = peek(); c != end_of_input && !ends_token(c); c = peek()) {
    token.push_back(static_cast<char>(get()));
  }
}

}  // namespace ondrel::detail
