// Eight-wide AVX2 versions of the forward passes' inner loops (radix 4 and
// 2 over eight frequencies for ido >= 17, radix 4 over eight k for ido = 1
// and 4), compiled for AVX2 alone and run only when the processor
// has it (see simd_dispatch.hpp). Same operations as the four-wide code in
// radix_forward.cpp, one float operation at a time: no fused multiply-add.
//
// Lane order. Eight complex values (re, im) from p are split into their real
// and imaginary parts with in-lane shuffles only, which leaves the lanes in
// the frequency order [0 1 4 5 | 2 3 6 7]. Data and twiddles are split the
// same way, the arithmetic is lane-wise, and the stores undo the order, so
// the permutation never shows.
#include "dsp/fft/detail/radix_passes.hpp"

#if defined(ONDREL_FFT_AVX2_PASSES)

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

namespace ondrel::fft_detail {
namespace {

using v8 = __m256;

[[gnu::always_inline]] inline void load_complex8(const float* p, v8& re, v8& im) {
  const v8 lo = _mm256_loadu_ps(p), hi = _mm256_loadu_ps(p + 8);
  re = _mm256_shuffle_ps(lo, hi, 0x88);  // even floats
  im = _mm256_shuffle_ps(lo, hi, 0xDD);  // odd floats
}

[[gnu::always_inline]] inline void store_complex8(float* p, v8 re, v8 im) {
  _mm256_storeu_ps(p, _mm256_unpacklo_ps(re, im));
  _mm256_storeu_ps(p + 8, _mm256_unpackhi_ps(re, im));
}

// The eight values in descending order: frequency 0 of the group at p + 14,
// frequency 7 at p.
[[gnu::always_inline]] inline void store_complex8_reversed(float* p, v8 re, v8 im) {
  const v8 rr = _mm256_shuffle_ps(re, re, 0x1B);  // [5 4 1 0 | 7 6 3 2]
  const v8 ri = _mm256_shuffle_ps(im, im, 0x1B);
  const v8 lo = _mm256_unpacklo_ps(rr, ri);  // pairs [5 4 | 7 6]
  const v8 hi = _mm256_unpackhi_ps(rr, ri);  // pairs [1 0 | 3 2]
  _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, lo, 0x01));
  _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(hi, hi, 0x01));
}

[[gnu::always_inline]] inline void twiddle8(v8 c, v8 s, v8 xr, v8 xi, v8& re, v8& im) {
  re = c * xr + s * xi;
  im = c * xi - s * xr;
}

// First frequency (index - 1) of group g: groups of eight, the last one
// overlapping the one before when the count is not a multiple of eight.
inline idx group_first(idx g, idx groups, idx frequencies) {
  return g + 1 < groups ? 8 * g : frequencies - 8;
}

[[gnu::always_inline]] inline void radix4_group8(idx ido, idx l1, idx i, idx k, const float* __restrict cc,
                                                 float* __restrict ch, const float* __restrict wa) {
  const idx ic = ido - i;
  const idx in_stride = ido * l1;
  const float* x = cc + (i - 1) + ido * k;
  v8 c1, s1, c2, s2, c3, s3;
  load_complex8(wa + i - 2, c1, s1);
  load_complex8(wa + ido + i - 2, c2, s2);
  load_complex8(wa + 2 * ido + i - 2, c3, s3);
  v8 x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;
  load_complex8(x, x0r, x0i);
  load_complex8(x + in_stride, x1r, x1i);
  load_complex8(x + 2 * in_stride, x2r, x2i);
  load_complex8(x + 3 * in_stride, x3r, x3i);
  v8 a1r, a1i, a2r, a2i, a3r, a3i;
  twiddle8(c1, s1, x1r, x1i, a1r, a1i);
  twiddle8(c2, s2, x2r, x2i, a2r, a2i);
  twiddle8(c3, s3, x3r, x3i, a3r, a3i);
  const v8 t0r = x0r + a2r, t0i = x0i + a2i;
  const v8 t1r = x0r - a2r, t1i = x0i - a2i;
  const v8 t2r = a1r + a3r, t2i = a1i + a3i;
  const v8 t3r = a1r - a3r, t3i = a1i - a3i;
  // b0 = t0 + t2, b1 = t1 - i t3 ascending at q = 0 and 2; conj(b3) with
  // b3 = t1 + i t3, and conj(b2) with b2 = t0 - t2, mirrored at q = 1 and 3.
  float* y = ch + ido * 4 * k;
  store_complex8(y + (i - 1), t0r + t2r, t0i + t2i);
  store_complex8(y + (i - 1) + 2 * ido, t1r + t3i, t1i - t3r);
  store_complex8_reversed(y + (ic - 15) + ido, t1r - t3i, -(t1i + t3r));
  store_complex8_reversed(y + (ic - 15) + 3 * ido, t0r - t2r, t2i - t0i);
}

