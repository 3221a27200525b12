#include "models/json_parser.hpp"

#include <charconv>
#include <system_error>
#include <vector>

#include "models/model_file.hpp"
#include "models/model_messages.hpp"
#include "models/text_excerpt.hpp"

namespace ondrel::models::detail {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes that end a run of text shown as what was found.
bool ends_token(char c) { return is_white_space(c) || std::string_view(",:[]{}\"").find(c) != std::string_view::npos; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// Whether a number literal (valid JSON) that from_chars found out of a
// double's range is too large rather than too small: whether its first
// significant digit stands at 10^0 or above. The exponent saturates, so
// that "1e99999999999999999999" is judged too.
bool too_large(std::string_view literal) {
  std::size_t i = literal.starts_with('-') ? 1 : 0;
  long long integer_digits = 0, first_significant = -1, digit_index = 0;
  bool in_fraction = false;
  for (; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
    if (literal[i] == '.') {
      in_fraction = true;
      continue;
    }
    if (!in_fraction) ++integer_digits;
    if (literal[i] != '0' && first_significant < 0) first_significant = digit_index;
    ++digit_index;
  }
  long long exponent = 0;
  if (i < literal.size()) {
    ++i;
    const bool negative = literal[i] == '-';
    if (literal[i] == '+' || literal[i] == '-') ++i;
    for (; i < literal.size(); ++i) {
      if (exponent < 1000000000) exponent = exponent * 10 + (literal[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return first_significant >= 0 && integer_digits - 1 - first_significant + exponent >= 0;
}

class Parser {
 public:
  Parser(std::string_view text, const std::string& path, JsonEvents& events)
      : text_(text), path_(path), events_(events) {}

  void run() {
    at_ = text_.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
    values();
    skip_white_space();
    if (at_ < text_.size())
      throw model_invalid(message::bad_json(
          path_, "'" + excerpt(text_.substr(at_)) + "' follows the document at byte " + std::to_string(at_)));
  }

 private:
  // --- faults --------------------------------------------------------------

  [[noreturn]] void fail_at(std::size_t at, const std::string& reason) const {
    if (at < text_.size() && text_[at] == '\0')
      throw model_invalid(message::bad_json(path_, "a NUL byte at byte " + std::to_string(at)));
    const std::size_t newline = at == 0 ? std::string_view::npos : text_.rfind('\n', at - 1);
    const std::size_t column = newline == std::string_view::npos ? at + 1 : at - newline;
    std::size_t line = 1;
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) line += text_[i] == '\n' ? 1 : 0;
    throw model_invalid(message::bad_json(path_, "parse error at line " + std::to_string(line) + ", column " +
                                                     std::to_string(column) + ": " + reason));
  }

  // What stands at text_[at], for a message: the run of bytes up to the
  // next white space or punctuation (at least one byte), as an excerpt.
  std::string found(std::size_t at) const {
    if (at >= text_.size()) return "the end of the text";
    std::size_t end = at + 1;
    while (end < text_.size() && !ends_token(text_[end])) ++end;
    return "'" + excerpt(text_.substr(at, end - at)) + "'";
  }

  [[noreturn]] void fail_expected(const char* expected) const {
    fail_at(at_, std::string("expected ") + expected + ", found " + found(at_));
  }

  // --- structure -----------------------------------------------------------

  void skip_white_space() {
    while (at_ < text_.size() && is_white_space(text_[at_])) ++at_;
  }

  bool next_is(char c) {
    skip_white_space();
    return at_ < text_.size() && text_[at_] == c;
  }

  void expect(char c, const char* expected) {
    if (!next_is(c)) fail_expected(expected);
    ++at_;
  }

  // A key and its colon; the member's value comes next.
  void member_key() {
    if (!next_is('"')) fail_expected("a key in quotes");
    read_string(buffer_);
    events_.key(buffer_);
    expect(':', "':'");
  }

  // Opens the container at text_[at_]; true when it closes at once ({} or []).
  bool open_container() {
    const bool object = text_[at_] == '{';
    if (open_.size() == max_json_depth)
      throw model_invalid(
          message::bad_json(path_, "nested deeper than " + std::to_string(max_json_depth) + " levels"));
    ++at_;
    object ? events_.start_object() : events_.start_array();
    if (next_is(object ? '}' : ']')) {
      ++at_;
      object ? events_.end_object() : events_.end_array();
      return true;
    }
    open_.push_back(object);
    if (object) member_key();
    return false;
  }

  // The top-level value and everything in it, without recursion: open_
  // holds whether each open container is an object.
  void values() {
    for (;;) {
      skip_white_space();
      if (at_ >= text_.size()) fail_expected("a value");
      const char c = text_[at_];
      if ((c == '{' || c == '[') && !open_container()) continue;
      if (c != '{' && c != '[') scalar();
      // After a value: a comma and the next one, or the containers it closes.
      for (;;) {
        if (open_.empty()) return;
        const bool object = open_.back();
        if (next_is(',')) {
          ++at_;
          if (object) member_key();
          break;
        }
        if (!next_is(object ? '}' : ']')) fail_expected(object ? "',' or '}'" : "',' or ']'");
        ++at_;
        object ? events_.end_object() : events_.end_array();
        open_.pop_back();
      }
    }
  }

  // --- scalars -------------------------------------------------------------

  void scalar() {
    const char c = text_[at_];
    if (c == '"') {
      read_string(buffer_);
      events_.string(buffer_);
    } else if (c == '-' || is_digit(c)) {
      read_number();
    } else if (text_.substr(at_, 4) == "true") {
      at_ += 4;
      events_.boolean(true);
    } else if (text_.substr(at_, 5) == "false") {
      at_ += 5;
      events_.boolean(false);
    } else if (text_.substr(at_, 4) == "null") {
      at_ += 4;
      events_.null();
    } else {
      fail_expected("a value");
    }
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  void read_number() {
    const std::size_t begin = at_;
    const auto digits = [&] {
      const std::size_t first = at_;
      while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
      return at_ > first;
    };
    const auto malformed = [&] { fail_at(begin, "a malformed number " + found(begin)); };
    const bool minus = text_[at_] == '-';
    if (minus) ++at_;
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!digits()) {
      malformed();
    }
    bool integral = true;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      integral = false;
      if (!digits()) malformed();
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      integral = false;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) malformed();
    }
    const char* const first = text_.data() + begin;
    const char* const last = text_.data() + at_;
    if (integral) {
      // Beyond 64 bits an integer is read as the nearest double.
      if (minus) {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          value < 0 ? events_.negative(value) : events_.unsigned_integer(0);
          return;
        }
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          events_.unsigned_integer(value);
          return;
        }
      }
    }
    // from_chars reads the nearest double whatever the locale.
    double value = 0.0;
    if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range) {
      const std::string_view literal(first, std::size_t(last - first));
      if (too_large(literal))
        throw model_invalid(message::bad_json(path_, "number overflow parsing '" + excerpt(literal) + "'"));
      value = minus ? -0.0 : 0.0;  // below the smallest subnormal double
    }
    events_.real(value);
  }

