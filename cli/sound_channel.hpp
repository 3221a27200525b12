// Which channel of a multichannel sound a companion analyses: --channel N
// (counted from 1, as players and editors count them) or --channel mix (the
// mean of the channels). One option, one value syntax and one set of
// messages for every companion that reads a sound's samples.
#pragma once

#include <optional>
#include <string>

#include "cli/options.hpp"

namespace ondrel::cli {

struct SoundChannel {
  bool mix = false;  // the mean of all channels
  int number = 0;    // 1-based; used when !mix
};

// The --channel option as a program's option table lists it (long form only).
constexpr OptionSpec channel_option(int id) {
  return {id, '\0', "channel", "N|mix",
          "of a sound of several channels, analyse channel N\n(from 1) or the mean of them all (mix)"};
}

// What --channel takes, as its usage error says it.
inline constexpr const char* channel_values = "a channel number from 1, or mix";

// "mix", or a channel number from 1 in plain decimal digits; nothing else.
std::optional<SoundChannel> parse_channel(const std::string& text);

}  // namespace ondrel::cli
