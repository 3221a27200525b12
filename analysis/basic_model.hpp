// The basic model of one iteration: peaks of two windows paired into
// resonances.
#pragma once

#include <cstdint>

#include "analysis/model.hpp"
#include "analysis/soundfile/file_obj.hpp"
#include "analysis/window_cache.hpp"
#include "preset/settings.hpp"

namespace ondrel {

// Extracts the peaks of the windows at settings.t1 and settings.t2, pairs
// them ("first" or "closest" rule, within settings.peak_threshold Hz) and
// appends a resonance for every pair whose level fell. peaks1 and peaks2
// receive the peak counts of the two windows. model is empty on entry.
// Throws std::runtime_error "only mono sound files are supported",
// "window size greater that FFT size", or for a window shorter than two
// samples; errors of the reader, the vectors and the peak search pass through.
void build_basic_model(readsnd::FileObj& reader, const AnalysisSettings& settings,
                       ResonanceModel& model, std::int32_t& peaks1, std::int32_t& peaks2);

// The same, taking the window from windows, where a run keeps the windows of
// its earlier iterations.
void build_basic_model(readsnd::FileObj& reader, const AnalysisSettings& settings,
                       WindowCache& windows, ResonanceModel& model, std::int32_t& peaks1,
                       std::int32_t& peaks2);

}  // namespace ondrel