// Rows a, b, c, d become columns, within each 128-bit half.
[[gnu::always_inline]] inline void transpose4x2(v8& a, v8& b, v8& c, v8& d) {
  const v8 ab_lo = _mm256_unpacklo_ps(a, b), ab_hi = _mm256_unpackhi_ps(a, b);
  const v8 cd_lo = _mm256_unpacklo_ps(c, d), cd_hi = _mm256_unpackhi_ps(c, d);
  a = _mm256_shuffle_ps(ab_lo, cd_lo, 0x44);
  b = _mm256_shuffle_ps(ab_lo, cd_lo, 0xEE);
  c = _mm256_shuffle_ps(ab_hi, cd_hi, 0x44);
  d = _mm256_shuffle_ps(ab_hi, cd_hi, 0xEE);
}

[[gnu::always_inline]] inline v8 splat8(float x) { return _mm256_set1_ps(x); }

}  // namespace

void radix4_forward_frequencies_avx2(idx ido, idx l1, const float* __restrict cc, float* __restrict ch,
                                     const float* __restrict wa) {
  const idx frequencies = (ido - 1) / 2;
  const idx groups = (frequencies + 7) / 8;
  // Long rows one k at a time (its streams run through the cache in order),
  // short rows one group of frequencies at a time for every k.
  if (ido >= 256) {
    for (idx k = 0; k < l1; ++k) {
      for (idx g = 0; g < groups; ++g) radix4_group8(ido, l1, 2 + 2 * group_first(g, groups, frequencies), k, cc, ch, wa);
    }
  } else {
    for (idx g = 0; g < groups; ++g) {
      const idx i = 2 + 2 * group_first(g, groups, frequencies);
      for (idx k = 0; k < l1; ++k) radix4_group8(ido, l1, i, k, cc, ch, wa);
    }
  }
}

void radix2_forward_frequencies_avx2(idx ido, idx l1, const float* __restrict cc, float* __restrict ch,
                                     const float* __restrict wa) {
  const idx frequencies = (ido - 1) / 2;
  const idx groups = (frequencies + 7) / 8;
  for (idx k = 0; k < l1; ++k) {
    const float* x = cc + ido * k;
    float* y = ch + ido * 2 * k;
    for (idx g = 0; g < groups; ++g) {
      const idx i = 2 + 2 * group_first(g, groups, frequencies);
      const idx ic = ido - i;
      v8 c, s, x0r, x0i, x1r, x1i, a1r, a1i;
      load_complex8(wa + i - 2, c, s);
      load_complex8(x + (i - 1), x0r, x0i);
      load_complex8(x + (i - 1) + ido * l1, x1r, x1i);
      twiddle8(c, s, x1r, x1i, a1r, a1i);
      store_complex8(y + (i - 1), x0r + a1r, x0i + a1i);
      store_complex8_reversed(y + (ic - 15) + ido, x0r - a1r, a1i - x0i);
    }
  }
}

// ido = 1, eight k at a time: the inputs of eight consecutive k are
// adjacent, their outputs eight rows of four.
idx radix4_forward_ido1_avx2(idx l1, const float* __restrict cc, float* __restrict ch) {
  idx k = 0;
  for (; k + 8 <= l1; k += 8) {
    const v8 y0 = _mm256_loadu_ps(cc + k), y1 = _mm256_loadu_ps(cc + k + l1);
    const v8 y2 = _mm256_loadu_ps(cc + k + 2 * l1), y3 = _mm256_loadu_ps(cc + k + 3 * l1);
    const v8 s02 = y0 + y2, s13 = y1 + y3;
    v8 o0 = s02 + s13, o1 = y0 - y2, o2 = y3 - y1, o3 = s02 - s13;
    transpose4x2(o0, o1, o2, o3);  // rows [k | k+4], [k+1 | k+5], [k+2 | k+6], [k+3 | k+7]
    float* y = ch + 4 * k;
    _mm256_storeu_ps(y, _mm256_permute2f128_ps(o0, o1, 0x20));
    _mm256_storeu_ps(y + 8, _mm256_permute2f128_ps(o2, o3, 0x20));
    _mm256_storeu_ps(y + 16, _mm256_permute2f128_ps(o0, o1, 0x31));
    _mm256_storeu_ps(y + 24, _mm256_permute2f128_ps(o2, o3, 0x31));
  }
  return k;
}

