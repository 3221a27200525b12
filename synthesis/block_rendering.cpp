#include "synthesis/block_rendering.hpp"

#include <algorithm>
#include <thread>
#include <vector>

namespace ondrel::synthesis {

namespace {

// Blocks each thread renders per batch: enough to keep thread starts rare
// (a batch is about a million frames on 16 cores), few enough that the
// buffers stay small (8 MB there).
constexpr std::int64_t blocks_per_thread = 16;

}  // namespace

void render_blocks(const RenderPlan& plan, std::int64_t frames, unsigned threads,
                   const std::function<void(std::int64_t, std::span<const double>)>& consume,
                   const std::function<void(double)>& progress) {
  const std::int64_t block = std::int64_t(block_frames);
  const std::int64_t blocks = (frames + block - 1) / block;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const std::int64_t workers = std::max<std::int64_t>(1, std::min<std::int64_t>(threads, blocks));
  const std::int64_t batch = workers * blocks_per_thread;
  std::vector<double> buffer(std::size_t(std::min(batch, blocks) * block));

  for (std::int64_t first_block = 0; first_block < blocks; first_block += batch) {
    const std::int64_t count = std::min(batch, blocks - first_block);
    // Block b of the batch goes to worker b % workers.
    auto work = [&](std::int64_t w) {
      for (std::int64_t b = w; b < count; b += workers) {
        const std::int64_t first = (first_block + b) * block;
        const std::size_t n = std::size_t(std::min(block, frames - first));
        render_frames(plan, first, std::span<double>(buffer.data() + b * block, n));
      }
    };
    if (workers == 1 || count == 1) {
      work(0);
    } else {
      std::vector<std::jthread> pool;
      for (std::int64_t w = 1; w < std::min(workers, count); ++w) pool.emplace_back(work, w);
      work(0);
    }  // the threads join here
    for (std::int64_t b = 0; b < count; ++b) {
      const std::int64_t first = (first_block + b) * block;
      const std::size_t n = std::size_t(std::min(block, frames - first));
      consume(first, std::span<const double>(buffer.data() + b * block, n));
    }
    progress(double(std::min(frames, (first_block + count) * block)) / double(frames));
  }
}

}  // namespace ondrel::synthesis
