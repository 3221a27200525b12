// Opening the sound a companion analyses, with the checks and messages
// that every one of them gives, and the channel of a multichannel sound
// chosen with --channel.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "analysis/soundfile/file_obj.hpp"
#include "cli/sound_channel.hpp"

namespace ondrel::cli {

// The sound at path, open for reading as one channel ("-" is standard
// input), for the analysis reader, which reads mono sounds only.
//
// A mono sound is opened as it is, with or without --channel (1 and mix
// both name its one channel), so that every sample read is the one ondrel
// reads from that file. Of a sound of several channels, the chosen channel,
// or the mean of all of them (summed in double, rounded once to float), is
// copied into an anonymous in-memory mono file of 32-bit floats, which holds
// every sample the reader delivers exactly, and that file is opened: it has
// the sound's rate and frame count, and beyond the frames the file delivers
// it holds the silence the reader would give. The copy takes 4 bytes per
// frame of memory until the reader is destroyed.
//
// Throws Failure: input_unreadable "cannot open sound 'path'" (or "cannot
// read sound 'path'" during the copy); input_unusable "sound 'path' holds no
// frames", or, without a channel, "sound 'path' has N channels; choose one
// with --channel N (1 to N) or --channel mix"; usage "sound 'path' has N
// channels; there is no channel K (--channel 1 to N, or mix)".
std::unique_ptr<readsnd::FileObj> open_mono_sound(const std::string& path,
                                                  std::optional<SoundChannel> channel = std::nullopt);

// The same, with how the sound read is named after its path in a report or
// a title: "" for a mono sound, else ", channel 2" or ", mix of 2 channels".
struct MonoSound {
  std::unique_ptr<readsnd::FileObj> reader;
  std::string channel_note;
};
MonoSound open_sound_channel(const std::string& path, std::optional<SoundChannel> channel);

}  // namespace ondrel::cli
