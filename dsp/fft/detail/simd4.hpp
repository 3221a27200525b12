// Four-float vectors for the radix passes (the compiler's generic vector
// extension: SSE on x86-64, NEON on ARM, plain code elsewhere). Lane-wise
// arithmetic rounds exactly like the scalar code, one float operation at a
// time, so vectorised and scalar iterations give identical results.
#pragma once

#include <cstddef>
#include <cstring>

namespace ondrel::fft_detail {

using v4 = float __attribute__((vector_size(16)));

inline v4 load4(const float* p) {
  v4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store4(float* p, v4 v) { std::memcpy(p, &v, sizeof v); }

inline v4 splat4(float x) { return v4{x, x, x, x}; }

// Four complex values stored (re, im) pairs from p, ascending.
inline void load_complex4(const float* p, v4& re, v4& im) {
  const v4 lo = load4(p), hi = load4(p + 4);
  re = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
  im = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
}

inline void store_complex4(float* p, v4 re, v4 im) {
  store4(p, __builtin_shufflevector(re, im, 0, 4, 1, 5));
  store4(p + 4, __builtin_shufflevector(re, im, 2, 6, 3, 7));
}

// The same four values stored in descending order: lane 0 is the pair at
// p + 6, lane 3 the pair at p. This is where the mirrored frequencies of a
// half-complex block go.
inline void load_complex4_reversed(const float* p, v4& re, v4& im) {
  const v4 lo = load4(p), hi = load4(p + 4);
  re = __builtin_shufflevector(lo, hi, 6, 4, 2, 0);
  im = __builtin_shufflevector(lo, hi, 7, 5, 3, 1);
}

inline void store_complex4_reversed(float* p, v4 re, v4 im) {
  store4(p, __builtin_shufflevector(re, im, 3, 7, 2, 6));
  store4(p + 4, __builtin_shufflevector(re, im, 1, 5, 0, 4));
}

// Copies count floats between arrays that do not overlap. The transforms'
// data moves go through this rather than memcpy: the C library's copy for
// blocks of this size (rep movsb) runs some twenty times slower on some
// processors when the destination lies a few bytes past the source modulo
// 4096, which is exactly the one-float shift of the packed layout between
// two page-aligned arrays.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
inline void copy_floats(float* __restrict dst, const float* __restrict src, std::size_t count) {
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const v4 a = load4(src + i), b = load4(src + i + 4), c = load4(src + i + 8), d = load4(src + i + 12);
    store4(dst + i, a);
    store4(dst + i + 4, b);
    store4(dst + i + 8, c);
    store4(dst + i + 12, d);
  }
  for (; i < count; ++i) dst[i] = src[i];
}

// p[1 .. count] = p[0 .. count-1], in place: blocks from the top down, each
// loaded whole before it is stored one float higher.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
inline void move_up_one_float(float* p, std::size_t count) {
  std::size_t i = count;
  for (; i >= 16; i -= 16) {
    const float* src = p + i - 16;
    const v4 a = load4(src), b = load4(src + 4), c = load4(src + 8), d = load4(src + 12);
    store4(p + i - 15, a);
    store4(p + i - 11, b);
    store4(p + i - 7, c);
    store4(p + i - 3, d);
  }
  for (; i > 0; --i) p[i] = p[i - 1];
}

// Rows a, b, c, d become columns.
inline void transpose4(v4& a, v4& b, v4& c, v4& d) {
  const v4 ab_lo = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const v4 ab_hi = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const v4 cd_lo = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const v4 cd_hi = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab_lo, cd_lo, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab_lo, cd_lo, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab_hi, cd_hi, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab_hi, cd_hi, 2, 3, 6, 7);
}

}  // namespace ondrel::fft_detail
