/*
 * Runs dependent items on a few threads by counting down, for each item, the predecessors still
 * unfinished. The queue, the counts and the first failure are shared under one mutex, which is
 * released only while work runs. The calling thread takes items like the others.
 */
#include "refine/schedule.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>

namespace ondrel::refine {

void run_in_order(const std::vector<std::vector<std::size_t>>& after, unsigned jobs,
                  const std::function<void(std::size_t)>& work) {
  const std::size_t count = after.size();
  std::vector<std::vector<std::size_t>> dependents(count);
  std::vector<std::size_t> waiting(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    // A predecessor listed twice is counted twice here and released twice later, so the count
    // still reaches zero.
    waiting[i] = after[i].size();
    for (const std::size_t j : after[i]) dependents[j].push_back(i);
  }
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
  for (std::size_t i = 0; i < count; ++i) {
    if (waiting[i] == 0) ready.push(i);
  }
  std::mutex lock;
  std::condition_variable changed;
  std::size_t done = 0;
  std::exception_ptr failure;
  const auto run = [&] {
    std::unique_lock held(lock);
    for (;;) {
      // An empty queue alone is no reason to leave: a running item may still release others.
      changed.wait(held, [&] { return !ready.empty() || done == count; });
      if (ready.empty()) return;
      const std::size_t i = ready.top();
      ready.pop();
      held.unlock();
      try {
        work(i);
      } catch (...) {
        const std::lock_guard guard(lock);
        if (!failure) failure = std::current_exception();
      }
      held.lock();
      // A failed item counts as done too; otherwise its dependents would never start and the
      // threads would wait forever.
      ++done;
      for (const std::size_t d : dependents[i]) {
        if (--waiting[d] == 0) ready.push(d);
      }
      changed.notify_all();
    }
  };
  const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(jobs, count));
  std::vector<std::thread> threads;
  for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(run);
  run();
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ondrel::refine
