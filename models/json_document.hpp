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

// Receives the elements of one of the document's long arrays ("resonances",
// and the bands of "fit") one at a time, so that a model of a million
// resonances never exists as a tree (a tree node per value would take a
// kilobyte a resonance).
class ElementSink {
 public:
  virtual ~ElementSink() = default;
  // The array opens. A key given twice keeps its last value, as everywhere
  // in the document, so a second array starts the list again.
  virtual void begin() = 0;
  // Its next element, complete; valid only during the call.
  virtual void element(const Json& value) = 0;
};

// Where the streamed arrays' elements go.
struct StreamedArrays {
  ElementSink& resonances;  // the top-level object's "resonances"
  ElementSink& fit_bands;   // "bands" of the top-level object's "fit" object
};

// Parses text as parse_json_text (json_parser.hpp) reads it and returns the
// tree; when its top level is an object, the elements of its "resonances"
// array, and of the "bands" array of its "fit" object, go to their sinks as
// they close, and those arrays stay empty in the tree (an array there is
// always streamed, so the sink's list belongs to whatever array the tree
// holds at that place). Throws model_invalid as parse_json_text does. Time
// and memory are linear in the text's length.
Json parse_json_document(std::string_view text, const std::string& path, const StreamedArrays& sinks);

}  // namespace ondrel::models::detail
