// --channel's values, parsed without touching a sound.
#include "cli/sound_channel.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace ondrel::cli {
namespace {

// The whole text has to be a decimal number from 1 or the lowercase word mix. A sign, a blank, a
// fraction or a value too large for an int gives no channel.
TEST(ParseChannel, TakesANumberFromOneOrMix) {
  const struct {
    const char* text;
    std::optional<int> number;  // 0: mix
  } cases[] = {
      {"1", 1}, {"2", 2}, {"12", 12}, {"mix", 0}, {"0", std::nullopt}, {"-1", std::nullopt},
      {"+1", std::nullopt}, {"1.0", std::nullopt}, {"", std::nullopt}, {"MIX", std::nullopt},
      {" 1", std::nullopt}, {"99999999999", std::nullopt}, {"left", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<SoundChannel> got = parse_channel(c.text);
    ASSERT_EQ(got.has_value(), c.number.has_value());
    if (!got) continue;
    EXPECT_EQ(got->mix, *c.number == 0);
    // The number is compared only for a single channel; its value beside mix is left open.
    if (!got->mix) {
      EXPECT_EQ(got->number, *c.number);
    }
  }
}

}  // namespace
}  // namespace ondrel::cli
