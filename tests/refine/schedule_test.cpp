#include "refine/schedule.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ondrel::refine {
namespace {

// A chain and a diamond among free items: every item runs once, and only
// after the items it waits for have returned, whatever the threads.
TEST(Schedule, AnItemStartsOnlyWhenWhatItWaitsForHasFinished) {
  const std::vector<std::vector<std::size_t>> after{{}, {0}, {1}, {}, {3}, {3}, {4, 5}, {}, {2, 6}, {}};
  for (const unsigned jobs : {1u, 3u, 16u}) {
    std::vector<std::atomic<int>> finished(after.size());
    std::vector<int> runs(after.size(), 0);
    std::mutex lock;
    bool order_kept = true;
    run_in_order(after, jobs, [&](std::size_t i) {
      for (const std::size_t j : after[i]) {
        if (finished[j].load() == 0) order_kept = false;
      }
      // Long enough that a scheduler which ignored the order would be seen.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      {
        const std::lock_guard guard(lock);
        ++runs[i];
      }
      finished[i].store(1);
    });
    EXPECT_TRUE(order_kept) << jobs << " jobs";
    EXPECT_EQ(runs, std::vector<int>(after.size(), 1)) << jobs << " jobs";
  }
}

// A failure does not strand the items after it, nor hang the threads: it
// comes back once all have run.
TEST(Schedule, TheFirstFailureComesBackAfterEveryItemRan) {
  const std::vector<std::vector<std::size_t>> after{{}, {0}, {1}, {}};
  std::atomic<int> ran{0};
  EXPECT_THROW(run_in_order(after, 4,
                            [&](std::size_t i) {
                              ++ran;
                              if (i == 0) throw std::runtime_error("band failed");
                            }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 4);
  run_in_order({}, 4, [](std::size_t) { FAIL(); });
}

}  // namespace
}  // namespace ondrel::refine
