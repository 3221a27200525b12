// Many threads transforming at once through the process-wide caches. Alone in
// its executable, so the caches start empty; run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <latch>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "dsp/fft/detail/backends.hpp"
#include "dsp/fft/realfft.hpp"
#include "tests/dsp/fft/dft_oracle.hpp"

namespace ondrel {
namespace {

using fft_detail::BackendKind;

struct SizeCase {
  std::int32_t n;
  std::vector<float> signal;
  std::vector<float> spectrum;  // the oracle, rounded to float
  double tolerance;
};

TEST(RealFftConcurrency, SixteenThreadsTransformRandomSizesCorrectly) {
  const double eps = std::numeric_limits<float>::epsilon();
  std::vector<std::int32_t> sizes{2, 4, 8, 64, 256, 1024, 4096};  // powers of two
  std::mt19937 pick(12345);
  std::set<std::int32_t> odd_ones;  // even sizes that are not powers of two
  while (odd_ones.size() < 24) {
    const std::int32_t n = 2 * std::uniform_int_distribution<std::int32_t>(3, 700)(pick);
    if ((n & (n - 1)) != 0) odd_ones.insert(n);
  }
  sizes.insert(sizes.end(), odd_ones.begin(), odd_ones.end());

  std::vector<SizeCase> cases;
  for (std::int32_t n : sizes) {
    SizeCase c{n, test::random_signal(n, static_cast<std::uint32_t>(n)), {}, 0.0};
    const std::vector<long double> want = test::direct_dft_packed(c.signal);
    c.spectrum.assign(want.begin(), want.end());
    c.tolerance = 2.0 * eps * (std::log2(static_cast<double>(n)) + 1.0) * static_cast<double>(test::norm2(c.signal));
    cases.push_back(std::move(c));
  }

  constexpr int threads = 16;
  constexpr int rounds = 150;
  std::latch start(threads);
  std::atomic<int> failures{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::mt19937 gen(static_cast<std::uint32_t>(t) + 1u);
      std::uniform_int_distribution<std::size_t> which(0, cases.size() - 1);
      std::vector<float> freq, time;
      start.arrive_and_wait();  // every thread races for the first entries
      for (int round = 0; round < rounds; ++round) {
        const SizeCase& c = cases[which(gen)];
        freq.assign(c.signal.size(), 0.0f);
        time = c.signal;
        bool ok = realfft(time.data(), freq.data(), c.n, 1);
        for (std::size_t i = 0; ok && i < freq.size(); ++i) {
          ok = std::fabs(static_cast<double>(freq[i]) - static_cast<double>(c.spectrum[i])) <= c.tolerance;
        }
        ok = ok && realfft(freq.data(), freq.data(), c.n, -1);
        for (std::size_t i = 0; ok && i < freq.size(); ++i) {
          ok = std::fabs(static_cast<double>(freq[i]) - static_cast<double>(c.signal[i])) <=
               2.0 * eps * (std::log2(static_cast<double>(c.n)) + 2.0);
        }
        if (!ok) ++failures;
      }
    });
  }
  for (std::thread& th : pool) th.join();
  EXPECT_EQ(failures.load(), 0);

  // However the threads raced, each size got exactly one entry.
  const auto kinds = fft_detail::compiled_backends();
  const bool platform = std::find(kinds.begin(), kinds.end(), BackendKind::platform) != kinds.end();
  const auto pow2 = static_cast<std::int32_t>(sizes.size() - odd_ones.size());
  const auto others = static_cast<std::int32_t>(odd_ones.size());
  if (platform) {
    EXPECT_EQ(fft_detail::cache_entry_count(BackendKind::platform), pow2);
    EXPECT_EQ(fft_detail::cache_entry_count(BackendKind::internal), others);
  } else {
    EXPECT_EQ(fft_detail::cache_entry_count(BackendKind::internal), pow2 + others);
  }
}

// The first use of several sizes at once on each backend: two threads start
// on each size together, so that one builds the entry (FFTW's planner, under
// the cache mutex) while the other waits for it and then makes a second
// workspace (under the entry's mutex only), as other threads plan or
// allocate for other sizes. Sizes no other test here uses; the counts are
// checked as differences.
TEST(RealFftConcurrency, SeveralSizesFirstUsedAtOnceOnEachBackend) {
  const double eps = std::numeric_limits<float>::epsilon();
  for (BackendKind kind : fft_detail::compiled_backends()) {
    SCOPED_TRACE(fft_detail::backend_name(kind));
    const std::vector<std::int32_t> sizes = kind == BackendKind::platform
                                                ? std::vector<std::int32_t>{1 << 13, 1 << 14, 1 << 15, 1 << 16}
                                                : std::vector<std::int32_t>{3000, 5000, 7560, 12288};
    struct Case {
      std::int32_t n;
      std::vector<float> signal;
      std::vector<std::int64_t> bins;
      std::vector<std::complex<double>> want;
      double tolerance;
    };
    std::vector<Case> cases;
    for (std::int32_t n : sizes) {
      Case c{n, test::random_signal(n, static_cast<std::uint32_t>(n) + 9u), {}, {}, 0.0};
      c.bins = {0, 1, 2, 3, 17, n / 8, n / 4, n / 3, n / 2 - 1, n / 2};
      c.want = test::dft_bins(c.signal, c.bins);
      c.tolerance = 2.0 * eps * (std::log2(static_cast<double>(n)) + 1.0) * static_cast<double>(test::norm2(c.signal));
      cases.push_back(std::move(c));
    }
    const std::int32_t entries_before = fft_detail::cache_entry_count(kind);

    const int threads = 2 * static_cast<int>(cases.size());
    constexpr int rounds = 12;
    std::latch start(threads);
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&, t] {
        std::vector<float> freq, time;
        start.arrive_and_wait();
        for (int round = 0; round < rounds; ++round) {
          const Case& c = cases[static_cast<std::size_t>(t + round) % cases.size()];
          const std::int32_t n = c.n;
          time = c.signal;
          freq.assign(c.signal.size(), 0.0f);
          bool ok = fft_detail::realfft_with(kind, time.data(), freq.data(), n, 1);
          for (std::size_t b = 0; ok && b < c.bins.size(); ++b) {
            const std::int64_t k = c.bins[b];
            const auto at = [&](std::int64_t i) { return static_cast<double>(freq[static_cast<std::size_t>(i)]); };
            const double re = k == 0 ? at(0) : k == n / 2 ? at(1) : at(2 * k);
            const double im = k == 0 || k == n / 2 ? 0.0 : at(2 * k + 1);
            ok = std::fabs(re - c.want[b].real()) <= c.tolerance && std::fabs(im - c.want[b].imag()) <= c.tolerance;
          }
          ok = ok && fft_detail::realfft_with(kind, time.data(), freq.data(), n, -1);
          for (std::size_t i = 0; ok && i < time.size(); ++i) {
            ok = std::fabs(static_cast<double>(time[i]) - static_cast<double>(c.signal[i])) <=
                 2.0 * eps * (std::log2(static_cast<double>(n)) + 2.0);
          }
          if (!ok) ++failures;
        }
      });
    }
    for (std::thread& th : pool) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(fft_detail::cache_entry_count(kind), entries_before + static_cast<std::int32_t>(sizes.size()));
  }
}

}  // namespace
}  // namespace ondrel
