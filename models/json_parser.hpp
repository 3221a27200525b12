// The ondrel-model document's JSON read by nlohmann's SAX parser (strict to
// RFC 8259, numbers by strtod with the C locale's decimal point put in, so
// exact and the same whatever the locale) and reported as events, for the
// document's reader. Internal to the models library. What it adds to
// nlohmann: a NUL byte is refused (nlohmann takes one between tokens for the
// end of the text), nesting is bounded, and a fault is told in one short
// line built from nlohmann's byte position and token, where nlohmann's own
// message repeats the input without bound. nlohmann's lexer reads about
// 100 MB/s: a model of 400,000 resonances of three fields (43 MB) parses in
// 0.43 s and reads, tree and checks included, in 0.66 s; a million of every
// field (320 MB) in 4.6 s (bench/models).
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
  // Decoded (escapes resolved, valid UTF-8); the parser's own buffer, which
  // the handler may move from.
  virtual void string(std::string& value) = 0;
  virtual void start_object() = 0;
  virtual void key(std::string& name) = 0;
  virtual void end_object() = 0;
  virtual void start_array() = 0;
  virtual void end_array() = 0;
};

// Reads text as one JSON value, after an optional UTF-8 byte-order mark
// (EF BB BF, which RFC 8259 lets a reader skip; one, first) and white space,
// with nothing after it but JSON white space, and hands it to events. Throws
// model_invalid with the message of bad_json (model_messages.hpp) naming
// path at the first fault: where it is (line and column, from 1, in bytes),
// what was expected and an excerpt (text_excerpt.hpp) of what was found; a
// NUL byte or what follows the document by its byte offset (from 0); a
// number too large for a double; nesting deeper than max_json_depth.
// Events already handed over stay handed over. Time is linear in the
// text's length.
void parse_json_text(std::string_view text, const std::string& path, JsonEvents& events);

}  // namespace ondrel::models::detail
