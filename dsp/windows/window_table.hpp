// The eighteen window codes: which generator serves each one and, for the
// cosine sums, the coefficients a0..a3 of
//   w = a0 + a1 cos(theta) + a2 cos(2 theta) + a3 cos(3 theta),
// theta = 2 pi i / (N - 1). The values are the published ones, in double;
// the single-precision generator rounds each to float before use.
#pragma once

#include <array>

#include "dsp/windows/windows.hpp"

namespace ondrel::detail {

enum class WindowShape { cosine_sum, triangular, gaussian, kaiser };

struct WindowKind {
  WindowShape shape;
  std::array<double, 4> a;  // cosine-sum coefficients; unused by the other shapes
};

inline constexpr std::array<WindowKind, window_code_count> window_kinds{{
    {WindowShape::cosine_sum, {1.0, 0.0, 0.0, 0.0}},                          // 0 rectangular
    {WindowShape::triangular, {}},                                            // 1
    {WindowShape::cosine_sum, {0.5, -0.5, 0.0, 0.0}},                         // 2 Hann
    {WindowShape::cosine_sum, {0.54, -0.46, 0.0, 0.0}},                       // 3 Hamming
    {WindowShape::gaussian, {}},                                              // 4
    {WindowShape::kaiser, {}},                                                // 5
    {WindowShape::cosine_sum, {0.42, -0.5, 0.08, 0.0}},                       // 6 Blackman
    {WindowShape::cosine_sum, {0.42659, -0.49656, 0.07685, 0.0}},             // 7 exact Blackman
    {WindowShape::cosine_sum, {0.375, -0.5, 0.125, 0.0}},                     // 8
    {WindowShape::cosine_sum, {0.42323, -0.49755, 0.07922, 0.0}},             // 9 B-H 3-term -67 dB
    {WindowShape::cosine_sum, {0.44959, -0.49364, 0.05677, 0.0}},             // 10 B-H 3-term -61 dB
    {WindowShape::cosine_sum, {0.35875, -0.48829, 0.14128, -0.01168}},        // 11 B-H 4-term -92 dB
    {WindowShape::cosine_sum, {0.40217, -0.49703, 0.09392, -0.00183}},        // 12 B-H 4-term -74 dB
    {WindowShape::cosine_sum, {0.40897, -0.5, 0.09103, 0.0}},                 // 13
    {WindowShape::cosine_sum, {0.375, -0.5, 0.125, 0.0}},                     // 14, the same as 8
    {WindowShape::cosine_sum, {0.3635819, -0.4891775, 0.1365995, -0.0106411}},  // 15 min. side lobe
    {WindowShape::cosine_sum, {0.338946, -0.481973, 0.161054, -0.018027}},    // 16
    {WindowShape::cosine_sum, {0.3125, -0.46875, 0.1875, -0.03125}},          // 17
}};

}  // namespace ondrel::detail
