// Reader of analysis presets: a lenient text format of parts, sections and
// keys, each key followed by up to nine values (one for all iterations, then
// one per iteration).
#pragma once

#include <cstddef>
#include <cstdint>

#include "preset/preset_sink.hpp"
#include "preset/settings.hpp"

namespace ondrel {

// Reads the preset at path and appends to the empty lists: either nothing
// (the preset defines no output), or N, N and N - 1 entries, 1 <= N <= 8.
// default_iterations is set to 0, then to Step_End + 1 when the preset gives
// one (a Step_End beyond the int32 range gives the largest int32, which the
// + 1 leaves as it is). Comments in a row are all skipped. Reads bytes,
// whatever the locale; any byte sequence is accepted.
// Throws std::runtime_error "Error opening '<path>' for reading" when the
// file cannot be opened, and "'<path>' is longer than 16 MiB" for a file (or
// an endless stream such as /dev/zero) beyond max_preset_bytes; nothing else
// is an error.
void read_preset(const char* path, AnalysisSteps& analysis_steps, RelativeSteps& relative_steps,
                 MergeSteps& merge_steps, std::int32_t& default_iterations);

// The same reading, telling sink what it did with every word.
void read_preset(const char* path, AnalysisSteps& analysis_steps, RelativeSteps& relative_steps,
                 MergeSteps& merge_steps, std::int32_t& default_iterations, PresetSink& sink);

// A preset is a page of text; a file a thousand times longer is not one, and
// reading it whole would only exhaust the memory.
inline constexpr std::size_t max_preset_bytes = std::size_t{16} << 20;

}  // namespace ondrel
