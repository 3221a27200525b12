// The sound --add mixes into a rendering (typically the residual of a fit,
// the recording minus the model): one channel of it, frame k added to the
// rendering's frame k, in double, before the level rule and the rounding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/companion_sound/companion_sound.hpp"
#include "cli/sound_channel.hpp"

namespace ondrel::render {

class AddedSound {
 public:
  // Opens path as every companion opens a sound (companion_sound.hpp: a
  // sound of several channels needs channel; its samples are checked
  // finite and sane before any work) and refuses, as input_unusable, a
  // sound whose rate is not the rendering's: its frames would not line up.
  // Throws cli::Failure.
  AddedSound(const std::string& path, std::optional<cli::SoundChannel> channel, int rendering_rate);

  std::int64_t frames() const { return frames_; }
  // "" for a mono sound, else ", channel 2" or ", mix of 2 channels".
  const std::string& channel_note() const { return channel_note_; }

  // samples[k] += the sound's frame first + k (its frames end in silence).
  // Blocks may come in any order; not thread-safe. Throws cli::Failure
  // input_unreadable "cannot read sound 'path'" when the file fails.
  void add_to(std::int64_t first, std::span<double> samples);

 private:
  companion_sound::CompanionSound sound_;
  std::string path_;
  std::string channel_note_;
  std::int64_t frames_ = 0;
  std::vector<float> buffer_;
};

}  // namespace ondrel::render
