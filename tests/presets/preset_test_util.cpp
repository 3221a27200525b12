/*
 * Builds the paths of the program, sounds and presets that the preset tests use, and splits
 * captured output into lines. Corpus paths start from corpus_dir(), so callers assert that it is
 * not empty first.
 */
#include "tests/presets/preset_test_util.hpp"

#include <algorithm>
#include <filesystem>

#include "tests/support/temp_dir.hpp"

namespace ondrel::test {

std::string preset_binary() { return std::string(ONDREL_BINARY_DIR) + "/presets/ondrel-preset"; }

std::vector<std::string> corpus_sounds() {
  std::vector<std::string> sounds;
  const std::string dir = corpus_dir();
  if (dir.empty()) return sounds;
  for (const char* sub : {"real", "synth", "edge"}) {
    for (const auto& e : std::filesystem::directory_iterator(dir + "/" + sub)) {
      const std::string ext = e.path().extension().string();
      if (ext == ".wav" || ext == ".aiff") sounds.push_back(e.path().string());
    }
  }
  // Directory iteration has no specified order; sorting makes each run visit the sounds alike.
  std::sort(sounds.begin(), sounds.end());
  return sounds;
}

std::vector<std::string> run_presets() {
  const std::string dir = corpus_dir();
  return {dir + "/presets/p1_default_1iter.preset", dir + "/presets/p3_three_iter_doubling.preset",
          std::string(ONDREL_SOURCE_DIR) + "/examples/bell.preset"};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  // A final newline adds no empty line, but inner blank lines are kept: "a\n\nb\n" gives "a", ""
  // and "b".
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace ondrel::test
