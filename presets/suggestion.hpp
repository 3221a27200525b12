// ondrel-preset suggest: a preset chosen from what the survey of a sound
// found, and its text, every value with the reason it was chosen.
#pragma once

#include <string>
#include <vector>

#include "analysis/soundfile/file_obj.hpp"
#include "presets/sound_survey.hpp"

namespace ondrel::presets {

struct SuggestedIteration {
  double t1 = 0.0;     // s
  double t2 = 0.0;     // s
  double wsize = 0.0;  // s
  double fft = 0.0;    // s, FFT_Duration
  int left_floor = -80;   // dB
  int right_floor = -96;  // dB
  std::string why_window;  // what limited the window length
  std::string why_left, why_right;
};

struct Suggestion {
  SoundSurvey survey;
  std::vector<SuggestedIteration> iterations;
};

// iterations 0: as many as the sound has room for (1 to 3); otherwise 1 to 8.
Suggestion suggest_preset(readsnd::FileObj& sound, int iterations);

// The preset as text, which ondrel reads unchanged; sound_name names the
// sound in the opening comment, followed by channel_note (", channel 2")
// when one channel of several was surveyed.
std::string suggested_preset_text(const Suggestion& s, const std::string& sound_name,
                                  const std::string& channel_note = "");

}  // namespace ondrel::presets
