// How long the ring's blocks must be for a request of a given length.
#pragma once

#include <cstdint>

namespace readsnd::detail {

// Largest ring the length rule may ask for before the cap applies:
// 256 MiB of 32-bit samples.
inline constexpr std::int64_t ring_cap_samples = std::int64_t{256} * 1024 * 1024 / 4;

// Frames per block L for a request of count frames (count > current L) over a
// sound of sound_frames frames and channels channels.
//
// L is 512, or the smallest power of two not below 10 x count (found by
// doubling from 512), so a window read touches the file at most twice and a
// forward run of windows reads each frame about once. Everything is computed
// in 64 bits. When that ring (3 x L x channels samples) would exceed
// ring_cap_samples, L is capped at the smallest power of two not below
// max(count, sound_frames + count): a block that long still covers all the
// file can deliver around any request, so only silence is saved.
//
// Throws std::runtime_error when channels < 1 or when L would not fit the
// 32-bit block length (a request of more than 2^30 frames, or a capped L
// above 2^30 for a very long sound).
std::int32_t block_length(std::int64_t count, std::int64_t sound_frames, std::int32_t channels);

}  // namespace readsnd::detail
