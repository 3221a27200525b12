#include "analysis/soundfile/block_length.hpp"

#include "analysis/soundfile/messages.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace readsnd::detail {

namespace {

// The longest block a 32-bit block length can hold as a power of two.
constexpr std::int64_t max_block = std::int64_t{1} << 30;

// Smallest power of two >= n, doubling from first; n <= 2^62 so the doubling
// cannot overflow.
std::int64_t power_of_two_from(std::int64_t first, std::int64_t n) {
  std::int64_t p = first;
  while (p < n) p *= 2;
  return p;
}

[[noreturn]] void refuse(std::int64_t count, std::int32_t channels) {
  throw std::runtime_error(messages::ring_too_long_prefix + std::to_string(count) +
                           " frames of " + std::to_string(channels) +
                           " channels needs a block longer than " + std::to_string(max_block) +
                           " frames");
}

}  // namespace

std::int32_t block_length(std::int64_t count, std::int64_t sound_frames, std::int32_t channels) {
  if (channels < 1)
    throw std::runtime_error(messages::no_channels);
  // Any block holds at least the request itself.
  if (count > max_block) refuse(count, channels);

  // count <= 2^30, so 10 x count and its power of two stay below 2^35.
  std::int64_t length = 512;
  if (10 * count > 512) length = power_of_two_from(512, 10 * count);

  // 3 x length x channels > cap, tested by division so that nothing overflows.
  if (length > ring_cap_samples / (3 * std::int64_t{channels})) {
    const std::int64_t frames = std::max<std::int64_t>(sound_frames, 0);
    // frames + count saturates: a stream of unknown length may report a huge count.
    const std::int64_t covered = frames > std::numeric_limits<std::int64_t>::max() / 2
                                     ? std::numeric_limits<std::int64_t>::max() / 2
                                     : frames + count;
    const std::int64_t capped = power_of_two_from(1, std::max(count, covered));
    length = std::min(length, capped);
  }
  if (length > max_block) refuse(count, channels);
  return static_cast<std::int32_t>(length);
}

}  // namespace readsnd::detail
