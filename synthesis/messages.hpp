// The messages of the synthesis: a model value that cannot be rendered as
// finite numbers, named for every program that renders.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>

#include "models/model_messages.hpp"

namespace ondrel::synthesis::message {

using models::message::bad_value;

// Any double as its shortest decimal form that reads back exactly (1e+308,
// 5.722234971514056e+307), whatever the locale, so that a value named in a
// message is the value in the file.
inline std::string number(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Values that pass the checks above but that the synthesis could not keep
// finite (the limits are the renderer's).
inline std::string amplitude_too_large(const std::string& path, std::size_t index, double amplitude,
                                       double limit) {
  return bad_value(path, index,
                   "an amplitude of " + number(amplitude) + ", too large to render (at most " + number(limit) +
                       " in magnitude)");
}
inline std::string amplitude_sum_too_large(const std::string& path, std::size_t index, double amplitude,
                                           double sum, double limit) {
  return bad_value(path, index,
                   "an amplitude of " + number(amplitude) + " that brings the sum of the amplitudes to " +
                       number(sum) + ", too large to render (at most " + number(limit) + ")");
}
inline std::string bandwidth_too_large(const std::string& path, std::size_t index, double bandwidth, double limit) {
  return bad_value(path, index,
                   "a bandwidth of " + number(bandwidth) + " Hz, too large to render (at most " + number(limit) +
                       " Hz)");
}

}  // namespace ondrel::synthesis::message
