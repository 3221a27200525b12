/*
 * Searches the stored windows for the same type and length, and on a miss computes one, appends it
 * and returns that entry.
 */
#include "analysis/window_cache.hpp"

#include "analysis/spectrum.hpp"

namespace ondrel {

const matmtl::Vector& WindowCache::unit_sum_window(std::uint32_t window_type, std::int32_t n) {
  for (const Entry& e : entries_) {
    if (e.window_type == window_type && e.n == n) return e.window;
  }
  entries_.push_back({window_type, n, ondrel::unit_sum_window(window_type, n)});
  return entries_.back().window;
}

}  // namespace ondrel
