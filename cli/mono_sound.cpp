#include "cli/mono_sound.hpp"

#include "cli/program.hpp"
#include "cli/status.hpp"

namespace ondrel::cli {

std::unique_ptr<readsnd::FileObj> open_mono_sound(const std::string& path) {
  auto sound = std::make_unique<readsnd::FileObj>(path.c_str());
  // A header with no channels or no rate cannot be read as sound at all.
  if (sound->handle == nullptr || sound->info.channels <= 0 || sound->info.samplerate <= 0) {
    throw Failure(Status::input_unreadable, "cannot open sound " + quoted(path));
  }
  if (sound->info.frames <= 0) throw Failure(Status::input_unusable, "sound " + quoted(path) + " holds no frames");
  if (sound->info.channels != 1) {
    throw Failure(Status::input_unusable, "sound " + quoted(path) + " has " + std::to_string(sound->info.channels) +
                                              " channels; only mono sounds can be analysed");
  }
  return sound;
}

}  // namespace ondrel::cli
