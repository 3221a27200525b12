// An order statistic in every bin of a table of frames x bins that is never
// held: the frames are made again for each pass over them, so that ranking
// the short-time spectra of an hour's sound takes a few MiB, not the
// gigabytes the table would.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace ondrel::refine {

// Calls use(values) with each frame's bins values in turn, every frame once,
// in the same order and with the same values each time it is called;
// returns false when it cannot make them.
using EachFrame = std::function<bool(const std::function<void(const float*)>& use)>;

// Values held at once while ranking, at most: 2 Mi floats, 8 MiB (1025 bins
// of 2048 frames, 47 s of sound at 44.1 kHz, are ranked at once).
inline constexpr std::size_t max_held_values = std::size_t(1) << 21;

// The rank-th smallest (1-based, 1 <= rank <= frames) of the frames' values
// in every bin, exactly as ranking the bin's whole column would give it.
// Values must be floats >= +0 (not NaN): they are ranked by their bit
// patterns, which order as the values do. While the candidates for the
// rank (at first every value) are more than max_held, each pass counts, per
// bin, the candidates' next 11 bits (from the top) and keeps those of the
// digit where the rank falls; then one pass gathers the candidates left and
// ranks them. Memory: bins x 2048 counters and max_held values. None when
// each_frame fails.
std::optional<std::vector<float>> rank_in_bins(std::size_t frames, std::size_t bins, std::size_t rank,
                                               const EachFrame& each_frame, std::size_t max_held = max_held_values);

}  // namespace ondrel::refine
