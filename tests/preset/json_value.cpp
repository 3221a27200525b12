/*
 * Reads a JSON text into a tree of JsonValue by recursive descent. document() asks value() for one
 * value, which picks the kind from the first character and calls itself for members and entries.
 * All steps share one position, and the first error throws std::runtime_error with that position,
 * so no partial tree is returned.
 */
#include "tests/preset/json_value.hpp"

#include <charconv>
#include <stdexcept>

namespace ondrel::test {

// Unlike std::map, this never inserts: a missing key, or a value that is not an object, throws.
const JsonValue& JsonValue::operator[](const std::string& key) const {
  const auto it = object.find(key);
  if (kind != Kind::object || it == object.end()) throw std::runtime_error("no JSON member " + key);
  return it->second;
}

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonValue document() {
    JsonValue v = value();
    skip();
    if (pos_ != text_.size()) fail("trailing text");
    return v;
  }

 private:
  [[noreturn]] void fail(const char* what) const {
    throw std::runtime_error(std::string("JSON: ") + what + " at " + std::to_string(pos_));
  }
  void skip() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }
  // Blanks are skipped even when c does not follow, which is harmless between tokens.
  bool take(char c) {
    skip();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) fail("unexpected character");
  }
  bool word(std::string_view w) {
    if (text_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  std::string string() {
    expect('"');
    std::string s;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      // The backslash is dropped and the character after it taken as it is, so an escaped quote
      // does not end the string.
      if (text_[pos_] == '\\') ++pos_;
      if (pos_ < text_.size()) s.push_back(text_[pos_++]);
    }
    expect('"');
    return s;
  }

  JsonValue value() {
    skip();
    if (pos_ >= text_.size()) fail("unexpected end");
    JsonValue v;
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      v.kind = JsonValue::Kind::object;
      if (take('}')) return v;
      do {
        std::string key = string();
        expect(':');
        // emplace keeps the first value when a key appears twice.
        v.object.emplace(std::move(key), value());
      } while (take(','));
      expect('}');
    } else if (c == '[') {
      ++pos_;
      v.kind = JsonValue::Kind::array;
      if (take(']')) return v;
      do v.array.push_back(value());
      while (take(','));
      expect(']');
    } else if (c == '"') {
      v.kind = JsonValue::Kind::string;
      v.string = string();
    } else if (word("true") || word("false")) {
      v.kind = JsonValue::Kind::boolean;
      // c was read before word() moved on, so it still tells true from false.
      v.boolean = c == 't';
    } else if (word("null")) {
    } else {
      v.kind = JsonValue::Kind::number;
      // from_chars ignores the locale and reports where the number ended, which becomes the next
      // position.
      const auto [ptr, ec] = std::from_chars(text_.data() + pos_, text_.data() + text_.size(), v.number);
      if (ec != std::errc()) fail("bad number");
      pos_ = static_cast<std::size_t>(ptr - text_.data());
    }
    return v;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

JsonValue parse_json(std::string_view text) { return Parser(text).document(); }

}  // namespace ondrel::test
