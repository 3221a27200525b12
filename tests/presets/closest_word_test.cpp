/*
 * Checks that a misspelt word finds its nearest key despite case, swapped or doubled letters, and
 * that a distant word finds none. The distance for 'Spectral_Estimaton' is 1, for its one missing
 * letter.
 */
#include <gtest/gtest.h>

#include "presets/closest_word.hpp"

namespace ondrel::presets {
namespace {

TEST(ClosestWord, SlipsOfTheKeyboardFindTheirWordOthersNone) {
  const std::vector<std::string_view> keys = {"Window_Duration", "Window_Type", "FFT_Duration"};
  EXPECT_EQ(closest_word("Window_Durration", keys), "Window_Duration");
  EXPECT_EQ(closest_word("window_duration", keys), "Window_Duration");  // case does not count
  EXPECT_EQ(closest_word("Window_Tpye", keys), "Window_Type");          // a swap counts 1
  EXPECT_EQ(closest_word("Spectrum", keys), std::nullopt);
  EXPECT_EQ(word_distance("Spectral_Estimaton", "Spectral_Estimation"), 1u);
}

}  // namespace
}  // namespace ondrel::presets
