#include "preset/preset_values.hpp"

#include <charconv>
#include <limits>
#include <system_error>

namespace ondrel::detail {

namespace {

constexpr int max_decimals = 7;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string number_text(std::string_view value) {
  std::string text;
  bool have_point = false;
  int decimals = 0;
  for (char c : value) {
    if (c == '-') {
      if (text.empty()) text.push_back('-');
    } else if (c == '.' || c == ',') {
      if (!have_point) {
        text.push_back('.');
        have_point = true;
      }
    } else if (is_digit(c)) {
      text.push_back(c);
      if (have_point && ++decimals == max_decimals) break;
    }
  }
  return text;
}

float number_value(std::string_view text) {
  // from_chars is locale-independent and rounds the decimal text once, to
  // float. After clamping (no range reaches beyond 65535) this equals going
  // through double first: a text of at most seven decimals below 2^29 never
  // lies close enough to a float midpoint for the two roundings to differ.
  float value = 0.0f;
  const char* const first = text.data();
  const char* const last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    // Only overflow is possible here: seven decimals cannot underflow.
    const float huge = std::numeric_limits<float>::infinity();
    return text.front() == '-' ? -huge : huge;
  }
  if (ec != std::errc()) return 0.0f;
  (void)ptr;
  return value;
}

float clamped_number(std::string_view value, FloatRange range) {
  return range.clamp(number_value(number_text(value)));
}

std::optional<std::int32_t> step_end_value(std::string_view value) {
  std::string text;
  for (char c : value) {
    if (c == '-') {
      text.clear();
      text.push_back('-');
    } else if (c == '+') {
      text.clear();
    } else if (is_digit(c)) {
      text.push_back(c);
    }
  }
  if (text.empty()) return std::nullopt;

  std::int32_t result = 0;
  const char* const first = text.data();
  const char* const last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, result);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    return text.front() == '-' ? std::numeric_limits<std::int32_t>::min()
                               : std::numeric_limits<std::int32_t>::max();
  }
  if (ec != std::errc()) return 0;  // "-" alone
  return result;
}

}  // namespace ondrel::detail
