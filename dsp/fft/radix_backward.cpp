// Backward radix passes of the real mixed-radix FFT, the exact reverses of
// the forward passes (scaled by ip). Each reads, for a frequency f of the
// sub-spectra, b_q = frequency f + q*ido of the combined half-complex
// spectrum (the upper ones as conjugates of the stored lower ones), forms
//   a_j = sum_q b_q e^{+2 pi i jq/ip},
// and untwiddles a_j by e^{+2 pi i j f/(ip ido)} into sub-spectrum j.
#include "dsp/fft/detail/radix_passes.hpp"

#include <cmath>
#include <numbers>

namespace ondrel::fft_detail {
namespace {

// a times e^{+i theta} (c = cos theta, s = sin theta)
inline void twiddle_backward(float c, float s, float ar, float ai, float& re, float& im) {
  // The inputs arrive by value, so re and im may refer to the very slots ar and ai were read from;
  // the last step of radixg_backward relies on this.
  re = c * ar - s * ai;
  im = c * ai + s * ar;
}

}  // namespace

// Undoes one factor 2: splits a half-complex spectrum of length 2*ido into two of length ido, for
// each of l1 groups, without normalising. With ido = l1 = 1, cc = {3, -1} (the spectrum of {1, 2})
// gives ch = {2, 4}, twice the original. This pass takes ido odd or even; cc and ch must not
// overlap.
void radix2_backward(idx ido, idx l1, const float* __restrict cc, float* __restrict ch,
                     const float* __restrict wa) {
  auto in = [=](idx i, idx j, idx k) { return cc[i + ido * (j + 2 * k)]; };
  auto out = [=](idx i, idx k, idx j) -> float& { return ch[i + ido * (k + l1 * j)]; };

  // Frequency 0 takes b_0 from the first slot and b_1, the combined spectrum's middle frequency,
  // from the last slot of row 1. Both are real, and the twiddle here is 1.
  for (idx k = 0; k < l1; ++k) {
    const float z0 = in(0, 0, k);
    const float z1 = in(ido - 1, 1, k);
    out(0, k, 0) = z0 + z1;
    out(0, k, 1) = z0 - z1;
  }
  // With ido = 1 slot 0 is also slot ido - 1, so going on would let the final loop overwrite the
  // results just stored.
  if (ido < 2) return;
  if (ido > 2) {
    for (idx k = 0; k < l1; ++k) {
      for (idx i = 2; i < ido; i += 2) {
        // Row 1 holds its frequencies mirrored: b_1 is frequency f + ido, the conjugate of stored
        // frequency ido - f. For ido = 5 and i = 2 (f = 1), b_1 is frequency 6 of 10, read from
        // frequency 4 at slots ic - 1 = 2 and ic = 3 with the imaginary sign flipped.
        const idx ic = ido - i;
        const float b0r = in(i - 1, 0, k), b0i = in(i, 0, k);
        const float b1r = in(ic - 1, 1, k), b1i = -in(ic, 1, k);
        out(i - 1, k, 0) = b0r + b1r;
        out(i, k, 0) = b0i + b1i;
        twiddle_backward(wa[i - 2], wa[i - 1], b0r - b1r, b0i - b1i, out(i - 1, k, 1), out(i, k, 1));
      }
    }
    // An odd ido has no frequency ido/2, and the loop above has already filled every slot up to
    // ido - 1.
    if (ido % 2 == 1) return;
  }
  // At frequency ido/2, b_1 is the conjugate of b_0, whose real part ends row 0 and whose
  // imaginary part starts row 1. The sum is 2 Re b_0; the difference 2i Im b_0 times the twiddle i
  // is -2 Im b_0, so both results are real, as that slot requires.
  for (idx k = 0; k < l1; ++k) {
    out(ido - 1, k, 0) = in(ido - 1, 0, k) + in(ido - 1, 0, k);
    out(ido - 1, k, 1) = -(in(0, 1, k) + in(0, 1, k));
  }
}

// Undoes one factor 3, with ido odd, so there is no ido/2 step. With ido = l1 = 1, the spectrum
// {6, -1.5, 0.866} of {1, 2, 3} gives tr = -3, c = 7.5 and s = 1.5, hence {3, 6, 9}.
void radix3_backward(idx ido, idx l1, const float* __restrict cc, float* __restrict ch,
                     const float* __restrict wa) {
  constexpr float taur = -0.5f;                  // cos(2 pi/3)
  constexpr float taui = 0.866025403784438647f;  // sin(2 pi/3)
  const float* wa1 = wa;
  const float* wa2 = wa + ido;
  auto in = [=](idx i, idx j, idx k) { return cc[i + ido * (j + 3 * k)]; };
  auto out = [=](idx i, idx k, idx j) -> float& { return ch[i + ido * (k + l1 * j)]; };

  for (idx k = 0; k < l1; ++k) {
    const float z0 = in(0, 0, k);
    // At frequency 0, b_2 is the conjugate of b_1, so their sum is twice the real part and their
    // difference twice the imaginary part times i. Adding a value to itself does the doubling.
    const float tr = in(ido - 1, 1, k) + in(ido - 1, 1, k);
    const float ti = in(0, 2, k) + in(0, 2, k);
    const float c = z0 + taur * tr;
    const float s = taui * ti;
    out(0, k, 0) = z0 + tr;
    out(0, k, 1) = c - s;
    out(0, k, 2) = c + s;
  }
  for (idx k = 0; k < l1; ++k) {
    for (idx i = 2; i < ido; i += 2) {
      const idx ic = ido - i;
      const float b0r = in(i - 1, 0, k), b0i = in(i, 0, k);
      const float b1r = in(i - 1, 2, k), b1i = in(i, 2, k);
      const float b2r = in(ic - 1, 1, k), b2i = -in(ic, 1, k);
      // Since the cosines for q = 1 and 2 are equal and the sines opposite, a_1 and a_2 are C + iS
      // and C - iS, with C built from the sum and S from the difference. Multiplying S by i turns
      // (sr, si) into (-si, sr), which gives the crossed terms below.
      const float pr = b1r + b2r, pi = b1i + b2i;
      const float cr = b0r + taur * pr, ci = b0i + taur * pi;
      const float sr = taui * (b1r - b2r), si = taui * (b1i - b2i);
      out(i - 1, k, 0) = b0r + pr;
      out(i, k, 0) = b0i + pi;
      twiddle_backward(wa1[i - 2], wa1[i - 1], cr - si, ci + sr, out(i - 1, k, 1), out(i, k, 1));
      twiddle_backward(wa2[i - 2], wa2[i - 1], cr + si, ci - sr, out(i - 1, k, 2), out(i, k, 2));
    }
  }
}

// Undoes one factor 4 using additions alone before the twiddles, as the 4-point factors are 1, i,
// -1 and -i. With ido = l1 = 1, {10, -2, 2, -2} (the spectrum of {1, 2, 3, 4}) gives s = 8, d =
// 12, tr = -4, ti = 4 and so {4, 8, 12, 16}.
void radix4_backward(idx ido, idx l1, const float* __restrict cc, float* __restrict ch,
                     const float* __restrict wa) {
  constexpr float sqrt2 = 1.41421356237309505f;
  const float* wa1 = wa;
  const float* wa2 = wa + ido;
  const float* wa3 = wa + 2 * ido;
  auto in = [=](idx i, idx j, idx k) { return cc[i + ido * (j + 4 * k)]; };
  auto out = [=](idx i, idx k, idx j) -> float& { return ch[i + ido * (k + l1 * j)]; };

  for (idx k = 0; k < l1; ++k) {
    const float z0 = in(0, 0, k);
    const float z2 = in(ido - 1, 3, k);
    const float tr = in(ido - 1, 1, k) + in(ido - 1, 1, k);
    const float ti = in(0, 2, k) + in(0, 2, k);
    const float s = z0 + z2;
    const float d = z0 - z2;
    out(0, k, 0) = s + tr;
    out(0, k, 1) = d - ti;
    out(0, k, 2) = s - tr;
    out(0, k, 3) = d + ti;
  }
  if (ido < 2) return;
  if (ido > 2) {
    for (idx k = 0; k < l1; ++k) {
      for (idx i = 2; i < ido; i += 2) {
        const idx ic = ido - i;
        const float b0r = in(i - 1, 0, k), b0i = in(i, 0, k);
        const float b1r = in(i - 1, 2, k), b1i = in(i, 2, k);
        // The upper frequencies f + 3*ido and f + 2*ido are conjugates of ido - f in row 1 and
        // 2*ido - f in row 3, so the rows are read in the order b_3, b_2.
        const float b3r = in(ic - 1, 1, k), b3i = -in(ic, 1, k);
        const float b2r = in(ic - 1, 3, k), b2i = -in(ic, 3, k);
        const float t0r = b0r + b2r, t0i = b0i + b2i;
        const float t1r = b0r - b2r, t1i = b0i - b2i;
        const float t2r = b1r + b3r, t2i = b1i + b3i;
        const float t3r = b1r - b3r, t3i = b1i - b3i;
        out(i - 1, k, 0) = t0r + t2r;
        out(i, k, 0) = t0i + t2i;
        // a1 = t1 + i t3, a2 = t0 - t2, a3 = t1 - i t3
        twiddle_backward(wa1[i - 2], wa1[i - 1], t1r - t3i, t1i + t3r, out(i - 1, k, 1), out(i, k, 1));
        twiddle_backward(wa2[i - 2], wa2[i - 1], t0r - t2r, t0i - t2i, out(i - 1, k, 2), out(i, k, 2));
        twiddle_backward(wa3[i - 2], wa3[i - 1], t1r + t3i, t1i - t3r, out(i - 1, k, 3), out(i, k, 3));
      }
    }
    if (ido % 2 == 1) return;
  }
  // frequency ido/2: b_0 and b_1 stored, b_3 and b_2 their conjugates
  for (idx k = 0; k < l1; ++k) {
    const float b0r = in(ido - 1, 0, k), b0i = in(0, 1, k);
    const float b1r = in(ido - 1, 2, k), b1i = in(0, 3, k);
    const float dr = b0r - b1r;
    const float si = b0i + b1i;
    out(ido - 1, k, 0) = (b0r + b1r) + (b0r + b1r);
    // The untwiddle angle here is j times 45 degrees. For j = 1 the sum is (1 - i)(dr - si), and
    // multiplying by (1 + i)/sqrt(2) leaves the real value sqrt(2)(dr - si); j = 3 works out alike
    // with dr + si.
    out(ido - 1, k, 1) = sqrt2 * (dr - si);
    out(ido - 1, k, 2) = (b1i - b0i) + (b1i - b0i);
    out(ido - 1, k, 3) = -sqrt2 * (dr + si);
  }
}

// Undoes one factor 5, with ido odd. Inputs are paired as b_1 with b_4 and b_2 with b_3, so two
// cosine sums and two sine sums serve the four outputs a_1 to a_4.
void radix5_backward(idx ido, idx l1, const float* __restrict cc, float* __restrict ch,
                     const float* __restrict wa) {
  constexpr float c1 = 0.309016994374947424f;   // cos(2 pi/5)
  constexpr float s1 = 0.951056516295153572f;   // sin(2 pi/5)
  constexpr float c2 = -0.809016994374947424f;  // cos(4 pi/5)
  constexpr float s2 = 0.587785252292473129f;   // sin(4 pi/5)
  const float* wa1 = wa;
  const float* wa2 = wa + ido;
  const float* wa3 = wa + 2 * ido;
  const float* wa4 = wa + 3 * ido;
  auto in = [=](idx i, idx j, idx k) { return cc[i + ido * (j + 5 * k)]; };
  auto out = [=](idx i, idx k, idx j) -> float& { return ch[i + ido * (k + l1 * j)]; };

  for (idx k = 0; k < l1; ++k) {
    const float z0 = in(0, 0, k);
    const float tr1 = in(ido - 1, 1, k) + in(ido - 1, 1, k);
    const float ti1 = in(0, 2, k) + in(0, 2, k);
    const float tr2 = in(ido - 1, 3, k) + in(ido - 1, 3, k);
    const float ti2 = in(0, 4, k) + in(0, 4, k);
    const float cq1 = z0 + c1 * tr1 + c2 * tr2;
    const float sq1 = s1 * ti1 + s2 * ti2;
    // For j = 2 the second pair turns by 8 pi/5, whose cosine is c1 and sine is -s1. That is why
    // the constants swap places and sq2 subtracts.
    const float cq2 = z0 + c2 * tr1 + c1 * tr2;
    const float sq2 = s2 * ti1 - s1 * ti2;
    out(0, k, 0) = z0 + tr1 + tr2;
    out(0, k, 1) = cq1 - sq1;
    out(0, k, 4) = cq1 + sq1;
    out(0, k, 2) = cq2 - sq2;
    out(0, k, 3) = cq2 + sq2;
  }
  for (idx k = 0; k < l1; ++k) {
    for (idx i = 2; i < ido; i += 2) {
      const idx ic = ido - i;
      const float b0r = in(i - 1, 0, k), b0i = in(i, 0, k);
      const float b1r = in(i - 1, 2, k), b1i = in(i, 2, k);
      const float b2r = in(i - 1, 4, k), b2i = in(i, 4, k);
      // b_4 and b_3 come from the mirrored rows 1 and 3, conjugated, while b_1 and b_2 lie in
      // ascending order in rows 2 and 4.
      const float b4r = in(ic - 1, 1, k), b4i = -in(ic, 1, k);
      const float b3r = in(ic - 1, 3, k), b3i = -in(ic, 3, k);
      const float p1r = b1r + b4r, p1i = b1i + b4i, m1r = b1r - b4r, m1i = b1i - b4i;
      const float p2r = b2r + b3r, p2i = b2i + b3i, m2r = b2r - b3r, m2i = b2i - b3i;
      const float cq1r = b0r + c1 * p1r + c2 * p2r, cq1i = b0i + c1 * p1i + c2 * p2i;
      const float cq2r = b0r + c2 * p1r + c1 * p2r, cq2i = b0i + c2 * p1i + c1 * p2i;
      const float sq1r = s1 * m1r + s2 * m2r, sq1i = s1 * m1i + s2 * m2i;
      const float sq2r = s2 * m1r - s1 * m2r, sq2i = s2 * m1i - s1 * m2i;
      out(i - 1, k, 0) = b0r + p1r + p2r;
      out(i, k, 0) = b0i + p1i + p2i;
      // a1 = C1 + i S1, a4 = C1 - i S1, a2 = C2 + i S2, a3 = C2 - i S2
      twiddle_backward(wa1[i - 2], wa1[i - 1], cq1r - sq1i, cq1i + sq1r, out(i - 1, k, 1), out(i, k, 1));
      twiddle_backward(wa4[i - 2], wa4[i - 1], cq1r + sq1i, cq1i - sq1r, out(i - 1, k, 4), out(i, k, 4));
      twiddle_backward(wa2[i - 2], wa2[i - 1], cq2r - sq2i, cq2i + sq2r, out(i - 1, k, 2), out(i, k, 2));
      twiddle_backward(wa3[i - 2], wa3[i - 1], cq2r + sq2i, cq2i - sq2r, out(i - 1, k, 3), out(i, k, 3));
    }
  }
}

// Undoes one odd factor ip by a direct DFT, whose cost per group grows with the square of ip. It
// overwrites cc with sums and differences, so the caller loses its input. Both ip and ido must be
// odd: the h pairs (q, ip - q) then cover every q but 0, for example 1-6, 2-5 and 3-4 for ip = 7.
void radixg_backward(idx ido, idx ip, idx l1, float* __restrict cc, float* __restrict ch,
                     const float* __restrict wa) {
  const idx h = (ip - 1) / 2;
  auto in = [=](idx i, idx j, idx k) -> float& { return cc[i + ido * (j + ip * k)]; };
  auto out = [=](idx i, idx k, idx j) -> float& { return ch[i + ido * (k + l1 * j)]; };

  // 1. In place: frequency 0 of b_q doubled (its conjugate counts too), and
  //    for the other frequencies P_q = b_q + b_{ip-q} where b_q is stored,
  //    M_q = b_q - b_{ip-q} where the conjugate of b_{ip-q} is stored.
  for (idx q = 1; q <= h; ++q) {
    for (idx k = 0; k < l1; ++k) {
      in(ido - 1, 2 * q - 1, k) += in(ido - 1, 2 * q - 1, k);
      in(0, 2 * q, k) += in(0, 2 * q, k);
      for (idx i = 2; i < ido; i += 2) {
        const idx ic = ido - i;
        // All four values are read before the stores, which reuse the same slots.
        const float br = in(i - 1, 2 * q, k), bi = in(i, 2 * q, k);
        const float cr = in(ic - 1, 2 * q - 1, k), ci = -in(ic, 2 * q - 1, k);
        in(i - 1, 2 * q, k) = br + cr;
        in(i, 2 * q, k) = bi + ci;
        // The difference is stored unconjugated although its slot held a conjugate, so step 3
        // reads it without a sign change.
        in(ic - 1, 2 * q - 1, k) = br - cr;
        in(ic, 2 * q - 1, k) = bi - ci;
      }
    }
  }
  // 2. a_0 = b_0 + sum_q P_q.
  for (idx k = 0; k < l1; ++k) {
    float dc = in(0, 0, k);
    for (idx q = 1; q <= h; ++q) dc += in(ido - 1, 2 * q - 1, k);
    out(0, k, 0) = dc;
    // P_q sits in row 2q at the same slots as b_0 in row 0, so real and imaginary parts can be
    // summed by one loop over i.
    for (idx i = 1; i < ido; ++i) {
      float sum = in(i, 0, k);
      for (idx q = 1; q <= h; ++q) sum += in(i, 2 * q, k);
      out(i, k, 0) = sum;
    }
  }
  // 3. For j = 1 .. h: C_j = b_0 + sum_q P_q cos(2 pi jq/ip) in sub-spectrum
  //    j and S_j = sum_q M_q sin(2 pi jq/ip) in sub-spectrum ip-j, then
  //    a_j = C_j + i S_j and a_{ip-j} = C_j - i S_j. The rotation runs in
  //    double, as in the forward pass.
  const double tau = 2.0 * std::numbers::pi / static_cast<double>(ip);
  for (idx j = 1; j <= h; ++j) {
    const idx jc = ip - j;
    for (idx k = 0; k < l1; ++k) {
      for (idx i = 0; i < ido; ++i) {
        // The loops over q accumulate with +=, so sub-spectrum j must start at b_0 and
        // sub-spectrum ip - j at zero.
        out(i, k, j) = in(i, 0, k);
        out(i, k, jc) = 0.0f;
      }
    }
    const double step_c = std::cos(tau * static_cast<double>(j));
    const double step_s = std::sin(tau * static_cast<double>(j));
    double wc = 1.0, ws = 0.0;
    for (idx q = 1; q <= h; ++q) {
      // The rotation advances before use, so round q has the angle 2 pi jq/ip; with ip = 7, j = 2
      // and q = 3 that is 12 pi/7. next_c keeps the old wc alive for the sine update.
      const double next_c = wc * step_c - ws * step_s;
      ws = wc * step_s + ws * step_c;
      wc = next_c;
      const float c = static_cast<float>(wc);
      const float s = static_cast<float>(ws);
      for (idx k = 0; k < l1; ++k) {
        // At frequency 0 the last slot of row 2q - 1 holds 2 Re b_q and the first slot of row 2q
        // holds 2 Im b_q, so cosines weight the former and sines the latter.
        out(0, k, j) += c * in(ido - 1, 2 * q - 1, k);
        out(0, k, jc) += s * in(0, 2 * q, k);
        for (idx i = 2; i < ido; i += 2) {
          const idx ic = ido - i;
          out(i - 1, k, j) += c * in(i - 1, 2 * q, k);
          out(i, k, j) += c * in(i, 2 * q, k);
          out(i - 1, k, jc) += s * in(ic - 1, 2 * q - 1, k);
          out(i, k, jc) += s * in(ic, 2 * q - 1, k);
        }
      }
    }
    for (idx k = 0; k < l1; ++k) {
      // C_j and S_j occupy the slots of the two results, so both are copied out before either is
      // replaced. At frequency 0 the sine sum stands for an imaginary quantity, and multiplying by
      // i makes it the real term -s0.
      const float c0 = out(0, k, j), s0 = out(0, k, jc);
      out(0, k, j) = c0 - s0;
      out(0, k, jc) = c0 + s0;
      for (idx i = 2; i < ido; i += 2) {
        const float cr = out(i - 1, k, j), ci = out(i, k, j);
        const float sr = out(i - 1, k, jc), si = out(i, k, jc);
        out(i - 1, k, j) = cr - si;
        out(i, k, j) = ci + sr;
        out(i - 1, k, jc) = cr + si;
        out(i, k, jc) = ci - sr;
      }
    }
  }
  // 4. Untwiddle every sub-spectrum but the first.
  for (idx j = 1; j < ip; ++j) {
    // Sub-spectrum 0 has twiddle 1 and so no table row; row j - 1 belongs to sub-spectrum j.
    // Frequency 0 needs no twiddle either, hence the start at i = 2.
    const float* w = wa + (j - 1) * ido;
    for (idx k = 0; k < l1; ++k) {
      for (idx i = 2; i < ido; i += 2) {
        twiddle_backward(w[i - 2], w[i - 1], out(i - 1, k, j), out(i, k, j), out(i - 1, k, j),
                         out(i, k, j));
      }
    }
  }
}

}  // namespace ondrel::fft_detail
