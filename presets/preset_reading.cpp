/*
 * Runs the reader with a sink that records each word it reports, and afterwards finds the word
 * that decided a given setting. The reader fills the settings while the recorder fills the word
 * list and the slot table of the same PresetReading.
 */
#include "presets/preset_reading.hpp"

#include "preset/preset_reader.hpp"

namespace ondrel::presets {

namespace {

class Recorder final : public PresetSink {
 public:
  explicit Recorder(PresetReading& r) : r_(r) {}

  void token(const PresetToken& t) override {
    Word w;
    w.text = std::string(t.text);
    w.place = t.place;
    w.quoted = t.quoted;
    w.use = t.use;
    w.row = t.row;
    w.slot = t.slot;
    w.section = t.section;
    if (t.use == TokenUse::value) {
      // The index is taken before the word is appended, so it is the position the word is about to
      // get. An index stays valid when the vector grows, where a pointer would not.
      r_.slot_words[static_cast<std::size_t>(t.row)][t.slot] = r_.words.size();
    } else if (t.use == TokenUse::cleared) {
      // The slot no longer holds a value from the preset, so word_for must not name the earlier
      // word.
      r_.slot_words[static_cast<std::size_t>(t.row)][t.slot].reset();
    }
    r_.words.push_back(std::move(w));
  }
  void unterminated_comment(PresetPlace p) override { r_.open_comments.push_back(p); }
  void unterminated_quote(PresetPlace p) override { r_.open_quotes.push_back(p); }

 private:
  PresetReading& r_;
};

}  // namespace

PresetReading read_preset_words(const std::string& path) {
  PresetReading r;
  r.path = path;
  Recorder recorder(r);
  read_preset(path.c_str(), r.analysis, r.relative, r.merge, r.default_iterations, recorder);
  return r;
}

const Word* word_for(const PresetReading& r, int row, int iteration) {
  const auto& slots = r.slot_words[static_cast<std::size_t>(row)];
  // Slot 0 serves the iterations without a value of their own, so iteration 0 looks in slot 1
  // first. An iteration beyond the last slot goes straight to slot 0.
  const std::size_t own = static_cast<std::size_t>(iteration) + 1;
  // The pointer refers into r.words and holds only while that vector is left unchanged.
  if (own < detail::slot_count && slots[own]) return &r.words[*slots[own]];
  if (slots[0]) return &r.words[*slots[0]];
  return nullptr;
}

}  // namespace ondrel::presets
