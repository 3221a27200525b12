#include "refine/bin_ranks.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace ondrel::refine {

namespace {

// For floats of one sign the bit patterns order as the values do; a sum of
// squares is +0 at least, never -0.
std::uint32_t bits_of(float v) { return std::bit_cast<std::uint32_t>(v); }

constexpr int digit_bits = 11;

}  // namespace

std::optional<std::vector<float>> rank_in_bins(std::size_t frames, std::size_t bins, std::size_t rank,
                                               const EachFrame& each_frame, std::size_t max_held) {
  std::vector<std::uint32_t> prefix(bins, 0);  // the top bits of the ranked value found so far
  std::vector<std::size_t> left(bins, rank);   // its rank among the candidates (1-based)
  std::vector<std::size_t> candidates(bins, frames);
  int known = 0;  // top bits fixed in prefix
  const auto candidate = [&](std::size_t k, float v) {
    return known == 0 || (bits_of(v) >> (32 - known)) == (prefix[k] >> (32 - known));
  };
  while (known < 32) {
    std::size_t held = 0;
    for (const std::size_t c : candidates) held += c;
    if (held <= max_held) break;
    const int width = std::min(digit_bits, 32 - known);
    const int shift = 32 - known - width;
    const std::size_t digits = std::size_t(1) << width;
    std::vector<std::uint32_t> count(bins * digits, 0);
    const bool read = each_frame([&](const float* v) {
      for (std::size_t k = 0; k < bins; ++k) {
        if (candidate(k, v[k])) ++count[k * digits + ((bits_of(v[k]) >> shift) & (digits - 1))];
      }
    });
    if (!read) return std::nullopt;
    for (std::size_t k = 0; k < bins; ++k) {
      // The candidates of all digits add up to at least left[k]: d stays
      // below digits.
      std::size_t d = 0;
      while (count[k * digits + d] < left[k]) left[k] -= count[k * digits + d++];
      prefix[k] |= std::uint32_t(d) << shift;
      candidates[k] = count[k * digits + d];
    }
    known += width;
  }
  std::vector<float> ranked(bins);
  if (known == 32) {
    for (std::size_t k = 0; k < bins; ++k) ranked[k] = std::bit_cast<float>(prefix[k]);
    return ranked;
  }
  // The candidates, bin after bin, ranked among themselves.
  std::vector<std::size_t> start(bins + 1, 0);
  for (std::size_t k = 0; k < bins; ++k) start[k + 1] = start[k] + candidates[k];
  std::vector<float> held(start[bins]);
  std::vector<std::size_t> filled(start.begin(), start.end() - 1);
  const bool read = each_frame([&](const float* v) {
    for (std::size_t k = 0; k < bins; ++k) {
      if (candidate(k, v[k])) held[filled[k]++] = v[k];
    }
  });
  if (!read) return std::nullopt;
  for (std::size_t k = 0; k < bins; ++k) {
    const auto first = held.begin() + std::ptrdiff_t(start[k]);
    const auto nth = first + std::ptrdiff_t(left[k] - 1);
    std::nth_element(first, nth, held.begin() + std::ptrdiff_t(start[k + 1]));
    ranked[k] = *nth;
  }
  return ranked;
}

}  // namespace ondrel::refine
