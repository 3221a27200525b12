// The rate and length of a rendering, one rule for every program that
// renders or exports a model: what the command line says, else what the
// recording says (-S), else what the model records (SDIF and JSON models
// record their sound's rate and length; a max model neither), else the
// defaults, which the program then names in a note.
#pragma once

#include <cstdint>
#include <optional>

namespace ondrel::synthesis {

inline constexpr int min_sample_rate = 1000;       // Hz
inline constexpr int max_sample_rate = 768000;     // Hz
inline constexpr int default_sample_rate = 44100;  // Hz, when nothing records one
inline constexpr double max_duration = 3600.0;     // s

struct TimingSources {
  std::optional<int> rate_option;         // -r, within the limits
  std::optional<double> duration_option;  // -d, s, within the limits
  std::optional<double> sound_rate;       // -S's header, Hz
  std::optional<double> sound_duration;   // -S's frames / rate, s
  std::optional<double> model_rate;       // Hz
  std::optional<double> model_duration;   // s
};

struct Timing {
  int sample_rate = default_sample_rate;  // Hz
  // s, at most max_duration; absent: the program's default length (until
  // the slowest resonance has fallen 60 dB).
  std::optional<double> duration;
  bool rate_assumed = false;      // no source gave a rate: default_sample_rate
  bool duration_assumed = false;  // no source gave a length
  // A recorded rate outside min_sample_rate .. max_sample_rate, set aside
  // for the default (and for a note).
  std::optional<double> unusable_rate;
};

Timing choose_timing(const TimingSources& sources);

// The recording given with -S, as its header tells it.
struct RecordingHeader {
  double sample_rate = 0.0;  // Hz, > 0
  std::int64_t frames = 0;
};

// The sources of a rendering of a model that records model_rate and
// model_duration (either may be unknown), with the options and, when one
// was given, the recording.
TimingSources timing_sources(std::optional<int> rate_option, std::optional<double> duration_option,
                             std::optional<double> model_rate, std::optional<double> model_duration,
                             const std::optional<RecordingHeader>& recording);

}  // namespace ondrel::synthesis
