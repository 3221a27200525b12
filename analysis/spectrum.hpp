// The two steps of one iteration that come before the peak search: the
// unit-sum analysis window and the dB power spectrum of one window of the
// sound. The peak extraction and the basic-model builder are made of them,
// so whatever else draws or inspects a spectrum sees exactly the levels the
// peaks were taken from.
#pragma once

#include <cstdint>

#include "analysis/soundfile/file_obj.hpp"
#include "analysis/vectors/vector.hpp"

namespace ondrel {

// Samples in a duration: t (s) x sample_rate (Hz) + 0.5 in single
// precision, truncated toward zero. Gives the window length from wsize and
// the FFT size N from fftsize.
std::int32_t samples_in(float t, float sample_rate);

// The window of code window_type and n >= 2 samples, normalised to unit sum
// (float sum, every value times the float reciprocal of the sum), so that a
// steady sinusoid of amplitude A peaks at about 20 log10(A / 2) dB.
matmtl::Vector unit_sum_window(std::uint32_t window_type, std::int32_t n);

// The H = fft_size / 2 levels 10 log10(max(|X[k]|^2, 1e-10)) (dB, floor
// -100 dB) of the frames from start_time (s), multiplied by window and
// zero-padded to fft_size (a power of two, at least 2); the Nyquist term is
// dropped. A window longer than fft_size is cut to it. Element k lies at
// k x sample_rate / fft_size Hz. Throws matmtl::error on an FFT failure and
// the errors of the reader.
matmtl::Vector compute_db_spectrum(readsnd::FileObj& reader, const matmtl::Vector& window,
                                   std::int32_t fft_size, float sample_rate, float start_time);

}  // namespace ondrel
