// How each key of the preset takes its values: the kind of value, the unit
// and range of a number, the words of a word key. Built from the reader's
// own tables, so the two cannot disagree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "preset/preset_keys.hpp"
#include "preset/settings.hpp"

namespace ondrel::presets {

enum class ValueKind {
  output_switch,  // Format_*: "Yes" or anything else
  number,         // clamped into range
  percentage,     // clamped into 0 to 100, then a fraction
  peak_width,     // clamped into 0 to 32; below 1 leaves the width, else its integer part
  word,           // one of words; any other leaves the setting
};

struct KeyKind {
  ValueKind kind = ValueKind::number;
  FloatRange range{0.0f, 0.0f};
  std::string_view unit;            // "s", "dB", "Hz", "%", "bins"; empty for words
  std::vector<std::string_view> words;  // word keys
};

KeyKind key_kind(int row);

inline std::string_view key_name(int row) { return detail::preset_keys[static_cast<std::size_t>(row)].name; }
inline std::string_view section_name(int section) {
  return detail::section_words[static_cast<std::size_t>(section)];
}
inline int section_of_row(int row) {
  return static_cast<int>(detail::preset_keys[static_cast<std::size_t>(row)].section);
}

// The keys of Merged_Analysis, whose slot 1 (iteration 0) is never used.
inline bool is_merge_row(int row) { return section_of_row(row) == static_cast<int>(detail::Section::merged_analysis); }

}  // namespace ondrel::presets
