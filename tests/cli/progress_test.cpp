#include "cli/progress.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Work in stages: the stage is named before its fraction, and its time
// left is reckoned from its own start, not from the work's.
TEST(ProgressLine, NamesTheStageAndReckonsItsTimeFromItsStart) {
  double now = 0.0;
  std::ostringstream err;
  ondrel::cli::Progress p(&err, "ondrel-refine: refining 'x.wav'", [&] { return now; });
  now = 1.0;
  p.update(0.5, "first sweep, band 1 of 2");  // within the first two seconds: nothing
  EXPECT_EQ(err.str(), "");
  now = 10.0;
  p.begin_stage();
  now = 12.0;
  p.update(0.25, "sweep 2, band 1 of 4");  // 2 s for a quarter of the stage: 6 s left
  const std::string line = "ondrel-refine: refining 'x.wav': sweep 2, band 1 of 4: 25 %, about 6 s left";
  EXPECT_EQ(err.str(), "\r" + line);
  p.finish();
  EXPECT_EQ(err.str(), "\r" + line + "\r" + std::string(line.size(), ' ') + "\r");
  p.finish();  // once wiped, nothing more
  EXPECT_EQ(err.str(), "\r" + line + "\r" + std::string(line.size(), ' ') + "\r");
}

}  // namespace
