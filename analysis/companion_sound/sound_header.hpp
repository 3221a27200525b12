// What a companion that renders or exports a model needs of the recording
// it was made from: its rate and its length, read from the header alone.
#pragma once

#include <cstdint>
#include <string>

namespace ondrel::companion_sound {

struct SoundHeader {
  double sample_rate = 0.0;  // Hz, > 0
  std::int64_t frames = 0;   // > 0
  int channels = 0;          // > 0; any count serves for the rate and length
};

// The header of the sound at path, and nothing of its samples: render and
// export read none. Throws cli::Failure: input_unreadable "cannot open
// sound 'path'", input_unusable "sound 'path' holds no frames" or "sound
// 'path' has a sample rate of R Hz; the companions read sounds of 1000 to
// 768000 Hz".
SoundHeader read_sound_header(const std::string& path);

}  // namespace ondrel::companion_sound
