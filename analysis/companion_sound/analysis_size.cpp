/*
 * Measures each resolved step from the sound's header alone and throws at the first one over the
 * bound, so later steps go unmeasured.
 */
#include "analysis/companion_sound/analysis_size.hpp"

#include <cstdint>

#include "analysis/companion_sound/companion_sound.hpp"
#include "analysis/companion_sound/messages.hpp"
#include "analysis/footprint.hpp"
#include "cli/status.hpp"

namespace ondrel::companion_sound {

// The test below uses one constant and the message prints the other, so a difference would make
// the refusal quote a wrong limit.
static_assert(max_samples_at_once == max_footprint_samples, "the companions hold what ondrel holds at most");

void refuse_oversized_analysis(const AnalysisSteps& steps, const readsnd::FileObj& reader, const std::string& path) {
  const float sample_rate = static_cast<float>(reader.info.samplerate);
  std::uint32_t i = 0;
  for (const AnalysisSettings& step : steps) {
    const AnalysisFootprint f = analysis_footprint(step, sample_rate, reader.info.frames, reader.info.channels);
    // Exactly 2^30 samples still pass.
    if (f.samples > max_footprint_samples) {
      throw cli::Failure(cli::Status::input_unusable,
                         message::analysis_too_large(path, i, f.samples, reader.info.samplerate, f.window, f.fft));
    }
    ++i;
  }
}

}  // namespace ondrel::companion_sound
