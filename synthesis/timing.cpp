/*
 * Gathers the candidate rates and lengths, then settles each on its own: the option first, then
 * the recording or the model, else a flagged default.
 */
#include "synthesis/timing.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::synthesis {

TimingSources timing_sources(std::optional<int> rate_option, std::optional<double> duration_option,
                             std::optional<double> model_rate, std::optional<double> model_duration,
                             const std::optional<RecordingHeader>& recording) {
  TimingSources s{rate_option, duration_option, std::nullopt, std::nullopt, model_rate, model_duration};
  if (recording) {
    s.sound_rate = recording->sample_rate;
    s.sound_duration = double(recording->frames) / recording->sample_rate;
  }
  return s;
}

Timing choose_timing(const TimingSources& s) {
  Timing t;
  const std::optional<double> recorded_rate = s.sound_rate ? s.sound_rate : s.model_rate;
  if (s.rate_option) {
    t.sample_rate = *s.rate_option;
  } else if (recorded_rate && *recorded_rate >= min_sample_rate && *recorded_rate <= max_sample_rate) {
    // The range is tested before rounding: 999.6 Hz is refused, and a NaN or huge rate never
    // reaches lround.
    t.sample_rate = int(std::lround(*recorded_rate));
  } else {
    if (recorded_rate) t.unusable_rate = recorded_rate;
    t.rate_assumed = !recorded_rate;
  }
  // A recording's presence is judged by its rate, so one with 0 frames leads to an assumed length,
  // not the model's.
  const std::optional<double> recorded_duration = s.sound_rate ? s.sound_duration : s.model_duration;
  if (s.duration_option) {
    t.duration = s.duration_option;
  } else if (recorded_duration && *recorded_duration > 0.0) {
    // Only a recorded length is capped here, 5000 s becoming 3600 s; an option passes through as
    // given.
    t.duration = std::min(*recorded_duration, max_duration);
  } else {
    t.duration_assumed = true;
  }
  return t;
}

}  // namespace ondrel::synthesis
