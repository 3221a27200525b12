#include "analysis/companion_sound/sound_header.hpp"

#include "analysis/companion_sound/companion_sound.hpp"
#include "analysis/companion_sound/messages.hpp"
#include "analysis/soundfile/file_obj.hpp"
#include "cli/program.hpp"
#include "cli/status.hpp"

namespace ondrel::companion_sound {

SoundHeader read_sound_header(const std::string& path) {
  const readsnd::FileObj sound(path.c_str());
  // A header with no channels or no rate cannot be read as sound at all.
  if (sound.handle == nullptr || sound.info.channels <= 0 || sound.info.samplerate <= 0)
    throw cli::Failure(cli::Status::input_unreadable, message::cannot_open(path));
  if (sound.info.frames <= 0) throw cli::Failure(cli::Status::input_unusable, "sound " + cli::quoted(path) + " holds no frames");
  // The rate a rendering takes from it: one no companion reads (a header
  // that claims 2 GHz, say) would time the model by nonsense.
  if (sound.info.samplerate < min_sample_rate || sound.info.samplerate > max_sample_rate)
    throw cli::Failure(cli::Status::input_unusable, message::rate_out_of_range(path, sound.info.samplerate));
  return SoundHeader{double(sound.info.samplerate), std::int64_t(sound.info.frames), sound.info.channels};
}

}  // namespace ondrel::companion_sound
