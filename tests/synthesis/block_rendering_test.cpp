/*
 * Checks that rendering in blocks on threads yields exactly the samples of a single render_frames
 * call, and that the reported progress rises to completion. A helper gathers the delivered blocks
 * into one vector and verifies their order and total length along the way.
 */
#include "synthesis/block_rendering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>


namespace {

using ondrel::synthesis::block_frames;
using ondrel::synthesis::ModelResonance;
using ondrel::synthesis::PhaseMode;
using ondrel::synthesis::plan_rendering;
using ondrel::synthesis::render_blocks;
using ondrel::synthesis::render_frames;
using ondrel::synthesis::RenderPlan;
using ondrel::synthesis::starting_phases;

// The whole rendering through render_blocks, as the program writes it.
std::vector<double> through_blocks(const RenderPlan& plan, std::int64_t frames, unsigned threads,
                                   std::vector<double>* progress = nullptr) {
  std::vector<double> out;
  std::int64_t next = 0;
  // Both callbacks change local state without a lock, so they rely on render_blocks calling them
  // one at a time.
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
  // The order check alone would miss a lost tail; this catches it.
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
    // Sizes must match first, since memcmp reads that many bytes from both buffers.
    ASSERT_EQ(rendered.size(), one_call.size());
    // Comparing bytes is stricter than ==, which would accept 0.0 for -0.0.
    EXPECT_EQ(std::memcmp(rendered.data(), one_call.data(), rendered.size() * sizeof(double)), 0);
  }
  std::vector<double> progress;
  through_blocks(plan, frames, 2, &progress);
  ASSERT_FALSE(progress.empty());
  // Equal neighbours pass, so progress may repeat a value but not fall back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 1.0);
}

}  // namespace