  // Four hex digits after the "\u" at text_[escape].
  std::uint32_t hex4(std::size_t escape) {
    std::uint32_t code = 0;
    for (std::size_t i = escape + 2; i < escape + 6; ++i) {
      const int digit = i < text_.size() ? hex_value(text_[i]) : -1;
      if (digit < 0) fail_at(escape, "a \\u escape without four hex digits in a string");
      code = code * 16 + std::uint32_t(digit);
    }
    at_ = escape + 6;
    return code;
  }

  void read_escape(std::string& out) {
    const std::size_t escape = at_;
    if (escape + 1 >= text_.size()) fail_at(escape, "a string not closed before the end of the text");
    const char c = text_[escape + 1];
    at_ += 2;
    switch (c) {
      case '"': out += '"'; return;
      case '\\': out += '\\'; return;
      case '/': out += '/'; return;
      case 'b': out += '\b'; return;
      case 'f': out += '\f'; return;
      case 'n': out += '\n'; return;
      case 'r': out += '\r'; return;
      case 't': out += '\t'; return;
      case 'u': break;
      default: fail_at(escape, "an escape that JSON does not have " + found(escape) + " in a string");
    }
    std::uint32_t code = hex4(escape);
    if (code >= 0xDC00 && code <= 0xDFFF) fail_at(escape, "a lone low surrogate in a string");
    if (code >= 0xD800 && code <= 0xDBFF) {
      // A character beyond U+FFFF, written as a pair of UTF-16 surrogates.
      if (text_.substr(at_, 2) != "\\u") fail_at(escape, "a high surrogate not followed by a low one in a string");
      const std::uint32_t low = hex4(at_);
      if (low < 0xDC00 || low > 0xDFFF) fail_at(escape, "a high surrogate not followed by a low one in a string");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code);
  }

  void read_string(std::string& out) {
    const std::size_t begin = at_++;
    out.clear();
    for (;;) {
      // The plain ASCII run up to the next quote, escape, control or
      // non-ASCII byte, copied in one step.
      std::size_t end = at_;
      while (end < text_.size()) {
        const auto c = static_cast<unsigned char>(text_[end]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++end;
      }
      out.append(text_.data() + at_, end - at_);
      at_ = end;
      if (at_ >= text_.size()) fail_at(begin, "a string not closed before the end of the text");
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return;
      }
      if (c == '\\') {
        read_escape(out);
      } else if (c < 0x20) {
        fail_at(at_, "a control character (" + excerpt(text_.substr(at_, 1)) +
                         ") in a string, where JSON allows it only as an escape");
      } else {
        const std::size_t length = utf8_sequence_length(text_, at_);
        if (length == 0) fail_at(at_, "a byte that is not UTF-8 (" + excerpt(text_.substr(at_, 1)) + ") in a string");
        out.append(text_.data() + at_, length);
        at_ += length;
      }
    }
  }

  std::string_view text_;
  const std::string& path_;
  JsonEvents& events_;
  std::size_t at_ = 0;
  std::vector<bool> open_;  // each open container: an object (else an array)
  std::string buffer_;      // the string or key being read
};

}  // namespace

void parse_json_text(std::string_view text, const std::string& path, JsonEvents& events) {
  Parser(text, path, events).run();
}

}  // namespace ondrel::models::detail
