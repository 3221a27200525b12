// Reading a preset held in memory, and the checks every reading must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "preset/settings.hpp"

namespace ondrel::test {

struct PresetRead {
  AnalysisSteps analysis;
  RelativeSteps relative;
  MergeSteps merge;
  std::int32_t default_iterations = -1;
};

// The preset text through the reader's own byte entry point.
PresetRead read_text(std::string_view text);

// Entry i of a step list (the list must be long enough).
template <typename T>
const T& at(const std::list<T>& list, std::size_t i) {
  return *std::next(list.begin(), static_cast<std::ptrdiff_t>(i));
}

// GoogleTest checks of the reader's promises: lists empty or N, N, N - 1
// entries with 1 <= N <= 8, every value inside its range.
void expect_valid_reading(const PresetRead& read);

}  // namespace ondrel::test
