// A preset read the way ondrel reads it, with every word kept together with
// what the reader did with it, so that a problem can be named at its place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "preset/preset_keys.hpp"
#include "preset/preset_sink.hpp"
#include "preset/settings.hpp"

namespace ondrel::presets {

// One word of the preset; text is owned.
struct Word {
  std::string text;
  PresetPlace place;
  bool quoted = false;
  TokenUse use = TokenUse::skipped;
  int row = -1;
  std::size_t slot = 0;
  int section = -1;
};

struct PresetReading {
  std::string path;
  AnalysisSteps analysis;  // as read_preset gives them, unresolved
  RelativeSteps relative;
  MergeSteps merge;
  std::int32_t default_iterations = 0;
  std::vector<Word> words;
  std::vector<PresetPlace> open_comments;  // /* that nothing closed
  std::vector<PresetPlace> open_quotes;    // " that nothing closed
  // For each row and slot, the word whose value the slot holds at the end
  // (index into words), or none: a key given again overwrites its slots.
  std::array<std::array<std::optional<std::size_t>, detail::slot_count>, detail::row_count> slot_words{};
};

// Reads path with read_preset and a sink. Throws what read_preset throws
// (std::runtime_error: the file cannot be opened, or is longer than 16 MiB).
PresetReading read_preset_words(const std::string& path);

// The iterations the preset defines (the length of analysis).
inline int defined_iterations(const PresetReading& r) { return static_cast<int>(r.analysis.size()); }

// The word that gives row its value in iteration i (slot i + 1, else slot
// 0); none when the default applies.
const Word* word_for(const PresetReading& r, int row, int iteration);

}  // namespace ondrel::presets
