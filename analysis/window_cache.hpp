// The unit-sum analysis windows a run has made. Iterations usually share
// their window type and length, and a window costs three double cosines per
// half-sample (more than both of its FFTs for the usual sizes), so each one
// is made once per run and handed out again, bit for bit the same.
#pragma once

#include <cstdint>
#include <deque>

#include "analysis/vectors/vector.hpp"

namespace ondrel {

class WindowCache {
 public:
  // unit_sum_window(window_type, n), made on first use. The reference stays
  // valid as long as the cache; the vector must not be written through.
  const matmtl::Vector& unit_sum_window(std::uint32_t window_type, std::int32_t n);

 private:
  struct Entry {
    std::uint32_t window_type;
    std::int32_t n;
    matmtl::Vector window;
  };
  // A run holds a few windows at most: a linear search is the cheapest. A
  // deque keeps the references handed out valid as it grows.
  std::deque<Entry> entries_;
};

}  // namespace ondrel
