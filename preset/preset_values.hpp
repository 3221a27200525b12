// Turning value words of a preset into numbers. The preset is lenient: every
// word gives some number, stray characters are dropped rather than refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "preset/settings.hpp"

namespace ondrel::detail {

// The number text of a value: an optional leading '-', digits, the first '.'
// or ',' as '.', and at most seven digits after it; every other character is
// dropped (so "1e-3" gives "13").
std::string number_text(std::string_view value);

// The number text converted straight to the nearest float (the text is
// decimal, never subject to the user's locale); 0 when it is empty or not a
// number ("-", "."), +-infinity beyond the float range.
float number_value(std::string_view text);

// A value word read as a number and clamped into range.
float clamped_number(std::string_view value, FloatRange range);

// The Step_End value: its digits, where '-' restarts the text as "-" and
// '+' empties it. No value when the text is empty; otherwise the text as a
// signed 32-bit integer, 0 when it is not a number, saturated at the limits.
std::optional<std::int32_t> step_end_value(std::string_view value);

}  // namespace ondrel::detail
