/*
 * Measures how many edits separate two words and keeps, for a mistyped word, the candidate with
 * the fewest, within a limit that grows with word length.
 */
#include "presets/closest_word.hpp"

#include <algorithm>
#include <cctype>

namespace ondrel::presets {

namespace {

// std::tolower is undefined for a negative value other than EOF, hence the cast to unsigned char.
char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

std::size_t word_distance(std::string_view a, std::string_view b) {
  // Optimal string alignment distance over three rows.
  const std::size_t m = b.size();
  std::vector<std::size_t> before(m + 1), last(m + 1), row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      // A swap of neighbours looks back two rows, which is why a third row is kept: "Yse" against
      // "Yes" costs 1 here, not 2.
      if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1])) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    // Afterwards last is the row just filled, before the one above it, and row an old buffer to
    // overwrite.
    before.swap(last);
    last.swap(row);
  }
  return last[m];
}

std::optional<std::string_view> closest_word(std::string_view word, const std::vector<std::string_view>& candidates) {
  std::optional<std::string_view> best;
  std::size_t best_distance = 0;
  for (const std::string_view c : candidates) {
    const std::size_t d = word_distance(word, c);
    // Integer division: "Wndow" against "Window" may differ by 6 / 3 = 2, while two words of one
    // or two letters get 0 and match only apart from case.
    const std::size_t limit = std::min<std::size_t>(4, std::max(word.size(), c.size()) / 3);
    if (d > limit) continue;
    if (!best || d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace ondrel::presets
