/*
 * Checks how many frames a ring block gets for a request, and which requests are refused, through
 * two tables of cases with one parameterised test each. Every row calls block_length once, and the
 * rows share no state. The expected lengths follow a rule of ten times the request rounded up to a
 * power of two, at least 512, and a cap that gives a shorter block when three blocks would be too
 * big for the sound.
 */
#include "analysis/soundfile/block_length.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <ostream>
#include <string>

namespace {

using readsnd::detail::block_length;

// The shift is done in 64 bits because exponents up to 40 are used, which a 32-bit int could not
// hold.
constexpr std::int64_t pow2(int e) { return std::int64_t{1} << e; }

struct LengthCase {
  const char* name;
  std::int64_t count;
  // May be -1, expected to act like 0, or the largest 64-bit value, where adding the count would
  // overflow.
  std::int64_t sound_frames;
  std::int32_t channels;
  std::int64_t length;  // expected L
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }


class BlockLength : public testing::TestWithParam<LengthCase> {};

TEST_P(BlockLength, FollowsTheRuleAndItsCap) {
  const LengthCase& c = GetParam();
  // For smallest_capped_mono, 10 x 1677722 = 16777220 is just over 2^24, so the rule gives 2^25.
  // Three such blocks exceed 2^26 samples, and the expected length drops to 2^21, the first power
  // of two that holds 1677722 + 22050 frames.
  EXPECT_EQ(block_length(c.count, c.sound_frames, c.channels), c.length);
}

// Mono, the cap bites once 3 x L > 2^26 samples, i.e. from L = 2^25; with four
// channels from L = 2^23.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockLength,
    testing::Values(
        LengthCase{"one_frame", 1, 3000, 1, 512},
        LengthCase{"ten_times_just_512", 51, 3000, 1, 512},
        LengthCase{"ten_times_just_over_512", 52, 3000, 1, 1024},
        LengthCase{"tenth_of_a_second", 4410, 3000, 1, 65536},
        LengthCase{"power_of_two_exactly", 6553, 3000, 1, 65536},
        LengthCase{"power_of_two_plus", 6554, 3000, 1, 131072},
        LengthCase{"channels_do_not_change_the_rule", 4410, 3000, 8, 65536},
        LengthCase{"largest_uncapped_mono", 1677721, 22050, 1, pow2(24)},
        LengthCase{"smallest_capped_mono", 1677722, 22050, 1, pow2(21)},
        LengthCase{"largest_uncapped_four_channels", 419430, 300, 4, pow2(22)},
        LengthCase{"smallest_capped_four_channels", 419431, 300, 4, pow2(19)},
        LengthCase{"window_100s_over_half_second_44k", 4410000, 22050, 1, pow2(23)},
        LengthCase{"window_100s_over_half_second_768k", 76800000, 384000, 1, pow2(27)},
        LengthCase{"cap_never_below_the_request", 3000000, 0, 1, pow2(22)},
        LengthCase{"negative_frame_count_as_empty", 3000000, -1, 1, pow2(22)},
        LengthCase{"long_sound_keeps_the_rule", 4410000, pow2(40), 1, pow2(26)},
        LengthCase{"stream_of_unknown_length", 4410000, std::numeric_limits<std::int64_t>::max(),
                   1, pow2(26)},
        LengthCase{"longest_request_over_silence", pow2(30), 0, 1, pow2(30)}),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::int64_t count;
  std::int64_t sound_frames;
  std::int32_t channels;
  const char* message_start;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }


class BlockLengthRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(BlockLengthRefused, ThrowsRuntimeError) {
  const RefusedCase& c = GetParam();
  try {
    block_length(c.count, c.sound_frames, c.channels);
    // FAIL records the failure and returns without throwing, so the handler below cannot mistake
    // it for the expected error.
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test; the full text is printed on a mismatch.
    EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
  }
}

// In capped_block_beyond_2_30 a single frame of sound matters: 2^30 + 1 frames need a block of
// 2^31, while the same request over an empty sound is accepted in the table above.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockLengthRefused,
    testing::Values(
        RefusedCase{"request_beyond_2_30", pow2(30) + 1, 0, 1,
                    "readsnd::FileObj::read: a request of 1073741825 frames"},
        // 10 x count overflows 32 bits here; the doubling must not loop.
        RefusedCase{"request_where_32_bits_overflow", 214748365, pow2(40), 1,
                    "readsnd::FileObj::read: a request of 214748365 frames"},
        RefusedCase{"largest_count", std::numeric_limits<std::int64_t>::max(), 0, 1,
                    "readsnd::FileObj::read: a request of "},
        RefusedCase{"capped_block_beyond_2_30", pow2(30), 1, 1,
                    "readsnd::FileObj::read: a request of "},
        RefusedCase{"no_channels", 10, 3000, 0, "readsnd::FileObj::read: the sound has no channels"},
        RefusedCase{"negative_channels", 10, 3000, -2,
                    "readsnd::FileObj::read: the sound has no channels"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
