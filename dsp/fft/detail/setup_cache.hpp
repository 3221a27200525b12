// Process-wide cache of FFT setups of one backend, keyed by transform size.
//
// Locking: the cache mutex guards the entry list and entry creation; each
// entry's mutex guards its validity flag, user count and workspace list.
// The cache mutex is always taken before an entry mutex and never while one
// is held. A workspace belongs to one caller between acquire and release, so
// transforms run with no lock held.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "dsp/fft/detail/fft_backend.hpp"

namespace ondrel::fft_detail {

struct FftWorkspace {
  bool in_use = false;
  std::unique_ptr<BackendWorkspace> data;
};

struct FftSizeEntry {
  explicit FftSizeEntry(std::int32_t size) : n(size) {}

  std::mutex mutex;
  bool valid = true;        // cleared only by teardown (with both mutexes held)
  std::int32_t users = 0;   // callers holding the entry
  const std::int32_t n;
  std::unique_ptr<BackendPlan> plan;
  std::list<FftWorkspace> workspaces;  // grown on demand, never shrunk
};

// An entry and one of its workspaces, borrowed for one transform.
struct FftLease {
  FftSizeEntry* entry = nullptr;
  FftWorkspace* workspace = nullptr;
};

class FftSetupCache {
 public:
  // backend may be null for a cache that is never used (no platform FFT).
  explicit FftSetupCache(const FftBackend* backend) noexcept : backend_(backend) {}
  // Tears the cache down, waiting for callers that still hold a setup.
  ~FftSetupCache();
  FftSetupCache(const FftSetupCache&) = delete;
  FftSetupCache& operator=(const FftSetupCache&) = delete;

  // Finds or builds the entry of size n and a free workspace of it. Throws
  // what building a setup throws (std::bad_alloc, ...); the cache is then
  // left consistent and nothing is held.
  FftLease acquire(std::int32_t n);
  void release(const FftLease& lease) noexcept;
  // Destroys every entry, pass after pass until those in use are released.
  void teardown() noexcept;

  std::int32_t entry_count();
  const FftBackend* backend() const { return backend_; }

 private:
  const FftBackend* backend_;
  std::mutex mutex_;
  std::list<FftSizeEntry> entries_;  // newest first
  std::int32_t count_ = 0;
};

}  // namespace ondrel::fft_detail
