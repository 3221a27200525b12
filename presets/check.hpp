// ondrel-preset check: every place where the reader silently does something
// other than what a preset's author most likely meant, as compiler-style
// diagnostics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/soundfile/file_obj.hpp"
#include "presets/preset_reading.hpp"
#include "presets/resolved_preset.hpp"

namespace ondrel::presets {

enum class Severity { note, warning, error };

struct Diagnostic {
  PresetPlace place;
  Severity severity = Severity::warning;
  std::string text;
};

// What the preset is checked against besides itself.
struct CheckTarget {
  std::optional<SoundShape> sound;      // -S or --duration: windows past the end
  readsnd::FileObj* reader = nullptr;   // -S: windows in silence
};

// The diagnostics of a preset read by read_preset_words, in the order of
// their places. file_bytes: the size of the file (0 tells an empty one).
std::vector<Diagnostic> check_preset(const PresetReading& preset, std::uint64_t file_bytes, const CheckTarget& target);

// "path:line:column: warning: text".
std::string diagnostic_line(const std::string& path, const Diagnostic& d);

}  // namespace ondrel::presets
