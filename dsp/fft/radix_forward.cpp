// Forward radix passes of the real mixed-radix FFT (see radix_passes.hpp for
// the layouts). Each pass reads the l1*ip half-complex sub-spectra of length
// ido, twiddles sub-spectrum j, and combines them with an ip-point DFT:
//   b_q = sum_j a_j e^{-2 pi i jq/ip},
// where a_j is sub-spectrum j at frequency f after twiddling. b_q is frequency
// f + q*ido of the combined spectrum; the frequencies ido*(q+1) - f are the
// conjugates of b_{ip-1-q}, and only the lower half of the spectrum is
// stored. Frequency 0 (real inputs) and, for even ido, frequency ido/2 (real
// inputs, twiddle e^{-i pi j/ip}) are handled on their own.
#include "dsp/fft/detail/radix_passes.hpp"
#include "dsp/fft/detail/simd4.hpp"
#include "dsp/fft/detail/simd_dispatch.hpp"

#include <cmath>
#include <numbers>

namespace ondrel::fft_detail {
namespace {

// sub-spectrum value times e^{-i theta}, theta the twiddle angle (c = cos,
// s = sin); T is float or v4 (four frequencies)
template <class T>
inline void twiddle_forward(T c, T s, T xr, T xi, T& re, T& im) {
  re = c * xr + s * xi;
  im = c * xi - s * xr;
}

}  // namespace

void radix2_forward(idx ido, idx l1, const float* __restrict cc, float* __restrict ch,
                    const float* __restrict wa) {
  auto in = [=](idx i, idx k, idx j) { return cc[i + ido * (k + l1 * j)]; };
  auto out = [=](idx i, idx j, idx k) -> float& { return ch[i + ido * (j + 2 * k)]; };
  auto in_at = [=](idx i, idx k, idx j) { return cc + (i + ido * (k + l1 * j)); };
  auto out_at = [=](idx i, idx j, idx k) { return ch + (i + ido * (j + 2 * k)); };

  for (idx k = 0; k < l1; ++k) {
    const float y0 = in(0, k, 0);
    const float y1 = in(0, k, 1);
    out(0, 0, k) = y0 + y1;
    out(ido - 1, 1, k) = y0 - y1;
  }
  if (ido < 2) return;
  if (ido > 2) {
    // Four frequencies at a time, the last group overlapping the one before
    // (see radix4_forward); fewer than four one by one.
    const idx frequencies = (ido - 1) / 2;
    const bool wide = avx2_passes_built && frequencies >= 8 && use_avx2();
    if constexpr (avx2_passes_built) {
      if (wide) radix2_forward_frequencies_avx2(ido, l1, cc, ch, wa);
    }
    const idx groups = wide ? 0 : frequencies >= 4 ? (frequencies + 3) / 4 : 0;
    for (idx k = 0; k < l1 && !wide; ++k) {
      for (idx g = 0; g < groups; ++g) {
        const idx i = 2 + 2 * (g + 1 < groups ? 4 * g : frequencies - 4);
        const idx ic = ido - i;
        v4 c, s, x0r, x0i, x1r, x1i, a1r, a1i;
        load_complex4(wa + i - 2, c, s);
        load_complex4(in_at(i - 1, k, 0), x0r, x0i);
        load_complex4(in_at(i - 1, k, 1), x1r, x1i);
        twiddle_forward(c, s, x1r, x1i, a1r, a1i);
        store_complex4(out_at(i - 1, 0, k), x0r + a1r, x0i + a1i);
        store_complex4_reversed(out_at(ic - 7, 1, k), x0r - a1r, a1i - x0i);
      }
      for (idx i = groups > 0 ? ido : 2; i < ido; i += 2) {
        const idx ic = ido - i;
        float a1r, a1i;
        twiddle_forward(wa[i - 2], wa[i - 1], in(i - 1, k, 1), in(i, k, 1), a1r, a1i);
        const float a0r = in(i - 1, k, 0);
        const float a0i = in(i, k, 0);
        out(i - 1, 0, k) = a0r + a1r;
        out(i, 0, k) = a0i + a1i;
        out(ic - 1, 1, k) = a0r - a1r;
        out(ic, 1, k) = a1i - a0i;
      }
    }
    if (ido % 2 == 1) return;
  }
  // frequency ido/2: twiddle -i on the second input
  for (idx k = 0; k < l1; ++k) {
    out(0, 1, k) = -in(ido - 1, k, 1);
    out(ido - 1, 0, k) = in(ido - 1, k, 0);
  }
}

void radix3_forward(idx ido, idx l1, const float* __restrict cc, float* __restrict ch,
                    const float* __restrict wa) {
  constexpr float taur = -0.5f;                  // cos(2 pi/3)
  constexpr float taui = 0.866025403784438647f;  // sin(2 pi/3)
  const float* wa1 = wa;
  const float* wa2 = wa + ido;
  auto in = [=](idx i, idx k, idx j) { return cc[i + ido * (k + l1 * j)]; };
  auto out = [=](idx i, idx j, idx k) -> float& { return ch[i + ido * (j + 3 * k)]; };

  for (idx k = 0; k < l1; ++k) {
    const float y0 = in(0, k, 0);
    const float y1 = in(0, k, 1);
    const float y2 = in(0, k, 2);
    const float p = y1 + y2;
    out(0, 0, k) = y0 + p;
    out(ido - 1, 1, k) = y0 + taur * p;
    out(0, 2, k) = taui * (y2 - y1);
  }
  for (idx k = 0; k < l1; ++k) {
    for (idx i = 2; i < ido; i += 2) {
      const idx ic = ido - i;
      float a1r, a1i, a2r, a2i;
      twiddle_forward(wa1[i - 2], wa1[i - 1], in(i - 1, k, 1), in(i, k, 1), a1r, a1i);
      twiddle_forward(wa2[i - 2], wa2[i - 1], in(i - 1, k, 2), in(i, k, 2), a2r, a2i);
      const float a0r = in(i - 1, k, 0);
      const float a0i = in(i, k, 0);
      const float pr = a1r + a2r, pi = a1i + a2i;
      const float cr = a0r + taur * pr, ci = a0i + taur * pi;
      const float sr = taui * (a1r - a2r), si = taui * (a1i - a2i);
      out(i - 1, 0, k) = a0r + pr;
      out(i, 0, k) = a0i + pi;
      out(i - 1, 2, k) = cr + si;
      out(i, 2, k) = ci - sr;
      out(ic - 1, 1, k) = cr - si;
      out(ic, 1, k) = -(ci + sr);
    }
  }
}

namespace {

// Frequencies f of a radix-4 forward pass: one scalar (T = float) or four
// consecutive frequencies at once (T = v4); the same operations either way.
template <class T>
struct Radix4ForwardOut {
  T b0r, b0i, b1r, b1i;     // stored ascending at q = 0 and 2
  T cb3r, cb3i, cb2r, cb2i;  // conj(b3), conj(b2), stored mirrored at q = 1 and 3
};

template <class T>
inline Radix4ForwardOut<T> radix4_forward_butterfly(T a0r, T a0i, T a1r, T a1i, T a2r, T a2i, T a3r, T a3i) {
  const T t0r = a0r + a2r, t0i = a0i + a2i;
  const T t1r = a0r - a2r, t1i = a0i - a2i;
  const T t2r = a1r + a3r, t2i = a1i + a3i;
  const T t3r = a1r - a3r, t3i = a1i - a3i;
  // b0 = t0 + t2, b1 = t1 - i t3, b3 = t1 + i t3, b2 = t0 - t2
  return {t0r + t2r, t0i + t2i, t1r + t3i, t1i - t3r, t1r - t3i, -(t1i + t3r), t0r - t2r, t2i - t0i};
}

}  // namespace

// The radix-4 pass with ido = 4, four k at a time. Each (k, j) input row
// holds [X_0, Re X_1, Im X_1, X_2] of one sub-spectrum and each (q, k)
// output row four slots of the combined spectrum; transposing four rows
// puts one slot of four consecutive k in one vector.
idx radix4_forward_ido4(idx k_from, idx l1, const float* __restrict cc, float* __restrict ch,
                        const float* __restrict wa) {
  constexpr float hsqt2 = 0.707106781186547524f;
  const v4 c1 = splat4(wa[0]), s1 = splat4(wa[1]);
  const v4 c2 = splat4(wa[4]), s2 = splat4(wa[5]);
  const v4 c3 = splat4(wa[8]), s3 = splat4(wa[9]);
  idx k = k_from;
  for (; k + 4 <= l1; k += 4) {
    v4 d[4], r[4], im[4], ny[4];
    for (idx j = 0; j < 4; ++j) {
      const float* row = cc + 4 * (k + l1 * j);
      d[j] = load4(row);
      r[j] = load4(row + 4);
      im[j] = load4(row + 8);
      ny[j] = load4(row + 12);
      transpose4(d[j], r[j], im[j], ny[j]);
    }
    // frequency 0
    const v4 s02 = d[0] + d[2], s13 = d[1] + d[3];
    const v4 dc0 = s02 + s13, dc3 = s02 - s13, dc1 = d[0] - d[2], dc2 = d[3] - d[1];
    // frequency 1
    v4 a1r, a1i, a2r, a2i, a3r, a3i;
    twiddle_forward(c1, s1, r[1], im[1], a1r, a1i);
    twiddle_forward(c2, s2, r[2], im[2], a2r, a2i);
    twiddle_forward(c3, s3, r[3], im[3], a3r, a3i);
    const auto b = radix4_forward_butterfly(r[0], im[0], a1r, a1i, a2r, a2i, a3r, a3i);
    // frequency 2 = ido/2
    const v4 tr = hsqt2 * (ny[1] - ny[3]);
    const v4 ti = -hsqt2 * (ny[1] + ny[3]);
    // Output rows q = 0 .. 3 of each k: slots [0, 1, 2, 3].
    v4 q0[4] = {dc0, b.b0r, b.b0i, ny[0] + tr};
    v4 q1[4] = {ti - ny[2], b.cb3r, b.cb3i, dc1};
    v4 q2[4] = {dc2, b.b1r, b.b1i, ny[0] - tr};
    v4 q3[4] = {ti + ny[2], b.cb2r, b.cb2i, dc3};
    v4* rows[4] = {q0, q1, q2, q3};
    for (idx q = 0; q < 4; ++q) {
      v4* v = rows[q];
      transpose4(v[0], v[1], v[2], v[3]);
      for (idx kk = 0; kk < 4; ++kk) store4(ch + 4 * (q + 4 * (k + kk)), v[kk]);
    }
  }
  return k;
}

void radix4_forward(idx ido, idx l1, const float* __restrict cc, float* __restrict ch,
                    const float* __restrict wa) {
  constexpr float hsqt2 = 0.707106781186547524f;  // sqrt(2)/2
  const float* wa1 = wa;
  const float* wa2 = wa + ido;
  const float* wa3 = wa + 2 * ido;
  auto in = [=](idx i, idx k, idx j) { return cc[i + ido * (k + l1 * j)]; };
  auto out = [=](idx i, idx j, idx k) -> float& { return ch[i + ido * (j + 4 * k)]; };
  auto in_at = [=](idx i, idx k, idx j) { return cc + (i + ido * (k + l1 * j)); };
  auto out_at = [=](idx i, idx j, idx k) { return ch + (i + ido * (j + 4 * k)); };

  // ido = 4: whole groups of four k vectorised, the rest below one by one.
  // With AVX2, eight k at a time first.
  idx k_wide = 0;
  if constexpr (avx2_passes_built) {
    if ((ido == 1 || ido == 4) && use_avx2()) {
      k_wide = ido == 1 ? radix4_forward_ido1_avx2(l1, cc, ch) : radix4_forward_ido4_avx2(l1, cc, ch, wa);
    }
  }
  const idx k_done = ido == 4 ? radix4_forward_ido4(k_wide, l1, cc, ch, wa) : 0;

  // Frequency 0: real inputs. With ido = 1 the inputs of four consecutive k
  // are adjacent and their outputs are four rows of four: one transpose.
  idx k0 = ido == 1 ? k_wide : k_done;
  if (ido == 1) {
    for (; k0 + 4 <= l1; k0 += 4) {
      const v4 y0 = load4(cc + k0), y1 = load4(cc + k0 + l1);
      const v4 y2 = load4(cc + k0 + 2 * l1), y3 = load4(cc + k0 + 3 * l1);
      const v4 s02 = y0 + y2, s13 = y1 + y3;
      v4 o0 = s02 + s13, o1 = y0 - y2, o2 = y3 - y1, o3 = s02 - s13;
      transpose4(o0, o1, o2, o3);
      store4(ch + 4 * k0, o0);
      store4(ch + 4 * k0 + 4, o1);
      store4(ch + 4 * k0 + 8, o2);
      store4(ch + 4 * k0 + 12, o3);
    }
  }
  for (idx k = k0; k < l1; ++k) {
    const float y0 = in(0, k, 0);
    const float y1 = in(0, k, 1);
    const float y2 = in(0, k, 2);
    const float y3 = in(0, k, 3);
    const float s02 = y0 + y2;
    const float s13 = y1 + y3;
    out(0, 0, k) = s02 + s13;
    out(ido - 1, 3, k) = s02 - s13;
    out(ido - 1, 1, k) = y0 - y2;
    out(0, 2, k) = y3 - y1;
  }
  if (ido < 2) return;
  if (ido > 2) {
    // Four frequencies at a time, the twiddles loaded once for every k. When
    // their number is not a multiple of four the last group overlaps the one
    // before: it recomputes (and stores again, identically) a few of its
    // frequencies instead of leaving a scalar tail.
    const idx frequencies = (ido - 1) / 2;
    const bool wide = avx2_passes_built && frequencies >= 8 && use_avx2();
    if constexpr (avx2_passes_built) {
      if (wide) radix4_forward_frequencies_avx2(ido, l1, cc, ch, wa);
    }
    const idx groups = wide ? 0 : frequencies >= 4 ? (frequencies + 3) / 4 : 0;
    auto group = [&](idx g, idx k) __attribute__((always_inline)) {
      const idx first = g + 1 < groups ? 4 * g : frequencies - 4;  // frequency index - 1
      const idx i = 2 + 2 * first;
      const idx ic = ido - i;
      v4 c1, s1, c2, s2, c3, s3;
      load_complex4(wa1 + i - 2, c1, s1);
      load_complex4(wa2 + i - 2, c2, s2);
      load_complex4(wa3 + i - 2, c3, s3);
      v4 x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;
      load_complex4(in_at(i - 1, k, 0), x0r, x0i);
      load_complex4(in_at(i - 1, k, 1), x1r, x1i);
      load_complex4(in_at(i - 1, k, 2), x2r, x2i);
      load_complex4(in_at(i - 1, k, 3), x3r, x3i);
      v4 a1r, a1i, a2r, a2i, a3r, a3i;
      twiddle_forward(c1, s1, x1r, x1i, a1r, a1i);
      twiddle_forward(c2, s2, x2r, x2i, a2r, a2i);
      twiddle_forward(c3, s3, x3r, x3i, a3r, a3i);
      const auto b = radix4_forward_butterfly(x0r, x0i, a1r, a1i, a2r, a2i, a3r, a3i);
      store_complex4(out_at(i - 1, 0, k), b.b0r, b.b0i);
      store_complex4(out_at(i - 1, 2, k), b.b1r, b.b1i);
      store_complex4_reversed(out_at(ic - 7, 1, k), b.cb3r, b.cb3i);
      store_complex4_reversed(out_at(ic - 7, 3, k), b.cb2r, b.cb2i);
    };
    // Long rows: one k at a time, so that its few streams run through the
    // cache in order (the streams of all k lie n/4 floats apart and fight
    // for the same cache sets). Short rows: one group of frequencies at a
    // time, for every k, with its twiddles kept in registers.
    if (ido >= 256) {
      for (idx k = k_done; k < l1; ++k) {
        for (idx g = 0; g < groups; ++g) group(g, k);
      }
    } else {
      for (idx g = 0; g < groups; ++g) {
        for (idx k = k_done; k < l1; ++k) group(g, k);
      }
    }
    // Fewer than four frequencies: one by one.
    const idx scalar_from = groups > 0 || wide ? ido : 2;
    for (idx k = k_done; k < l1; ++k) {
      for (idx i = scalar_from; i < ido; i += 2) {
        const idx ic = ido - i;
        float a1r, a1i, a2r, a2i, a3r, a3i;
        twiddle_forward(wa1[i - 2], wa1[i - 1], in(i - 1, k, 1), in(i, k, 1), a1r, a1i);
        twiddle_forward(wa2[i - 2], wa2[i - 1], in(i - 1, k, 2), in(i, k, 2), a2r, a2i);
        twiddle_forward(wa3[i - 2], wa3[i - 1], in(i - 1, k, 3), in(i, k, 3), a3r, a3i);
        const auto b = radix4_forward_butterfly(in(i - 1, k, 0), in(i, k, 0), a1r, a1i, a2r, a2i, a3r, a3i);
        out(i - 1, 0, k) = b.b0r;
        out(i, 0, k) = b.b0i;
        out(i - 1, 2, k) = b.b1r;
        out(i, 2, k) = b.b1i;
        out(ic - 1, 1, k) = b.cb3r;
        out(ic, 1, k) = b.cb3i;
        out(ic - 1, 3, k) = b.cb2r;
        out(ic, 3, k) = b.cb2i;
      }
    }
    if (ido % 2 == 1) return;
  }
  // frequency ido/2: twiddles e^{-i pi j/4}
  for (idx k = k_done; k < l1; ++k) {
    const float y0 = in(ido - 1, k, 0);
    const float y1 = in(ido - 1, k, 1);
    const float y2 = in(ido - 1, k, 2);
    const float y3 = in(ido - 1, k, 3);
    const float tr = hsqt2 * (y1 - y3);
    const float ti = -hsqt2 * (y1 + y3);
    out(ido - 1, 0, k) = y0 + tr;
    out(ido - 1, 2, k) = y0 - tr;
    out(0, 1, k) = ti - y2;
    out(0, 3, k) = ti + y2;
  }
}

void radix5_forward(idx ido, idx l1, const float* __restrict cc, float* __restrict ch,
                    const float* __restrict wa) {
  constexpr float c1 = 0.309016994374947424f;   // cos(2 pi/5)
  constexpr float s1 = 0.951056516295153572f;   // sin(2 pi/5)
  constexpr float c2 = -0.809016994374947424f;  // cos(4 pi/5)
  constexpr float s2 = 0.587785252292473129f;   // sin(4 pi/5)
  const float* wa1 = wa;
  const float* wa2 = wa + ido;
  const float* wa3 = wa + 2 * ido;
  const float* wa4 = wa + 3 * ido;
  auto in = [=](idx i, idx k, idx j) { return cc[i + ido * (k + l1 * j)]; };
  auto out = [=](idx i, idx j, idx k) -> float& { return ch[i + ido * (j + 5 * k)]; };

  for (idx k = 0; k < l1; ++k) {
    const float y0 = in(0, k, 0);
    const float p1 = in(0, k, 1) + in(0, k, 4), m1 = in(0, k, 1) - in(0, k, 4);
    const float p2 = in(0, k, 2) + in(0, k, 3), m2 = in(0, k, 2) - in(0, k, 3);
    out(0, 0, k) = y0 + p1 + p2;
    out(ido - 1, 1, k) = y0 + c1 * p1 + c2 * p2;
    out(0, 2, k) = -(s1 * m1 + s2 * m2);
    out(ido - 1, 3, k) = y0 + c2 * p1 + c1 * p2;
    out(0, 4, k) = -(s2 * m1 - s1 * m2);
  }
  for (idx k = 0; k < l1; ++k) {
    for (idx i = 2; i < ido; i += 2) {
      const idx ic = ido - i;
      float a1r, a1i, a2r, a2i, a3r, a3i, a4r, a4i;
      twiddle_forward(wa1[i - 2], wa1[i - 1], in(i - 1, k, 1), in(i, k, 1), a1r, a1i);
      twiddle_forward(wa2[i - 2], wa2[i - 1], in(i - 1, k, 2), in(i, k, 2), a2r, a2i);
      twiddle_forward(wa3[i - 2], wa3[i - 1], in(i - 1, k, 3), in(i, k, 3), a3r, a3i);
      twiddle_forward(wa4[i - 2], wa4[i - 1], in(i - 1, k, 4), in(i, k, 4), a4r, a4i);
      const float a0r = in(i - 1, k, 0);
      const float a0i = in(i, k, 0);
      const float p1r = a1r + a4r, p1i = a1i + a4i, m1r = a1r - a4r, m1i = a1i - a4i;
      const float p2r = a2r + a3r, p2i = a2i + a3i, m2r = a2r - a3r, m2i = a2i - a3i;
      const float c1r = a0r + c1 * p1r + c2 * p2r, c1i = a0i + c1 * p1i + c2 * p2i;
      const float c2r = a0r + c2 * p1r + c1 * p2r, c2i = a0i + c2 * p1i + c1 * p2i;
      const float s1r = s1 * m1r + s2 * m2r, s1i = s1 * m1i + s2 * m2i;
      const float s2r = s2 * m1r - s1 * m2r, s2i = s2 * m1i - s1 * m2i;
      out(i - 1, 0, k) = a0r + p1r + p2r;
      out(i, 0, k) = a0i + p1i + p2i;
      out(i - 1, 2, k) = c1r + s1i;  // b1 = C1 - i S1
      out(i, 2, k) = c1i - s1r;
      out(i - 1, 4, k) = c2r + s2i;  // b2 = C2 - i S2
      out(i, 4, k) = c2i - s2r;
      out(ic - 1, 1, k) = c1r - s1i;  // conj(b4), b4 = C1 + i S1
      out(ic, 1, k) = -(c1i + s1r);
      out(ic - 1, 3, k) = c2r - s2i;  // conj(b3), b3 = C2 + i S2
      out(ic, 3, k) = -(c2i + s2r);
    }
  }
}

void radixg_forward(idx ido, idx ip, idx l1, float* __restrict cc, float* __restrict ch,
                    const float* __restrict wa) {
  const idx h = (ip - 1) / 2;
  auto in = [=](idx i, idx k, idx j) -> float& { return cc[i + ido * (k + l1 * j)]; };
  auto out = [=](idx i, idx j, idx k) -> float& { return ch[i + ido * (j + ip * k)]; };

  // 1. Twiddle every sub-spectrum but the first, in place.
  for (idx j = 1; j < ip; ++j) {
    const float* w = wa + (j - 1) * ido;
    for (idx k = 0; k < l1; ++k) {
      for (idx i = 2; i < ido; i += 2) {
        twiddle_forward(w[i - 2], w[i - 1], in(i - 1, k, j), in(i, k, j), in(i - 1, k, j),
                        in(i, k, j));
      }
    }
  }
  // 2. Sums P_j and differences M_j of the sub-spectra j and ip-j, in place.
  for (idx j = 1; j <= h; ++j) {
    for (idx k = 0; k < l1; ++k) {
      for (idx i = 0; i < ido; ++i) {
        const float a = in(i, k, j);
        const float b = in(i, k, ip - j);
        in(i, k, j) = a + b;
        in(i, k, ip - j) = a - b;
      }
    }
  }
  // 3. b_0, the plain sum, at every slot of the first output block.
  for (idx k = 0; k < l1; ++k) {
    for (idx i = 0; i < ido; ++i) {
      float sum = in(i, k, 0);
      for (idx j = 1; j <= h; ++j) sum += in(i, k, j);
      out(i, 0, k) = sum;
    }
  }
  // 4. For q = 1 .. h: C_q = a_0 + sum_j P_j cos(2 pi jq/ip) and
  //    S_q = sum_j M_j sin(2 pi jq/ip), accumulated where b_q and the conjugate
  //    of b_{ip-q} go, then b_q = C_q - i S_q and b_{ip-q} = C_q + i S_q.
  //    The angles jq step by 2 pi q/ip; the rotation runs in double so that
  //    large prime radices keep float accuracy.
  const double tau = 2.0 * std::numbers::pi / static_cast<double>(ip);
  for (idx q = 1; q <= h; ++q) {
    for (idx k = 0; k < l1; ++k) {
      out(ido - 1, 2 * q - 1, k) = in(0, k, 0);
      out(0, 2 * q, k) = 0.0f;
      for (idx i = 2; i < ido; i += 2) {
        const idx ic = ido - i;
        out(i - 1, 2 * q, k) = in(i - 1, k, 0);
        out(i, 2 * q, k) = in(i, k, 0);
        out(ic - 1, 2 * q - 1, k) = 0.0f;
        out(ic, 2 * q - 1, k) = 0.0f;
      }
    }
    const double step_c = std::cos(tau * static_cast<double>(q));
    const double step_s = std::sin(tau * static_cast<double>(q));
    double wc = 1.0, ws = 0.0;
    for (idx j = 1; j <= h; ++j) {
      const double next_c = wc * step_c - ws * step_s;
      ws = wc * step_s + ws * step_c;
      wc = next_c;
      const float c = static_cast<float>(wc);
      const float s = static_cast<float>(ws);
      for (idx k = 0; k < l1; ++k) {
        out(ido - 1, 2 * q - 1, k) += c * in(0, k, j);
        out(0, 2 * q, k) += s * in(0, k, ip - j);
        for (idx i = 2; i < ido; i += 2) {
          const idx ic = ido - i;
          out(i - 1, 2 * q, k) += c * in(i - 1, k, j);
          out(i, 2 * q, k) += c * in(i, k, j);
          out(ic - 1, 2 * q - 1, k) += s * in(i - 1, k, ip - j);
          out(ic, 2 * q - 1, k) += s * in(i, k, ip - j);
        }
      }
    }
    for (idx k = 0; k < l1; ++k) {
      out(0, 2 * q, k) = -out(0, 2 * q, k);
      for (idx i = 2; i < ido; i += 2) {
        const idx ic = ido - i;
        const float cr = out(i - 1, 2 * q, k), ci = out(i, 2 * q, k);
        const float sr = out(ic - 1, 2 * q - 1, k), si = out(ic, 2 * q - 1, k);
        out(i - 1, 2 * q, k) = cr + si;
        out(i, 2 * q, k) = ci - sr;
        out(ic - 1, 2 * q - 1, k) = cr - si;
        out(ic, 2 * q - 1, k) = -(ci + sr);
      }
    }
  }
}

}  // namespace ondrel::fft_detail
