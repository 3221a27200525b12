#include "models/json_parser.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "models/model_file.hpp"
#include "models/model_messages.hpp"
#include "models/text_excerpt.hpp"

namespace ondrel::models::detail {

namespace {

using Json = nlohmann::json;

// What nlohmann's parser hands its SAX handler at a fault.
struct Fault {
  // Bytes read, the one that showed the fault included; the text's length
  // + 1 when the fault is its end.
  std::size_t position = 0;
  // The bytes read of the token at fault (from its first byte for a string
  // or a number; a structural character or a literal may come after earlier
  // bytes), each control byte written "<U+00XX>".
  std::string last_token;
  int id = 0;  // 101 a syntax error, 406 a number beyond a double's range
  std::string what;
};

// The SAX handler: forwards each event, refuses nesting deeper than
// max_json_depth and notes when the top-level value is complete, after which
// a fault can only be content that follows the document.
class Forwarder {
 public:
  Forwarder(JsonEvents& events, const std::string& path) : events_(events), path_(path) {}

  bool null() {
    events_.null();
    return value_read();
  }
  bool boolean(bool value) {
    events_.boolean(value);
    return value_read();
  }
  // nlohmann reads an integer written with a minus sign as signed, -0 as 0.
  bool number_integer(Json::number_integer_t value) {
    value < 0 ? events_.negative(value) : events_.unsigned_integer(static_cast<std::uint64_t>(value));
    return value_read();
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    events_.unsigned_integer(value);
    return value_read();
  }
  bool number_float(Json::number_float_t value, const Json::string_t& /*as written*/) {
    events_.real(value);
    return value_read();
  }
  bool string(Json::string_t& value) {
    events_.string(value);
    return value_read();
  }
  // Only the binary formats (CBOR and the like) have binary values.
  bool binary(Json::binary_t& /*value*/) { return true; }
  bool start_object(std::size_t /*unknown in JSON text*/) {
    open();
    events_.start_object();
    return true;
  }
  bool key(Json::string_t& name) {
    events_.key(name);
    return true;
  }
  bool end_object() {
    events_.end_object();
    return closed();
  }
  bool start_array(std::size_t /*unknown in JSON text*/) {
    open();
    events_.start_array();
    return true;
  }
  bool end_array() {
    events_.end_array();
    return closed();
  }
  bool parse_error(std::size_t position, const std::string& last_token, const Json::exception& error) {
    fault = Fault{position, last_token, error.id, error.what()};
    return false;
  }

  std::optional<Fault> fault;
  bool complete = false;  // the top-level value has been read

 private:
  void open() {
    if (depth_ == max_json_depth)
      throw model_invalid(message::bad_json(path_, "nested deeper than " + std::to_string(max_json_depth) + " levels"));
    ++depth_;
  }
  bool closed() {
    --depth_;
    return value_read();
  }
  bool value_read() {
    complete = depth_ == 0;
    return true;
  }

