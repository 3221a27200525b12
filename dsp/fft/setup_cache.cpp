#include "dsp/fft/detail/setup_cache.hpp"

#include <stdexcept>
#include <thread>

namespace ondrel::fft_detail {

FftSetupCache::~FftSetupCache() { teardown(); }

FftLease FftSetupCache::acquire(std::int32_t n) {
  if (backend_ == nullptr) throw std::logic_error("FFT setup cache without a backend");
  std::unique_lock cache_lock(mutex_);
  FftSizeEntry* entry = nullptr;
  std::unique_lock<std::mutex> entry_lock;
  // valid is written only with the cache mutex held, so reading it here is
  // safe; it is tested again under the entry's own mutex.
  for (FftSizeEntry& e : entries_) {
    if (e.n != n || !e.valid) continue;
    std::unique_lock lock(e.mutex);
    if (!e.valid) continue;
    ++e.users;
    entry = &e;
    entry_lock = std::move(lock);
    break;
  }
  if (entry == nullptr) {
    FftSetup setup = backend_->make_setup(n);
    FftSizeEntry& e = entries_.emplace_front(n);
    ++count_;
    e.plan = std::move(setup.plan);
    entry_lock = std::unique_lock(e.mutex);
    ++e.users;
    entry = &e;
    if (setup.first) {
      try {
        e.workspaces.push_back(FftWorkspace{false, std::move(setup.first)});
      } catch (...) {
        --e.users;
        throw;
      }
    }
  }
  cache_lock.unlock();

  FftWorkspace* ws = nullptr;
  for (FftWorkspace& w : entry->workspaces) {
    if (!w.in_use) {
      ws = &w;
      break;
    }
  }
  if (ws == nullptr) {
    try {
      const BackendWorkspace* sibling =
          entry->workspaces.empty() ? nullptr : entry->workspaces.front().data.get();
      std::unique_ptr<BackendWorkspace> data = backend_->make_workspace(n, entry->plan.get(), sibling);
      ws = &entry->workspaces.emplace_back(FftWorkspace{false, std::move(data)});
    } catch (...) {
      --entry->users;
      throw;
    }
  }
  ws->in_use = true;
  return FftLease{entry, ws};
}

void FftSetupCache::release(const FftLease& lease) noexcept {
  std::lock_guard lock(lease.entry->mutex);
  --lease.entry->users;
  lease.workspace->in_use = false;
}

void FftSetupCache::teardown() noexcept {
  for (;;) {
    std::unique_lock cache_lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      {
        std::lock_guard lock(it->mutex);
        it->valid = false;
      }
      std::int32_t users = 0;
      {
        std::lock_guard lock(it->mutex);
        users = it->users;
      }
      if (users == 0) {
        // Frees the workspaces and the plan (FFTW's destroy, still under the
        // cache mutex like its planner).
        it = entries_.erase(it);
        --count_;
      } else {
        ++it;
      }
    }
    if (entries_.empty()) return;
    cache_lock.unlock();
    // A caller still transforms with an entry: let it finish.
    std::this_thread::yield();
  }
}

std::int32_t FftSetupCache::entry_count() {
  std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace ondrel::fft_detail
