// The text of an ondrel-model JSON document parsed in one linear pass into
// the tree that model_json.cpp's reader walks. Internal to the models
// library: only its own sources include this header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ondrel::models::detail {

// The reader's tree keeps its objects in std::map, so that finding a key
// costs log n even in a hostile object of a million keys (ordered_json, the
// writer's type, searches its keys one by one).
using Json = nlohmann::json;

// The schema nests four levels (document, resonances, resonance); anything
// far deeper is not a model, and refusing it early keeps a file of nothing
// but "[[[[..." from costing gigabytes.
inline constexpr std::size_t max_json_depth = 32;

// Receives the elements of the document's "resonances" array one at a time,
// so that a model of a million resonances never exists as a tree (a tree
// node per value would take a kilobyte a resonance).
class ElementSink {
 public:
  virtual ~ElementSink() = default;
  // A "resonances" array of the document opens. A key given twice keeps its
  // last value, as everywhere in the document, so a second array starts the
  // list again.
  virtual void begin() = 0;
  // Its next element, complete; valid only during the call.
  virtual void element(const Json& value) = 0;
};

// Parses text: one JSON value, optionally after a UTF-8 byte-order mark
// (EF BB BF, which RFC 8259 lets a parser skip) and white space, and nothing
// after it but JSON white space. Returns the tree; when its top level is an
// object, the elements of its "resonances" array go to sink as they close
// and the array stays empty in the tree. Throws model_invalid, naming path,
// for text that is not one JSON value (the library's reason, with the text
// it quotes cut to a short excerpt), nesting deeper than max_json_depth, a
// NUL byte, or anything after the document (what follows and its offset).
// Time and memory are linear in the text's length.
Json parse_json_document(std::string_view text, const std::string& path, ElementSink& sink);

}  // namespace ondrel::models::detail
