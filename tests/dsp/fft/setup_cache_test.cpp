// The setup cache on its own, with private caches: reuse of entries and
// workspaces, recovery from failed setups, and teardown waiting for holders.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "dsp/fft/detail/setup_cache.hpp"

namespace ondrel {
namespace {

using fft_detail::FftLease;
using fft_detail::FftSetupCache;

// A cache keeps one entry per transform size and lends each concurrent holder a workspace of its
// own. acquire returns a lease naming both and counts the holder in the entry's users; release
// takes that count back and leaves the workspace for a later caller. teardown removes unused
// entries and waits for held ones, so each lease must be released before it can finish. Failures
// are provoked with a backend whose setup and workspace steps throw on request.
TEST(SetupCache, OneEntryPerSizeAndOneWorkspacePerConcurrentHolder) {
  FftSetupCache cache(&fft_detail::internal_backend());
  const FftLease a = cache.acquire(64);
  const FftLease b = cache.acquire(64);  // a still held: a second workspace
  EXPECT_EQ(a.entry, b.entry);
  EXPECT_NE(a.workspace, b.workspace);
  EXPECT_EQ(a.entry->users, 2);
  cache.release(b);
  cache.release(a);
  EXPECT_EQ(a.entry->users, 0);

  const FftLease c = cache.acquire(64);  // both free now: the first is reused
  EXPECT_EQ(c.workspace, a.workspace);
  EXPECT_EQ(c.entry->workspaces.size(), 2u);
  cache.release(c);
  EXPECT_EQ(cache.entry_count(), 1);

  const FftLease d = cache.acquire(96);
  EXPECT_NE(d.entry, a.entry);
  cache.release(d);
  EXPECT_EQ(cache.entry_count(), 2);

  // Each lease is back by now. One still held by this thread would leave teardown waiting for a
  // release that could not come.
  cache.teardown();
  EXPECT_EQ(cache.entry_count(), 0);
}

// A backend whose setups fail on demand.
class FailingBackend final : public fft_detail::FftBackend {
 public:
  const char* identification() const override { return "$libfft: failing $"; }
  bool serves(std::int32_t) const override { return true; }
  // An empty setup is enough here, because this backend's transforms do nothing.
  fft_detail::FftSetup make_setup(std::int32_t) const override {
    if (fail_setup) throw std::bad_alloc();
    return {};
  }
  std::unique_ptr<fft_detail::BackendWorkspace> make_workspace(std::int32_t, const fft_detail::BackendPlan*,
                                                               const fft_detail::BackendWorkspace*) const override {
    if (fail_workspace) throw std::bad_alloc();
    return std::make_unique<fft_detail::BackendWorkspace>();
  }
  void forward(const fft_detail::BackendPlan*, fft_detail::BackendWorkspace&, const float*, float*,
               std::int32_t) const override {}
  void inverse(const fft_detail::BackendPlan*, fft_detail::BackendWorkspace&, const float*, float*,
               std::int32_t) const override {}

  // Read at each call, so a test can switch a failure on or off between two acquires on the same
  // cache.
  mutable bool fail_setup = false;
  mutable bool fail_workspace = false;
};

TEST(SetupCache, FailedSetupLeavesTheCacheUsable) {
  // Declared before the cache, which is given its address, so that it is destroyed after it.
  FailingBackend backend;
  FftSetupCache cache(&backend);

  backend.fail_setup = true;
  EXPECT_THROW(cache.acquire(8), std::bad_alloc);
  EXPECT_EQ(cache.entry_count(), 0);

  backend.fail_setup = false;
  backend.fail_workspace = true;
  // Now the setup succeeds and only the workspace fails: the exception still reaches the caller,
  // but the finished entry stays for the next attempt.
  EXPECT_THROW(cache.acquire(8), std::bad_alloc);
  ASSERT_EQ(cache.entry_count(), 1);

  backend.fail_workspace = false;
  const FftLease lease = cache.acquire(8);
  EXPECT_EQ(cache.entry_count(), 1) << "the entry made before the failure is reused";
  // A count left behind by the failed call would make this 2, and a teardown would then wait for a
  // holder that does not exist.
  EXPECT_EQ(lease.entry->users, 1) << "the failed caller no longer counts";
  cache.release(lease);
}

TEST(SetupCache, TeardownWaitsForTheLastHolder) {
  FftSetupCache cache(&fft_detail::internal_backend());
  const FftLease held = cache.acquire(32);
  const FftLease free_one = cache.acquire(48);
  cache.release(free_one);

  std::atomic<bool> done{false};
  // Runs on its own thread because teardown blocks until this one releases its lease.
  std::thread teardown([&] {
    cache.teardown();
    done = true;
  });
  // The unused entry goes at once; the held one stays, already invalid.
  while (cache.entry_count() != 1) std::this_thread::yield();
  // Gives a teardown that does not wait the time to return and set done, so that the next check
  // can catch it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done.load());
  {
    // The teardown thread changes this entry, so valid is read under the entry's mutex; the block
    // drops the lock before release is called.
    std::lock_guard lock(held.entry->mutex);
    EXPECT_FALSE(held.entry->valid);
  }
  cache.release(held);
  teardown.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(cache.entry_count(), 0);
}

// Constructing with a null backend is accepted; the error comes at the first acquire.
TEST(SetupCache, CacheWithoutBackendRefusesToBuild) {
  FftSetupCache cache(nullptr);
  EXPECT_THROW(cache.acquire(8), std::logic_error);
}

}  // namespace
}  // namespace ondrel
