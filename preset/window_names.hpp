// Names of the analysis windows that a preset can select, as reports and
// plots show them.
#pragma once

#include <cstdint>
#include <string_view>

#include "preset/settings.hpp"

namespace ondrel {

// The name of window code, or an empty text for a code no preset selects.
inline std::string_view window_name(std::uint32_t code) {
  switch (code) {
    case window_blackman: return "Blackman";
    case window_exact_blackman: return "Exact Blackman";
    case window_bh_67: return "Blackman-Harris 3 (-67 dB)";
    case window_bh_61: return "Blackman-Harris 3 (-61 dB)";
    case window_bh_92: return "Blackman-Harris 4 (-92 dB)";
    case window_bh_74: return "Blackman-Harris 4 (-74 dB)";
    default: return "";
  }
}

}  // namespace ondrel
