#include "render/progress.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The progress line: nothing for two seconds, then the fraction and what is
// left, rewritten in place at most four times a second, wiped at the end.
TEST(RenderProgress, ShowsOnlyForLongWorkAndWipesItself) {
  double now = 100.0;
  std::ostringstream err;
  {
    ondrel::render::Progress p(&err, "rendering 'x.wav'", [&] { return now; });
    now = 101.0;
    p.update(0.1);
    EXPECT_EQ(err.str(), "");
    now = 104.0;
    p.update(0.4);  // 4 s for 40 %: 6 s left
    EXPECT_EQ(err.str(), "\rondrel-render: rendering 'x.wav': 40 %, about 6 s left");
    now = 104.1;
    p.update(0.5);  // too soon after the last
    now = 105.0;
    p.update(1.0);
  }
  const std::string first = "ondrel-render: rendering 'x.wav': 40 %, about 6 s left";
  const std::string last = "ondrel-render: rendering 'x.wav': 100 %";
  EXPECT_EQ(err.str(), "\r" + first + "\r" + last + std::string(first.size() - last.size(), ' ') + "\r" +
                           std::string(first.size(), ' ') + "\r");
  std::ostringstream silent;
  ondrel::render::Progress none(nullptr, "rendering", [&] { return now += 10.0; });
  none.update(0.5);
  EXPECT_EQ(silent.str(), "");
}

}  // namespace
