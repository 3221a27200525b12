#include "models/json_document.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "models/model_file.hpp"
#include "models/model_messages.hpp"
#include "models/text_excerpt.hpp"

namespace ondrel::models::detail {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr const char* json_white_space = " \t\n\r";

// What the library reported when it stopped: the offset it had read to, the
// token it was reading (control characters already shown as <U+001F>) and
// its message, which quotes that token.
struct LibraryError {
  std::size_t position = 0;
  std::string token;
  std::string message;
};

// Builds the tree from the library's parse events, as its own DOM parser
// does, with three differences: it refuses nesting beyond max_json_depth as
// it goes, hands the elements of the document's "resonances" array to the
// sink instead of keeping them, and keeps a parse error for a message of our
// own. (The library's callback parser could do the first, but after every
// object it closes it searches the enclosing array for a discarded element:
// time quadratic in the resonance count.)
class TreeBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit TreeBuilder(ElementSink& sink) : sink_(sink) {}

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool value) override { return add(Json(value)); }
  bool number_integer(number_integer_t value) override { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
  bool string(string_t& value) override { return add(Json(std::move(value))); }
  bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }

  bool start_object(std::size_t) override {
    if (inside_streamed() && reusable(element_)) {
      // The next resonance reuses the last one's tree, whose nine keys are
      // most likely its own too: no allocation a resonance. Its values are
      // marked absent first (the reader takes a discarded value for none).
      for (auto& member : element_.items()) member.value() = Json(Json::value_t::discarded);
      return open_in_place(&element_);
    }
    return open(Json::object(), false);
  }
  bool start_array(std::size_t) override {
    // The document's own "resonances" array: its elements are streamed.
    return open(Json::array(), levels_.size() == 1 && key_is_resonances_);
  }
  bool key(string_t& name) override {
    key_is_resonances_ = levels_.size() == 1 && name == "resonances";
    // std::map keeps its nodes in place, so the pointer outlives later keys;
    // a key given twice keeps its last value. Looked up before inserting,
    // which would allocate a node even for a key already there.
    auto& members = levels_.back().node->get_ref<Json::object_t&>();
    auto it = members.find(name);
    if (it == members.end()) it = members.emplace(name, Json()).first;
    slot_ = &it->second;
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::json::exception& e) override {
    error = LibraryError{position, last_token, e.what()};
    return false;
  }

  Json root;
  bool root_complete = false;  // the top-level value has been read whole
  bool too_deep = false;
  std::optional<LibraryError> error;

 private:
  struct Level {
    Json* node;
    bool streamed;  // the elements go to the sink
  };

  bool inside_streamed() const { return !levels_.empty() && levels_.back().streamed; }

  // A tree small enough that marking its values absent costs less than
  // building a new one; a hostile element of a million keys is not reused,
  // so that no element costs the one before it.
  static bool reusable(const Json& element) { return element.is_object() && element.size() <= 16; }

  // Puts value where the next one goes and returns where it landed.
  Json* place(Json&& value) {
    if (levels_.empty()) {
      root = std::move(value);
      return &root;
    }
    if (levels_.back().streamed) {
      element_ = std::move(value);
      return &element_;
    }
    Json& node = *levels_.back().node;
    if (node.is_array()) {
      node.push_back(std::move(value));
      return &node.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  // A value complete in itself (not a container).
  bool add(Json&& value) {
    const bool streamed = inside_streamed();
    place(std::move(value));
    if (streamed) sink_.element(element_);
    if (levels_.empty()) root_complete = true;
    return true;
  }

  bool open(Json&& container, bool streamed) {
    if (levels_.size() >= max_json_depth) {
      too_deep = true;
      return false;
    }
    Json* node = place(std::move(container));
    if (streamed) sink_.begin();
    levels_.push_back(Level{node, streamed});
    return true;
  }

  // An element of the streamed array, opened in the tree it reuses.
  bool open_in_place(Json* node) {
    if (levels_.size() >= max_json_depth) {
      too_deep = true;
      return false;
    }
    levels_.push_back(Level{node, false});
    return true;
  }

  bool close() {
    levels_.pop_back();
    if (inside_streamed()) sink_.element(element_);
    if (levels_.empty()) root_complete = true;
    return true;
  }

  ElementSink& sink_;
  std::vector<Level> levels_;
  Json* slot_ = nullptr;  // the value of the key just read
  bool key_is_resonances_ = false;
  Json element_;          // the streamed element being built
};

// Where the value that starts at text[begin] ends, for a top-level object or
// array: past the bracket that closes it, brackets inside strings not
// counted. Only called on text the library has read as one whole value, so
// the grammar needs no checking here.
std::size_t end_of_container(std::string_view text, std::size_t begin) {
  std::size_t depth = 0;
  for (std::size_t i = begin; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

[[noreturn]] void refuse_trailing(std::string_view text, std::size_t at, const std::string& path) {
  throw model_invalid(message::bad_json(
      path, "'" + excerpt(text.substr(at)) + "' follows the document at byte " + std::to_string(at)));
}

// The library's message without its "[json.exception.parse_error.101] "
// prefix, with the token it quotes cut to an excerpt: a number literal of a
// megabyte is not repeated in full.
std::string library_reason(const LibraryError& error) {
  std::string reason = error.message;
  if (const std::size_t end = reason.find("] "); end != std::string::npos) reason.erase(0, end + 2);
  if (!error.token.empty()) {
    const std::string quoted = "'" + error.token + "'";
    if (const std::size_t at = reason.find(quoted); at != std::string::npos)
      reason.replace(at + 1, error.token.size(), excerpt(error.token));
  }
  return reason;
}

}  // namespace

Json parse_json_document(std::string_view text, const std::string& path, ElementSink& sink) {
  // The library skips a byte-order mark itself; skipping it here too keeps
  // the offsets below those of the file.
  const std::size_t start = text.starts_with(byte_order_mark) ? byte_order_mark.size() : 0;
  TreeBuilder builder(sink);
  // Strict: the library reads to the end of the text and refuses what
  // follows the value, except after a NUL byte, which it takes for the end.
  const char* const first = text.data() + start;
  const bool parsed =
      Json::sax_parse(first, text.data() + text.size(), &builder, Json::input_format_t::json, /*strict=*/true);
  const std::size_t nul = text.find('\0');
  if (!parsed) {
    if (builder.too_deep)
      throw model_invalid(
          message::bad_json(path, "nested deeper than " + std::to_string(max_json_depth) + " levels"));
    const LibraryError& error = builder.error.value();
    const std::size_t position = start + error.position;
    if (builder.root_complete && builder.root.is_structured()) {
      const std::size_t value_begin = text.find_first_not_of(json_white_space, start);
      const std::size_t after = text.find_first_not_of(json_white_space, end_of_container(text, value_begin));
      refuse_trailing(text, after, path);
    }
    // The library takes a NUL byte between tokens for the end of the text
    // ("unexpected end of input"); JSON allows none anywhere, a string
    // holding it only as the escape \u0000.
    if (nul != std::string_view::npos && nul < position)
      throw model_invalid(message::bad_json(path, "a NUL byte at byte " + std::to_string(nul)));
    throw model_invalid(message::bad_json(path, library_reason(error)));
  }
  // The library stopped at a NUL byte after the value: what follows it is
  // refused as any other text after the document.
  if (nul != std::string_view::npos) refuse_trailing(text, nul, path);
  return std::move(builder.root);
}

}  // namespace ondrel::models::detail
