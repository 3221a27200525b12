// Helpers of the text writer tests: the hand-written golden files and a
// byte comparison whose failure names the lines that differ.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace ondrel::test {

inline std::string golden_path(const std::string& name) {
  return std::string(ONDREL_SOURCE_DIR) + "/tests/output/golden/" + name;
}

// Lines split at "\n", keeping a last line without a line end.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Byte equality; on failure, every differing line (up to ten) with both texts.
inline ::testing::AssertionResult same_bytes(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  const auto want = split_lines(expected);
  const auto got = split_lines(actual);
  std::ostringstream report;
  report.imbue(std::locale::classic());
  report << "expected " << expected.size() << " bytes in " << want.size() << " lines, got "
         << actual.size() << " bytes in " << got.size() << " lines\n";
  int shown = 0;
  for (std::size_t i = 0; i < std::max(want.size(), got.size()) && shown < 10; ++i) {
    const std::string w = i < want.size() ? want[i] : "<missing>";
    const std::string g = i < got.size() ? got[i] : "<missing>";
    if (w == g) continue;
    report << "line " << i + 1 << ":\n  expected [" << w << "]\n  actual   [" << g << "]\n";
    ++shown;
  }
  return ::testing::AssertionFailure() << report.str();
}

// The golden file's bytes; fails the test when it is missing or empty.
inline std::string golden(const std::string& name) {
  const std::string bytes = read_file(golden_path(name));
  EXPECT_FALSE(bytes.empty()) << "golden file missing or empty: " << golden_path(name);
  return bytes;
}

}  // namespace ondrel::test
