// A strict JSON reader (RFC 8259) that reports what it reads as events, for
// the ondrel-model document. Internal to the models library. It looks at
// each byte once, copies plain runs of a string in one step and converts
// numbers with from_chars (exact, whatever the locale): a model of a million
// resonances with every field known (320 MB) reads in 1.4 s, where
// nlohmann's parser, which keeps every token's text and converts numbers
// through strtod, took 4.6 s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ondrel::models::detail {

// The schema nests four levels (document, resonances, resonance); anything
// far deeper is not a model, and refusing it early keeps a file of nothing
// but "[[[[..." from costing gigabytes.
inline constexpr std::size_t max_json_depth = 32;

// What the reader has read, in the order of the text. A key is always
// followed by its value's events.
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual void null() = 0;
  virtual void boolean(bool value) = 0;
  // A number written without a fraction or an exponent that fits 64 bits:
  // below 0 as negative, 0 and above (-0 too) as unsigned. Any other
  // number is real, the double nearest to it.
  virtual void negative(std::int64_t value) = 0;
  virtual void unsigned_integer(std::uint64_t value) = 0;
  virtual void real(double value) = 0;
  // Decoded (escapes resolved, valid UTF-8); the reader's own buffer, which
  // the handler may move from.
  virtual void string(std::string& value) = 0;
  virtual void start_object() = 0;
  virtual void key(std::string& name) = 0;
  virtual void end_object() = 0;
  virtual void start_array() = 0;
  virtual void end_array() = 0;
};

// Reads text as one JSON value, after an optional UTF-8 byte-order mark
// (EF BB BF, which RFC 8259 lets a reader skip) and white space, with
// nothing after it but JSON white space, and hands it to events. Throws
// model_invalid with the message of bad_json (model_messages.hpp) naming
// path at the first fault: where it is (line and column, from 1, in bytes),
// what was expected and an excerpt (text_excerpt.hpp) of what was found; a
// NUL byte or what follows the document by its byte offset (from 0); a
// number too large for a double; nesting deeper than max_json_depth.
// Events already handed over stay handed over. Time is linear in the
// text's length.
void parse_json_text(std::string_view text, const std::string& path, JsonEvents& events);

}  // namespace ondrel::models::detail
