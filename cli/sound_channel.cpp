#include "cli/sound_channel.hpp"

#include "cli/companion.hpp"

namespace ondrel::cli {

std::optional<SoundChannel> parse_channel(const std::string& text) {
  if (text == "mix") return SoundChannel{true, 0};
  // Digits only: from_chars alone would take "+1" for no one's channel 1.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int n = 0;
  if (!option_number(text, n) || n < 1) return std::nullopt;
  return SoundChannel{false, n};
}

}  // namespace ondrel::cli
