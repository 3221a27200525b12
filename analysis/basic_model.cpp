/*
 * Measures decaying resonances by comparing the spectra of two stretches of one mono sound. The
 * checks come first, then one shared window weights both peak extractions, and the two lists are
 * paired into a sink that appends to the model. The model changes only in that last step, so an
 * error in the checks or extractions leaves it untouched.
 */
#include "analysis/basic_model.hpp"

#include <stdexcept>

#include "analysis/peak_matching.hpp"
#include "analysis/peaks.hpp"
#include "analysis/spectrum.hpp"
#include "analysis/vectors/vector.hpp"

namespace ondrel {

void build_basic_model(readsnd::FileObj& reader, const AnalysisSettings& settings,
                       ResonanceModel& model, std::int32_t& peaks1, std::int32_t& peaks2) {
  // This cache lasts for one call, so nothing is reused between calls.
  WindowCache windows;
  build_basic_model(reader, settings, windows, model, peaks1, peaks2);
}

void build_basic_model(readsnd::FileObj& reader, const AnalysisSettings& settings,
                       WindowCache& windows, ResonanceModel& model, std::int32_t& peaks1,
                       std::int32_t& peaks2) {
  if (reader.handle == nullptr || reader.info.channels != 1)
    throw std::runtime_error("only mono sound files are supported");
  if (settings.wsize > settings.fftsize) throw std::runtime_error("window size greater that FFT size");

  // Window length in samples, rounded in single precision.
  const float sample_rate = static_cast<float>(reader.info.samplerate);
  const std::int32_t n = samples_in(settings.wsize, sample_rate);
  // The windows have no defined values below two samples, and a unit sum
  // cannot be made of none or of one end sample.
  if (n < 2) throw std::runtime_error("window shorter than two samples");

  const matmtl::Vector& window = windows.unit_sum_window(settings.window_type, n);

  PeakList first;
  extract_peaks(reader, settings, window, first, sample_rate, settings.t1, settings.left_dB_floor);
  peaks1 = static_cast<std::int32_t>(first.size());
  PeakList second;
  extract_peaks(reader, settings, window, second, sample_rate, settings.t2, settings.right_dB_floor);
  peaks2 = static_cast<std::int32_t>(second.size());
  // Both counts are already set here, so the caller still learns which window had no peaks.
  if (first.empty() || second.empty()) return;

  // With t2 - t1 = 0.1 s, a pair falling from -20 to -26 dB gets a bandwidth of 6 * 0.03665 / 0.1,
  // about 2.2 Hz.
  ModelSink sink(model, settings.t1, settings.t2, settings.wsize);
  match_peaks(first, second, settings.peak_threshold, settings.peak_match_type, sink);
}

}  // namespace ondrel
