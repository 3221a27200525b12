// One radix pass of the real mixed-radix FFT.
//
// A pass of radix ip works on l1 groups of ip sub-spectra, each the
// half-complex spectrum of a real sequence of length ido. Forward, the input
// cc is laid out as (ido, l1, ip) and the output ch as (ido, ip, l1):
//   cc[i + ido*(k + l1*j)] -> ch[i + ido*(j + ip*k)];
// the pass twiddles sub-spectrum j at frequency f by e^{-2 pi i j f/(ip ido)}
// and combines the ip of them with an ip-point DFT into one half-complex
// spectrum of length ip*ido. Backward is the exact reverse (scaled by ip)
// with the layouts swapped.
//
// Twiddles: wa + (j-1)*ido holds, for frequency f = 1 .. (ido-1)/2, the cosine
// at index 2f-2 and the sine at 2f-1. The radix-3, 5 and general passes need
// ido odd, which the factor order guarantees (their ido is a product of odd
// factors). The general pass uses its input as scratch.
#pragma once

#include <cstddef>

namespace ondrel::fft_detail {

using idx = std::ptrdiff_t;

void radix2_forward(idx ido, idx l1, const float* cc, float* ch, const float* wa);
void radix3_forward(idx ido, idx l1, const float* cc, float* ch, const float* wa);
void radix4_forward(idx ido, idx l1, const float* cc, float* ch, const float* wa);
void radix5_forward(idx ido, idx l1, const float* cc, float* ch, const float* wa);
void radixg_forward(idx ido, idx ip, idx l1, float* cc, float* ch, const float* wa);

// The twiddled frequencies 1 .. (ido-1)/2 of every k of a forward radix-4
// or radix-2 pass, eight at a time with AVX2 (ido >= 17; built on x86-64
// with GCC only, run only when the processor has AVX2).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ONDREL_FFT_AVX2_PASSES 1
inline constexpr bool avx2_passes_built = true;
#else
inline constexpr bool avx2_passes_built = false;
#endif
void radix4_forward_frequencies_avx2(idx ido, idx l1, const float* cc, float* ch, const float* wa);
void radix2_forward_frequencies_avx2(idx ido, idx l1, const float* cc, float* ch, const float* wa);
// The whole radix-4 forward pass of ido = 1 and of ido = 4 for k = 0 up to
// the returned multiple of eight (the rest is left to the generic code).
idx radix4_forward_ido1_avx2(idx l1, const float* cc, float* ch);
idx radix4_forward_ido4_avx2(idx l1, const float* cc, float* ch, const float* wa);

void radix2_backward(idx ido, idx l1, const float* cc, float* ch, const float* wa);
void radix3_backward(idx ido, idx l1, const float* cc, float* ch, const float* wa);
void radix4_backward(idx ido, idx l1, const float* cc, float* ch, const float* wa);
void radix5_backward(idx ido, idx l1, const float* cc, float* ch, const float* wa);
void radixg_backward(idx ido, idx ip, idx l1, float* cc, float* ch, const float* wa);

}  // namespace ondrel::fft_detail