// ido = 4, eight k at a time. Each (k, j) input row holds [X_0, Re X_1,
// Im X_1, X_2] of one sub-spectrum; the rows of eight consecutive k fill four
// vectors, and transposing them puts one slot of the eight k in one vector
// (lanes in the k order [0 2 4 6 | 1 3 5 7]). The outputs go back the same
// way, two rows q of one k per store.
idx radix4_forward_ido4_avx2(idx l1, const float* __restrict cc, float* __restrict ch,
                             const float* __restrict wa) {
  constexpr float hsqt2 = 0.707106781186547524f;
  const v8 c1 = splat8(wa[0]), s1 = splat8(wa[1]);
  const v8 c2 = splat8(wa[4]), s2 = splat8(wa[5]);
  const v8 c3 = splat8(wa[8]), s3 = splat8(wa[9]);
  const v8 h = splat8(hsqt2), mh = splat8(-hsqt2);
  idx k = 0;
  for (; k + 8 <= l1; k += 8) {
    v8 d[4], r[4], im[4], ny[4];
    for (idx j = 0; j < 4; ++j) {
      const float* row = cc + 4 * (k + l1 * j);
      d[j] = _mm256_loadu_ps(row);
      r[j] = _mm256_loadu_ps(row + 8);
      im[j] = _mm256_loadu_ps(row + 16);
      ny[j] = _mm256_loadu_ps(row + 24);
      transpose4x2(d[j], r[j], im[j], ny[j]);
    }
    // frequency 0
    const v8 s02 = d[0] + d[2], s13 = d[1] + d[3];
    const v8 dc0 = s02 + s13, dc3 = s02 - s13, dc1 = d[0] - d[2], dc2 = d[3] - d[1];
    // frequency 1
    v8 a1r, a1i, a2r, a2i, a3r, a3i;
    twiddle8(c1, s1, r[1], im[1], a1r, a1i);
    twiddle8(c2, s2, r[2], im[2], a2r, a2i);
    twiddle8(c3, s3, r[3], im[3], a3r, a3i);
    const v8 t0r = r[0] + a2r, t0i = im[0] + a2i;
    const v8 t1r = r[0] - a2r, t1i = im[0] - a2i;
    const v8 t2r = a1r + a3r, t2i = a1i + a3i;
    const v8 t3r = a1r - a3r, t3i = a1i - a3i;
    // frequency 2 = ido/2
    const v8 tr = h * (ny[1] - ny[3]);
    const v8 ti = mh * (ny[1] + ny[3]);
    // Output rows q = 0 .. 3 of each k: slots [0, 1, 2, 3].
    v8 q0[4] = {dc0, t0r + t2r, t0i + t2i, ny[0] + tr};
    v8 q1[4] = {ti - ny[2], t1r - t3i, -(t1i + t3r), dc1};
    v8 q2[4] = {dc2, t1r + t3i, t1i - t3r, ny[0] - tr};
    v8 q3[4] = {ti + ny[2], t0r - t2r, t2i - t0i, dc3};
    transpose4x2(q0[0], q0[1], q0[2], q0[3]);  // q0[m]: rows q = 0 of [k+2m | k+2m+1]
    transpose4x2(q1[0], q1[1], q1[2], q1[3]);
    transpose4x2(q2[0], q2[1], q2[2], q2[3]);
    transpose4x2(q3[0], q3[1], q3[2], q3[3]);
    for (idx m = 0; m < 4; ++m) {
      float* y = ch + 16 * (k + 2 * m);
      _mm256_storeu_ps(y, _mm256_permute2f128_ps(q0[m], q1[m], 0x20));
      _mm256_storeu_ps(y + 8, _mm256_permute2f128_ps(q2[m], q3[m], 0x20));
      _mm256_storeu_ps(y + 16, _mm256_permute2f128_ps(q0[m], q1[m], 0x31));
      _mm256_storeu_ps(y + 24, _mm256_permute2f128_ps(q2[m], q3[m], 0x31));
    }
  }
  return k;
}

}  // namespace ondrel::fft_detail

#pragma GCC pop_options

#endif  // ONDREL_FFT_AVX2_PASSES
