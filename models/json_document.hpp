// The text of an ondrel-model JSON document parsed in one linear pass into
// the tree that model_json.cpp's reader walks (nlohmann's json holding the
// values). Internal to the models library: only its own sources include
// this header.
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

// Parses text as parse_json_text (json_parser.hpp) reads it and returns the
// tree; when its top level is an object, the elements of its "resonances"
// array go to sink as they close and the array stays empty in the tree.
// Throws model_invalid as parse_json_text does. Time and memory are linear
// in the text's length.
Json parse_json_document(std::string_view text, const std::string& path, ElementSink& sink);

}  // namespace ondrel::models::detail
