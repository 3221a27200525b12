/*
 * Checks the two conversions from a token to a number. For settings, number_text filters the
 * token, number_value turns the result into a float, and clamped_number limits it to a range. For
 * Step_End, step_end_value applies its own filter and yields an optional int32. The two filters
 * treat signs differently, so a token such as 1-2 is 12 to the first and -2 to the second.
 */
#include "preset/preset_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <clocale>
#include <cstdint>
#include <limits>
#include <locale>
#include <optional>
#include <string>

namespace ondrel::detail {
namespace {

// "-" and n nines (built in place: GCC 12 warns falsely on "-" + string).
std::string minus_nines(std::size_t n) {
  std::string s(n + 1, '9');
  s[0] = '-';
  return s;
}

struct NumberCase {
  const char* name;
  std::string value;
  std::string text;  // the filtered number text
  float number;      // its value as a float
};

class Numbers : public testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, FilterAndConvert) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(number_text(c.value), c.text);
  // The comparison is exact on purpose, since some rows test the rounding itself. It also works
  // for infinities, and it takes -0 and 0 as equal, so the rows with a lone minus do not settle
  // the sign of zero.
  EXPECT_EQ(number_value(number_text(c.value)), c.number);
}

// The filter keeps digits, the first point or comma as a point, and a minus only while nothing has
// been kept. It stops after seven decimals: 2.0000000-9.9 ends before the minus. In the last two
// rows, 16777217 lies halfway between two floats and goes to the even one, 16777216, while the
// slightest excess gives 16777218.
const NumberCase number_cases[] = {
    {"plain", "0.1", "0.1", 0.1f},
    {"comma_is_a_point", "0,25", "0.25", 0.25f},
    {"exponent_letters_dropped", "1e-3", "13", 13.0f},
    {"minus_only_at_the_front", "1-2", "12", 12.0f},
    {"later_minus_dropped", "--3", "-3", -3.0f},
    {"minus_after_junk_still_leads", "x-4", "-4", -4.0f},
    {"second_point_dropped", "1.2.3", "1.23", 1.23f},
    {"comma_then_point", "3,5.5", "3.55", 3.55f},
    {"seven_decimals_then_stop", "0.123456789", "0.1234567", 0.1234567f},
    {"stop_ignores_what_follows", "2.0000000-9.9", "2.0000000", 2.0f},
    {"digits_after_the_cut_dropped", "1.99999999", "1.9999999", 1.9999999f},
    {"letters_only", "abc", "", 0.0f},
    {"empty", "", "", 0.0f},
    {"minus_alone", "-", "-", 0.0f},
    {"point_alone", ".", ".", 0.0f},
    {"minus_point", "-.", "-.", 0.0f},
    {"trailing_point", "5.", "5.", 5.0f},
    {"leading_point", ".5", ".5", 0.5f},
    {"negative_leading_point", "-.5", "-.5", -0.5f},
    {"plus_dropped", "+7", "7", 7.0f},
    {"high_bytes_dropped", "\x80" "1\xff" "2", "12", 12.0f},
    {"beyond_float_is_infinite", std::string(60, '9'), std::string(60, '9'),
     std::numeric_limits<float>::infinity()},
    {"negative_beyond_float", minus_nines(60), minus_nines(60),
     -std::numeric_limits<float>::infinity()},
    {"leading_zeros", std::string(5000, '0') + "12.5", std::string(5000, '0') + "12.5", 12.5f},
    // Rounded once, to the float nearest the decimal.
    {"nearest_float", "16777217", "16777217", 16777216.0f},
    {"nearest_float_above_the_midpoint", "16777217.0000001", "16777217.0000001", 16777218.0f},
};

INSTANTIATE_TEST_SUITE_P(NumberText, Numbers, testing::ValuesIn(number_cases),
                         [](const testing::TestParamInfo<NumberCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(NumberText, ClampsIntoTheRange) {
  const FloatRange range{-200.0f, 0.0f};
  EXPECT_EQ(clamped_number("60", range), 0.0f);
  EXPECT_EQ(clamped_number("-300", range), -200.0f);
  EXPECT_EQ(clamped_number("-96.5", range), -96.5f);
  // Sixty nines overflow to infinity, which still clamps to the end of the range.
  EXPECT_EQ(clamped_number(std::string(60, '9'), range), 0.0f);
  EXPECT_EQ(clamped_number(minus_nines(60), range), -200.0f);
}

// A decimal comma wherever the program might look for one.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(NumberText, IgnoresTheUserLocale) {
  // The locale object owns the facet made with new and deletes it. This locale has no name, so the
  // C library's locale is set separately below.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  // A name that is not installed makes setlocale return null and change nothing. If none is there,
  // only the C++ locale has a decimal comma.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) break;
  }
  // Both locales are process-wide, so the results are stored first and checked only after the
  // locales are put back.
  const float point = number_value(number_text("0.25"));
  const float comma = number_value(number_text("0,25"));
  std::setlocale(LC_ALL, "C");
  std::locale::global(previous);
  EXPECT_EQ(point, 0.25f);
  EXPECT_EQ(comma, 0.25f);
}

struct StepEndCase {
  const char* name;
  std::string value;
  std::optional<std::int32_t> step_end;
};

class StepEnd : public testing::TestWithParam<StepEndCase> {};

TEST_P(StepEnd, BuildsAndConverts) { EXPECT_EQ(step_end_value(GetParam().value), GetParam().step_end); }

constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

// A minus restarts the text with itself, a plus empties it, digits are appended and the rest is
// dropped. So 1-2 becomes -2 and 5+3 becomes 3. Empty text gives no value, but a lone minus is
// text and gives 0. Numbers outside int32 stop at its limits.
const StepEndCase step_end_cases[] = {
    {"plain", "3", 3},
    {"zero", "0", 0},
    {"negative", "-1", -1},
    {"minus_restarts_the_text", "1-2", -2},
    {"plus_empties_the_text", "5+3", 3},
    {"plus_at_the_end_leaves_nothing", "5+", std::nullopt},
    {"minus_alone_is_not_a_number", "-", 0},
    {"minus_after_digits_alone", "12-", 0},
    {"no_digits", "Synthesis", std::nullopt},
    {"empty", "", std::nullopt},
    {"junk_around_digits", "a1b2.c3", 123},
    {"largest", "2147483647", int32_max},
    {"too_large_saturates", "2147483648", int32_max},
    {"far_too_large_saturates", std::string(400, '9'), int32_max},
    {"too_small_saturates", minus_nines(400), int32_min},
    {"leading_zeros", std::string(400, '0') + "7", 7},
};

INSTANTIATE_TEST_SUITE_P(StepEndValue, StepEnd, testing::ValuesIn(step_end_cases),
                         [](const testing::TestParamInfo<StepEndCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ondrel::detail
