// Replays the fuzz seeds (and any crasher added to them) through the reader:
// none may crash, every reading must keep its promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "preset/preset_reader.hpp"
#include "tests/preset/read_text.hpp"

namespace ondrel::test {
namespace {

namespace fs = std::filesystem;

TEST(FuzzSeeds, ReadWithinTheirPromises) {
  const fs::path seeds = fs::path(ONDREL_SOURCE_DIR) / "fuzz" / "preset" / "seeds";
  ASSERT_TRUE(fs::is_directory(seeds)) << seeds;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(seeds)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    PresetRead read;
    read_preset(entry.path().string().c_str(), read.analysis, read.relative, read.merge,
                read.default_iterations);
    expect_valid_reading(read);
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace ondrel::test
