#include "render/added_sound.hpp"

#include <algorithm>
#include <stdexcept>

#include "cli/status.hpp"
#include "render/messages.hpp"

namespace ondrel::render {

AddedSound::AddedSound(const std::string& path, std::optional<cli::SoundChannel> channel, int rendering_rate)
    : sound_(companion_sound::open_sound(path, channel)), path_(path) {
  channel_note_ = sound_.channel_note;
  frames_ = std::int64_t(sound_.reader->info.frames);
  if (sound_.reader->info.samplerate != rendering_rate)
    throw cli::Failure(cli::Status::input_unusable,
                       message::added_rate_differs(path, sound_.reader->info.samplerate, rendering_rate));
}

void AddedSound::add_to(std::int64_t first, std::span<double> samples) {
  if (samples.empty() || first >= frames_) return;
  // Only the frames the file holds: beyond them it is silent.
  const std::size_t count = std::size_t(std::min<std::int64_t>(std::int64_t(samples.size()), frames_ - first));
  buffer_.resize(count);
  try {
    sound_.reader->read_into(first, std::int64_t(count), buffer_.data());
  } catch (const std::runtime_error&) {
    // The reader's own text ends in a line break and names no file.
    throw cli::Failure(cli::Status::input_unreadable, "cannot read sound " + message::quoted(path_));
  }
  for (std::size_t k = 0; k < count; ++k) samples[k] += double(buffer_[k]);
}

}  // namespace ondrel::render
