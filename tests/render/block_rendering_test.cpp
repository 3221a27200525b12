#include "render/block_rendering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "render/progress.hpp"

namespace {

using ondrel::render::block_frames;
using ondrel::render::ModelResonance;
using ondrel::render::PhaseMode;
using ondrel::render::plan_rendering;
using ondrel::render::render_blocks;
using ondrel::render::render_frames;
using ondrel::render::RenderPlan;
using ondrel::render::starting_phases;

// The whole rendering through render_blocks, as the program writes it.
std::vector<double> through_blocks(const RenderPlan& plan, std::int64_t frames, unsigned threads,
                                   std::vector<double>* progress = nullptr) {
  std::vector<double> out;
  std::int64_t next = 0;
  render_blocks(
      plan, frames, threads,
      [&](std::int64_t first, std::span<const double> samples) {
        EXPECT_EQ(first, next);  // in frame order, nothing left out
        next = first + std::int64_t(samples.size());
        out.insert(out.end(), samples.begin(), samples.end());
      },
      [&](double done) {
        if (progress) progress->push_back(done);
      });
  EXPECT_EQ(next, frames);
  return out;
}

// Any number of threads gives the bits of one call on one thread.
TEST(RenderBlocks, SameSamplesOnAnyNumberOfThreads) {
  std::vector<ModelResonance> model;
  for (int k = 0; k < 40; ++k) model.push_back({110.0 * (k + 1) + 0.37 * k, 0.5 / (k + 1), 0.5 + k});
  const RenderPlan plan = plan_rendering(model, 44100.0, starting_phases(PhaseMode::random, 3, model.size()));
  const std::int64_t frames = 37 * std::int64_t(block_frames) + 123;  // a short last block
  std::vector<double> one_call(static_cast<std::size_t>(frames));
  render_frames(plan, 0, one_call);
  for (const unsigned threads : {1u, 2u, 3u, 8u, 0u}) {
    SCOPED_TRACE(threads);
    const std::vector<double> rendered = through_blocks(plan, frames, threads);
    ASSERT_EQ(rendered.size(), one_call.size());
    EXPECT_EQ(std::memcmp(rendered.data(), one_call.data(), rendered.size() * sizeof(double)), 0);
  }
  std::vector<double> progress;
  through_blocks(plan, frames, 2, &progress);
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 1.0);
}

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
