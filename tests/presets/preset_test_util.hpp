// Helpers of the ondrel-preset tests that run the programs.
#pragma once

#include <string>
#include <vector>

#include "tests/driver/process.hpp"

namespace ondrel::test {

std::string preset_binary();

// The mono corpus sounds (real, synth, edge), sorted, as paths.
std::vector<std::string> corpus_sounds();

// The presets every corpus run uses: the corpus ones and the bundled one.
std::vector<std::string> run_presets();

// Lines split at "\n".
std::vector<std::string> lines_of(const std::string& text);

}  // namespace ondrel::test
