// What ondrel-preset suggest looks at in a sound before it chooses a preset:
// where the sound starts, how loud its noise is, how fast it decays across
// frequency and how close its partials lie. Simple, robust measurements on
// the levels the analysis itself sees (unit-sum windows, dB power spectra).
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/soundfile/file_obj.hpp"

namespace ondrel::presets {

struct BandDecay {
  double low_hz = 0.0, high_hz = 0.0;  // band edges
  double level_dB = -100.0;            // loudest band level seen, dB (sum of the band's powers)
  double decay_dB_per_s = 0.0;         // fall of the band level over its first measured stretch
};

struct SoundSurvey {
  float sample_rate = 0.0f;  // Hz
  std::int64_t frames = 0;
  float duration = 0.0f;          // s, as ondrel computes it
  std::int64_t onset_frame = 0;   // first frame of the sound proper
  double onset_s = 0.0;           // onset_frame / rate
  double peak_dBFS = -200.0;      // loudest 1 ms RMS
  double quiet_dBFS = -200.0;     // quietest 1 ms RMS after the onset (10th percentile), -200 for digital silence
  double ring_s = 0.0;            // from the onset until the envelope falls to 20 dB above the quietest level
  std::vector<BandDecay> bands;   // octave bands from 50 Hz up, those with sound in them
  double widest_bw_hz = 0.0;      // from the fastest decay of a band within 40 dB of the loudest one
  double narrowest_bw_hz = 0.0;   // from the slowest decay
  double closest_spacing_hz = 0.0;  // closest two strong partials a long probe window separates; 0 for none
};

// Surveys the whole sound (read once for the envelope, then a few windows).
// Throws what the reader and the FFT throw.
SoundSurvey survey_sound(readsnd::FileObj& sound);

// Bandwidth (Hz) of a mode whose level falls by rate dB/s: the amplitude
// decays as exp(-pi bw t), so the level falls 20 log10(e) pi bw dB per second.
double bandwidth_of_decay(double dB_per_s);

// The median and the top of the dB levels of a window of n samples at start
// s, FFT of 2 n rounded up to a power of two, on the analysis's scale but
// without its -100 dB floor (digital silence gives -200 dB).
struct WindowLevels {
  double median_dB = -200.0;
  double top_dB = -200.0;
  std::int32_t bins = 0;
};
WindowLevels window_levels(readsnd::FileObj& sound, float sample_rate, double start_s, std::int32_t n);

}  // namespace ondrel::presets
