// What the preset reader did with each word, for a program that explains a
// preset to its author. The reader takes an optional sink; ondrel passes
// none, and with none the reading is exactly the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "preset/preset_keys.hpp"

namespace ondrel {

// Where a word starts: line and column from 1, the column counted in bytes.
// A line ends at "\n", "\r\n" or a lone "\r".
struct PresetPlace {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};

enum class TokenUse {
  skipped,         // outside the settings part and the sections, or in the analysis part
  part,            // Analysis_Settings, Analysis or Synthesis
  section,         // a section word; section gives which
  key,             // a key of the current section; row gives which
  value,           // stored in slot of row
  cleared,         // "_": emptied slot of row
  dropped,         // a value with no current key (row -1) or after its nine slots (row set)
  step_end,        // the word Step_End in the analysis part
  step_end_value,  // the word after it
};

struct PresetToken {
  std::string_view text;  // as stored: quotes removed, spaces of a quoted word as '_'
  PresetPlace place;      // of the first byte, the opening quote of a quoted word
  bool quoted = false;
  TokenUse use = TokenUse::skipped;
  int row = -1;           // detail::Row of the key concerned, -1 for none
  std::size_t slot = 0;   // value, cleared: the slot
  int section = -1;       // the section the word was read in (detail::Section), -1 before any
};

class PresetSink {
 public:
  virtual ~PresetSink() = default;
  // Every word, in the order read, with what the parser did with it.
  virtual void token(const PresetToken& token) = 0;
  // A /* comment or a quoted word that the end of the input closed.
  virtual void unterminated_comment(PresetPlace) {}
  virtual void unterminated_quote(PresetPlace) {}
};

}  // namespace ondrel
