#include "models/json_document.hpp"

#include <utility>
#include <vector>

#include "models/json_parser.hpp"

namespace ondrel::models::detail {

namespace {

// Builds the tree from the reader's events, except that the elements of the
// document's streamed arrays go to their sinks one at a time.
class TreeBuilder final : public JsonEvents {
 public:
  explicit TreeBuilder(const StreamedArrays& sinks) : sinks_(sinks) {}

  void null() override { add(Json(nullptr)); }
  void boolean(bool value) override { add(Json(value)); }
  void negative(std::int64_t value) override { add(Json(value)); }
  void unsigned_integer(std::uint64_t value) override { add(Json(value)); }
  void real(double value) override { add(Json(value)); }
  void string(std::string& value) override { add(Json(value)); }

  void start_object() override {
    if (inside_streamed() && reusable(element_)) {
      // The next resonance reuses the last one's tree, whose keys are most
      // likely its own too: no allocation a resonance. Its values are
      // marked absent first (the reader takes a discarded value for none).
      for (auto& member : element_.items()) member.value() = Json(Json::value_t::discarded);
      levels_.push_back(Level{&element_, nullptr, false});
      return;
    }
    // The value of the document's own "fit" key, whose "bands" are streamed.
    open(Json::object(), nullptr, levels_.size() == 1 && key_ == Key::fit);
  }
  void start_array() override {
    // The document's "resonances" array, or its fit's "bands": the elements
    // are streamed.
    ElementSink* sink = nullptr;
    if (levels_.size() == 1 && key_ == Key::resonances) sink = &sinks_.resonances;
    if (levels_.size() == 2 && levels_.back().fit && key_ == Key::bands) sink = &sinks_.fit_bands;
    open(Json::array(), sink, false);
  }
  void key(std::string& name) override {
    key_ = Key::other;
    if (levels_.size() == 1 && name == "resonances") key_ = Key::resonances;
    if (levels_.size() == 1 && name == "fit") key_ = Key::fit;
    if (levels_.size() == 2 && levels_.back().fit && name == "bands") key_ = Key::bands;
    // std::map keeps its nodes in place, so the pointer outlives later keys;
    // a key given twice keeps its last value. Looked up before inserting,
    // which would allocate a node even for a key already there.
    auto& members = levels_.back().node->get_ref<Json::object_t&>();
    auto it = members.find(name);
    if (it == members.end()) it = members.emplace(name, Json()).first;
    slot_ = &it->second;
  }
  void end_object() override { close(); }
  void end_array() override { close(); }

  Json root;

 private:
  struct Level {
    Json* node;
    ElementSink* sink;  // where the elements go, when they are streamed
    bool fit;           // the document's "fit" object
  };

  // The key just read, where it names a streamed array or its parent.
  enum class Key { other, resonances, fit, bands };

  bool inside_streamed() const { return !levels_.empty() && levels_.back().sink != nullptr; }

  // A tree small enough that marking its values absent costs less than
  // building a new one; a hostile element of a million keys is not reused,
  // so that no element costs as much as the one before it.
  static bool reusable(const Json& element) { return element.is_object() && element.size() <= 16; }

  // Puts value where the next one goes and returns where it landed.
  Json* place(Json&& value) {
    if (levels_.empty()) {
      root = std::move(value);
      return &root;
    }
    if (levels_.back().sink != nullptr) {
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
  void add(Json&& value) {
    const bool streamed = inside_streamed();
    place(std::move(value));
    if (streamed) levels_.back().sink->element(element_);
  }

  void open(Json&& container, ElementSink* sink, bool fit) {
    Json* node = place(std::move(container));
    if (sink != nullptr) sink->begin();
    levels_.push_back(Level{node, sink, fit});
  }

  void close() {
    levels_.pop_back();
    if (inside_streamed()) levels_.back().sink->element(element_);
  }

  const StreamedArrays& sinks_;
  std::vector<Level> levels_;
  Json* slot_ = nullptr;  // the value of the key just read
  Key key_ = Key::other;
  Json element_;  // the streamed element being built
};

}  // namespace

Json parse_json_document(std::string_view text, const std::string& path, const StreamedArrays& sinks) {
  TreeBuilder builder(sinks);
  parse_json_text(text, path, builder);
  return std::move(builder.root);
}

}  // namespace ondrel::models::detail
