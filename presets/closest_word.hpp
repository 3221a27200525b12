// The known word nearest a misspelt one, for "did you mean" hints.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace ondrel::presets {

// Edit distance (insertions, deletions, substitutions and swaps of two
// neighbours each count 1), letters compared without case.
std::size_t word_distance(std::string_view a, std::string_view b);

// The candidate nearest word, when it is near enough to be a slip of the
// keyboard: at most a third of the longer word's letters away, and at most
// 4. The first of equally near candidates wins.
std::optional<std::string_view> closest_word(std::string_view word, const std::vector<std::string_view>& candidates);

}  // namespace ondrel::presets