  JsonEvents& events_;
  const std::string& path_;
  std::size_t depth_ = 0;
};

// --- nlohmann's account of a fault -------------------------------------------
//
// Its message is "... syntax error while parsing CONTEXT - " followed by
// "unexpected TOKEN" or by its lexer's fault, then "; last read: '...'" with
// the input. Only the fixed texts before the input are read here, as
// nlohmann 3.11 words them. Were a later version to word one otherwise, the
// fault would still be refused, told as what was found where the parser
// stopped, and the exact messages of the tests would show it.

enum class Expected { value, key, colon, next_in_array, next_in_object };

enum class Kind {
  end_of_text,
  token,          // a complete token of fixed length where it does not belong
  string,         // a complete string where it does not belong
  number,         // a complete number where it does not belong
  bad_literal,    // a byte that begins no token, or a literal misspelt
  bad_number,
  control_in_string,
  bad_escape,
  short_unicode_escape,
  high_surrogate_alone,
  low_surrogate_alone,
  not_utf8,
  string_not_closed,
  bad_byte_order_mark,
  unknown,
};

struct Said {
  std::string_view text;
  Kind kind;
  std::size_t length = 0;  // of a Kind::token
};

constexpr std::pair<std::string_view, Expected> contexts[] = {
    {"value - ", Expected::value},           {"object key - ", Expected::key},
    {"object separator - ", Expected::colon}, {"array - ", Expected::next_in_array},
    {"object - ", Expected::next_in_object},
};

constexpr Said unexpected_tokens[] = {
    {"end of input", Kind::end_of_text}, {"string literal", Kind::string}, {"number literal", Kind::number},
    {"true literal", Kind::token, 4},    {"false literal", Kind::token, 5}, {"null literal", Kind::token, 4},
    {"'['", Kind::token, 1},             {"'{'", Kind::token, 1},           {"']'", Kind::token, 1},
    {"'}'", Kind::token, 1},             {"':'", Kind::token, 1},           {"','", Kind::token, 1},
};

constexpr Said lexer_faults[] = {
    {"invalid string: control character", Kind::control_in_string},
    {"invalid string: forbidden character after backslash", Kind::bad_escape},
    {"invalid string: '\\u' must be followed by 4 hex digits", Kind::short_unicode_escape},
    {"invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF", Kind::high_surrogate_alone},
    {"invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF", Kind::low_surrogate_alone},
    {"invalid string: ill-formed UTF-8 byte", Kind::not_utf8},
    {"invalid string: missing closing quote", Kind::string_not_closed},
    {"invalid number", Kind::bad_number},
    {"invalid literal", Kind::bad_literal},
    {"invalid BOM", Kind::bad_byte_order_mark},
};

struct Account {
  Expected expected = Expected::value;
  Said said{"", Kind::unknown};
};

Account account_of(std::string_view what) {
  Account account;
  // "[json.exception.parse_error.101] parse error at line L, column C: "
  // comes first, without any of the input.
  const std::size_t colon = what.find(": ");
  if (colon == std::string_view::npos) return account;
  std::string_view rest = what.substr(colon + 2);
  // An empty text has a message of its own.
  if (rest.starts_with("attempting to parse an empty input")) {
    account.said = Said{"", Kind::end_of_text};
    return account;
  }
  constexpr std::string_view syntax = "syntax error while parsing ";
  if (!rest.starts_with(syntax)) return account;
  rest.remove_prefix(syntax.size());
  for (const auto& [text, expected] : contexts) {
    if (rest.starts_with(text)) {
      account.expected = expected;
      rest.remove_prefix(text.size());
      break;
    }
  }
  constexpr std::string_view unexpected = "unexpected ";
  const bool complete_token = rest.starts_with(unexpected);
  if (complete_token) rest.remove_prefix(unexpected.size());
  for (const Said& said : complete_token ? std::span<const Said>(unexpected_tokens) : std::span<const Said>(lexer_faults)) {
    if (rest.starts_with(said.text)) {
      account.said = said;
      break;
    }
  }
  return account;
}

const char* phrase(Expected expected) {
  switch (expected) {
    case Expected::value: return "a value";
    case Expected::key: return "a key in quotes";
    case Expected::colon: return "':'";
    case Expected::next_in_array: return "',' or ']'";
    case Expected::next_in_object: return "',' or '}'";
  }
  return "a value";
}

bool is_string_fault(Kind kind) { return kind >= Kind::control_in_string && kind <= Kind::string_not_closed; }

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Bytes that end a run of text shown as what was found.
bool ends_token(char c) { return is_white_space(c) || std::string_view(",:[]{}\"").find(c) != std::string_view::npos; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// --- the message ---------------------------------------------------------------

// Tells a fault nlohmann found in one line: where it is (the token's first
// byte, or the escape or byte at fault in a string), what was expected and
// what was found, from the text itself; nlohmann's own message repeats the
// input without bound.
class FaultMessage {
 public:
  // parsed: how much of text nlohmann read (all of it up to a NUL byte).
  FaultMessage(std::string_view text, std::size_t parsed, const std::string& path)
      : text_(text), parsed_(parsed), path_(path) {}

  [[noreturn]] void refuse(const Fault& fault, bool after_document) const {
    if (fault.id == 406) fail("number overflow parsing '" + excerpt(fault.last_token) + "'");
    const Account account = account_of(fault.what);
    const Kind kind = account.said.kind;
    // The byte that showed the fault, or the end of what was parsed.
    const std::size_t stop = std::min(fault.position == 0 ? 0 : fault.position - 1, parsed_);
    const std::size_t start = token_start(account.said, fault, stop);
    if (after_document)
      fail("'" + excerpt(text_.substr(start)) + "' follows the document at byte " + std::to_string(start));
    const std::string expected = std::string("expected ") + phrase(account.expected) + ", found ";
    if (kind == Kind::bad_byte_order_mark) fail_at(0, expected + found(0));
    // A string or a number that is not well formed where none may stand is
    // told as what was found.
    const bool string_allowed = account.expected == Expected::value || account.expected == Expected::key;
    if (is_string_fault(kind) && string_allowed) string_fault(kind, start, stop);
    if (kind == Kind::bad_number && account.expected == Expected::value)
      fail_at(start, "a malformed number " + found(start));
    fail_at(start, expected + found(start));
  }

 private:
  [[noreturn]] void fail(const std::string& reason) const { throw model_invalid(message::bad_json(path_, reason)); }

  // A fault at the NUL byte that ended the parsed text is told as the NUL.
  [[noreturn]] void fail_at(std::size_t at, const std::string& reason) const {
    if (at == parsed_ && parsed_ < text_.size()) fail("a NUL byte at byte " + std::to_string(at));
    const std::size_t newline = at == 0 ? std::string_view::npos : text_.rfind('\n', at - 1);
    const std::size_t column = newline == std::string_view::npos ? at + 1 : at - newline;
    const std::size_t line = 1 + std::size_t(std::count(text_.begin(), text_.begin() + std::ptrdiff_t(at), '\n'));
    fail("parse error at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + reason);
  }

  // What stands at text_[at], for a message: the run of bytes up to the
  // next white space or punctuation (at least one byte), as an excerpt.
  std::string found(std::size_t at) const {
    if (at >= text_.size()) return "the end of the text";
    std::size_t end = at + 1;
    while (end < text_.size() && !ends_token(text_[end])) ++end;
    return "'" + excerpt(text_.substr(at, end - at)) + "'";
  }

  // The first byte of the token at fault.
  std::size_t token_start(const Said& said, const Fault& fault, std::size_t stop) const {
    switch (said.kind) {
      case Kind::end_of_text: return parsed_;
      case Kind::token: return fault.position >= said.length ? fault.position - said.length : 0;
      case Kind::bad_literal: return literal_start(stop);
      case Kind::bad_byte_order_mark: return 0;
      case Kind::unknown: return stop;
      default: return counted_back(fault);  // a string or a number
    }
  }

  // A string's or a number's token, kept by nlohmann from its first byte,
  // counted back from where the parser stopped.
  std::size_t counted_back(const Fault& fault) const {
    std::size_t begin = std::min(fault.position, parsed_);
    std::size_t left = fault.last_token.size();
    while (left > 0 && begin > 0) {
      const std::size_t shown = static_cast<unsigned char>(text_[begin - 1]) <= 0x1F ? 8 : 1;  // "<U+00XX>"
      if (shown > left) break;
      left -= shown;
      --begin;
    }
    return begin;
  }

  // A misspelt literal ("tru", "nul" and a wrong byte) begins up to four
  // bytes before the byte that showed it; any other byte that begins no
  // token ('+') is the token itself. Only a misspelt literal leaves a proper
  // prefix of one right before that byte: a whole literal is none, and a
  // string ends in its quote.
  std::size_t literal_start(std::size_t stop) const {
    for (std::size_t back = 1; back <= 4 && back <= stop; ++back) {
      for (const std::string_view literal : {"true", "false", "null"})
        if (back < literal.size() && text_.substr(stop - back, back) == literal.substr(0, back)) return stop - back;
    }
    return stop;
  }

  bool high_surrogate_escape(std::size_t at) const {
    if (text_.substr(at, 2) != "\\u" || at + 6 > parsed_) return false;
    int code = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
      const int digit = hex_value(text_[i]);
      if (digit < 0) return false;
      code = code * 16 + digit;
    }
    return code >= 0xD800 && code <= 0xDBFF;
  }

  // The bytes of the string's character or escape that begins at text_[at],
  // as many as it takes when well formed (a high surrogate with its low one).
  std::size_t unit_length(std::size_t at) const {
    const auto c = static_cast<unsigned char>(text_[at]);
    if (c == '\\') return text_.substr(at, 2) != "\\u" ? 2 : high_surrogate_escape(at) ? 12 : 6;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
  }

  // The character or escape of the string opened at text_[open] in which
  // the byte text_[stop] showed the fault: everything before it is well
  // formed.
  std::size_t fault_unit(std::size_t open, std::size_t stop) const {
    std::size_t at = open + 1;
    while (at < stop) {
      const std::size_t length = unit_length(at);
      if (at + length > stop) break;
      at += length;
    }
    return at;
  }

  [[noreturn]] void string_fault(Kind kind, std::size_t open, std::size_t stop) const {
    const std::size_t unit = fault_unit(open, stop);
    switch (kind) {
      case Kind::control_in_string:
        fail_at(stop, "a control character (" + excerpt(text_.substr(stop, 1)) +
                          ") in a string, where JSON allows it only as an escape");
      case Kind::bad_escape:
        if (stop >= text_.size()) fail_at(unit, "a string not closed before the end of the text");
        fail_at(unit, "an escape that JSON does not have " + found(unit) + " in a string");
      case Kind::short_unicode_escape:
        // In a pair, the low surrogate's escape when the high one is whole.
        fail_at(unit_length(unit) == 12 && stop >= unit + 6 ? unit + 6 : unit,
                "a \\u escape without four hex digits in a string");
      case Kind::high_surrogate_alone: fail_at(unit, "a high surrogate not followed by a low one in a string");
      case Kind::low_surrogate_alone: fail_at(unit, "a lone low surrogate in a string");
      case Kind::not_utf8:
        fail_at(unit, "a byte that is not UTF-8 (" + excerpt(text_.substr(unit, 1)) + ") in a string");
      default:
        // Ended by a NUL byte, the NUL is the fault.
        fail_at(parsed_ < text_.size() ? stop : open, "a string not closed before the end of the text");
    }
  }

  std::string_view text_;
  std::size_t parsed_;
  const std::string& path_;
};

}  // namespace

void parse_json_text(std::string_view text, const std::string& path, JsonEvents& events) {
  // nlohmann takes a NUL byte between tokens for the end of the text; JSON
  // never holds a raw one (in a string it is written "\u0000"), so the text
  // is parsed up to the first, and one there is a fault.
  const void* const nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
  const std::size_t parsed = nul ? std::size_t(static_cast<const char*>(nul) - text.data()) : text.size();
  Forwarder forwarder(events, path);
  // Strict: nothing but white space may follow the value. nlohmann skips a
  // UTF-8 byte-order mark at the start itself.
  const bool read = Json::sax_parse(text.data(), text.data() + parsed, &forwarder, Json::input_format_t::json, true);
  // The handler stops the parser only at a fault.
  if (!read) FaultMessage(text, parsed, path).refuse(forwarder.fault.value_or(Fault{}), forwarder.complete);
  if (parsed < text.size())
    throw model_invalid(message::bad_json(
        path, "'" + excerpt(text.substr(parsed)) + "' follows the document at byte " + std::to_string(parsed)));
}

}  // namespace ondrel::models::detail
