// The peak search of one dB spectrum, apart from the FFT that makes it, so
// that it can be run on any array of levels.
#pragma once

#include <cstdint>

#include "analysis/model.hpp"

namespace ondrel {

struct PeakSearch {
  std::uint16_t width;  // W, bins on each side; the side bins are i-W .. i-2 and i+2 .. i+W
  float height;         // E, dB
  std::uint32_t mode;   // 0 all smaller, 1 one smaller, 2 mean smaller
  float floor_dB;       // lowest level of a peak
  float sample_rate;    // Hz
  std::int32_t fft_size;  // N; a bin is sample_rate / N Hz wide
};

// Appends to peaks every bin i in W .. H - W - 1 of the dB spectrum D[0 .. H-1]
// that is a local maximum at or above floor_dB and passes the mode's test,
// with frequency and level refined by pmax through four bins around it.
// Reads no element outside D[0 .. H-1] when H > 2 W (H a power of two).
// Throws std::logic_error "unknown peak mode" on the first candidate of an
// unknown mode, and the errors of pmax.
void search_peaks(const float* D, std::int32_t H, const PeakSearch& search, PeakList& peaks);

}  // namespace ondrel
