// The level of four values at a time, scale_out * log10(max(v * scale_in,
// floor)), with a single-precision log10 of our own, for the dB conversion
// of spectra. The log10 is accurate to about one unit in the last place for
// positive normal floats; zero, negative, subnormal, infinite and NaN lanes
// take the scalar std::log10, so such values get the standard results.
// Inline so that the caller's loop keeps the four lanes in one register.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace matmtl::detail {

// x = m 2^e with m in [sqrt(1/2), sqrt(2)): subtracting the bit pattern of
// sqrt(1/2) splits exponent and mantissa with integer operations only.
constexpr std::uint32_t sqrt_half_bits = 0x3f3504f3u;
constexpr std::uint32_t mantissa_mask = 0x007fffffu;

// log10(2) split so that e * log10_2_hi is exact for every float exponent.
constexpr float log10_2_hi = 0.30102539f;             // 9864 / 32768
constexpr float log10_2_lo = 4.6050389811980175e-6f;  // log10(2) - hi
constexpr float log10_e = 0.43429448190325f;

// ln m = 2 atanh(s) = 2 s (1 + s^2/3 + s^4/5 + s^6/7 + s^8/9 + ...) with
// s = (m - 1) / (m + 1), |s| <= 0.1716: the first omitted term is below
// 2e-9 of the sum. m - 1 is exact for m in [sqrt(1/2), sqrt(2)).
// F is float or a vector of floats; the steps are the same for both, so
// the vector and scalar forms give identical results.
template <typename F>
inline F log10_of_reduced(F m, F ef) {
  const F s = (m - 1.0f) / (m + 1.0f);
  const F z = s * s;
  const F series = z * (1.0f / 3.0f + z * (1.0f / 5.0f + z * (1.0f / 7.0f + z * (1.0f / 9.0f))));
  const F two_s = 2.0f * s;
  const F ln_m = two_s + two_s * series;
  return ef * log10_2_hi + (ef * log10_2_lo + ln_m * log10_e);
}

// Positive normal finite floats lie in [0x00800000, 0x7f800000).
inline bool is_special(float x) {
  return std::bit_cast<std::uint32_t>(x) - 0x00800000u >= 0x7f000000u;
}

inline void fix_special_lanes(const float* x, float* r) {
  for (int k = 0; k < 4; ++k)
    if (is_special(x[k])) r[k] = std::log10(x[k]);
}

// dst[k] = scale_out * log10(max(src[k] * scale_in, floor)) for k < 4, in
// single precision; dst may alias src. max keeps a NaN product, as std::max
// does with the product first.
#if defined(__GNUC__)
// GCC and Clang vector extensions: four lanes in one SSE/NEON register.
using float4 = float __attribute__((vector_size(16)));
using uint4 = std::uint32_t __attribute__((vector_size(16)));
using int4 = std::int32_t __attribute__((vector_size(16)));

inline void level_x4(const float* src, float* dst, float scale_out, float scale_in, float floor) {
  float4 x;
  std::memcpy(&x, src, sizeof x);
  x = x * scale_in;
  const float4 floor4 = {floor, floor, floor, floor};
  x = x < floor4 ? floor4 : x;
  const uint4 bits = std::bit_cast<uint4>(x);
  const uint4 shifted = bits - sqrt_half_bits;
  const int4 e = std::bit_cast<int4>(shifted) >> 23;
  const float4 m = std::bit_cast<float4>((shifted & mantissa_mask) + sqrt_half_bits);
  const float4 r = log10_of_reduced(m, __builtin_convertvector(e, float4));
  const int4 special = (bits - 0x00800000u) >= 0x7f000000u;
  float lanes[4];
  std::memcpy(lanes, &r, sizeof lanes);
  if (special[0] | special[1] | special[2] | special[3]) {
    float xs[4];
    std::memcpy(xs, &x, sizeof xs);
    fix_special_lanes(xs, lanes);
  }
  std::memcpy(&x, lanes, sizeof x);
  x = scale_out * x;
  std::memcpy(dst, &x, sizeof x);
}
#else
inline void level_x4(const float* src, float* dst, float scale_out, float scale_in, float floor) {
  float x[4], r[4];
  for (int k = 0; k < 4; ++k) {
    const float p = src[k] * scale_in;
    x[k] = p < floor ? floor : p;
    const std::uint32_t shifted = std::bit_cast<std::uint32_t>(x[k]) - sqrt_half_bits;
    const std::int32_t e = std::int32_t(shifted) >> 23;
    const float m = std::bit_cast<float>((shifted & mantissa_mask) + sqrt_half_bits);
    r[k] = log10_of_reduced(m, float(e));
  }
  fix_special_lanes(x, r);
  for (int k = 0; k < 4; ++k) dst[k] = scale_out * r[k];
}
#endif

}  // namespace matmtl::detail
