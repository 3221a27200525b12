// realfft on every backend built in, against the direct DFT in long double
// (in double for the sizes of millions of samples).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "dsp/fft/detail/backends.hpp"
#include "dsp/fft/detail/rfft_kernels.hpp"
#include "dsp/fft/detail/simd_dispatch.hpp"
#include "dsp/fft/realfft.hpp"
#include "tests/dsp/fft/dft_oracle.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

using fft_detail::BackendKind;

constexpr double float_eps = std::numeric_limits<float>::epsilon();

// Rounding of a float FFT grows with the number of passes (log2 n) and with
// the signal's energy; the factor 2 leaves a margin over what either backend
// reaches on random data (below eps * log2 n * |x|).
double forward_tolerance(std::int32_t n, long double norm) {
  return 2.0 * float_eps * (std::log2(static_cast<double>(n)) + 1.0) * static_cast<double>(norm);
}

// Forward then inverse, per sample of a signal bounded by peak.
double round_trip_tolerance(std::int32_t n, double peak) {
  return 2.0 * float_eps * (std::log2(static_cast<double>(n)) + 1.0) * peak;
}

double max_error(const std::vector<float>& got, const std::vector<long double>& want) {
  double worst = 0.0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) continue;
    worst = std::max(worst, static_cast<double>(std::fabs(static_cast<long double>(got[i]) - want[i])));
  }
  return worst;
}

double max_error(const std::vector<float>& got, const std::vector<float>& want) {
  double worst = 0.0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    worst = std::max(worst, std::fabs(static_cast<double>(got[i]) - static_cast<double>(want[i])));
  }
  return worst;
}

// Forward on the backend (in place), checked against the oracle, then the
// inverse (out of place), checked against the input.
void check_size_on(BackendKind kind, std::int32_t n, std::uint32_t seed, bool all_bins) {
  SCOPED_TRACE("n = " + std::to_string(n));
  const std::vector<float> x = test::random_signal(n, seed);
  std::vector<long double> want;
  if (all_bins) {
    want = test::direct_dft_packed(x);
  } else {
    std::vector<std::int64_t> bins{0, 1, 2, n / 2 - 1, n / 2};
    for (std::int64_t k = 3; k < n / 2 - 1; k = k * 5 / 3 + 7) bins.push_back(k);
    want = test::direct_dft_packed_bins(x, bins);
  }
  std::vector<float> spectrum = x;
  ASSERT_TRUE(fft_detail::realfft_with(kind, spectrum.data(), spectrum.data(), n, 1));
  EXPECT_LE(max_error(spectrum, want), forward_tolerance(n, test::norm2(x)));

  std::vector<float> back(x.size(), 0.0f);
  const std::vector<float> spectrum_before = spectrum;
  ASSERT_TRUE(fft_detail::realfft_with(kind, back.data(), spectrum.data(), n, -1));
  EXPECT_LE(max_error(back, x), round_trip_tolerance(n, 1.0));
  EXPECT_EQ(spectrum, spectrum_before) << "the inverse changed its input";
}

class RealFftBackend : public ::testing::TestWithParam<BackendKind> {
 protected:
  BackendKind kind() const { return GetParam(); }
  void check_size(std::int32_t n, std::uint32_t seed, bool all_bins) {
    check_size_on(kind(), n, seed, all_bins);
  }
};

TEST_P(RealFftBackend, EveryEvenSizeUpTo512MatchesTheDft) {
  for (std::int32_t n = 2; n <= 512; n += 2) {
    if (!fft_detail::backend_serves(kind(), n)) continue;
    check_size(n, static_cast<std::uint32_t>(n), true);
    if (HasFailure()) return;
  }
}

TEST_P(RealFftBackend, PowersOfTwoUpTo65536MatchTheDft) {
  for (std::int32_t n = 1024; n <= 65536; n *= 2) {
    check_size(n, static_cast<std::uint32_t>(n) + 3u, n <= 4096);
    if (HasFailure()) return;
  }
}

TEST_P(RealFftBackend, LargerMixedSizesMatchTheDft) {
  // 2*3*5*7*11 and 2*1009 run the general odd-radix pass with many
  // twiddled frequencies and with a large prime radix; 88200 = 2 s at 44.1 kHz.
  int served = 0;
  for (std::int32_t n : {1000, 2310, 2018, 6000, 88200}) {
    if (!fft_detail::backend_serves(kind(), n)) continue;
    ++served;
    check_size(n, static_cast<std::uint32_t>(n), n <= 6000);
    if (HasFailure()) return;
  }
  if (served == 0) GTEST_SKIP() << "this backend serves powers of two only";
}

struct PackedExample {
  const char* name;
  std::vector<float> time;
  std::vector<float> freq;
};

TEST_P(RealFftBackend, SmallExamplesGiveThePackedLayout) {
  std::vector<float> cosine(8);
  for (int j = 0; j < 8; ++j) cosine[static_cast<std::size_t>(j)] = std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / 8.0f);
  const std::vector<PackedExample> examples{
      {"pair", {3.0f, 5.0f}, {8.0f, -2.0f}},
      {"impulse", {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 0, 1, 0}},
      {"cosine", cosine, {0, 0, 4, 0, 0, 0, 0, 0}},
      {"ones", std::vector<float>(8, 1.0f), {8, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const PackedExample& e : examples) {
    SCOPED_TRACE(e.name);
    const auto n = static_cast<std::int32_t>(e.time.size());
    std::vector<float> freq(e.time.size(), -99.0f);
    std::vector<float> time = e.time;
    ASSERT_TRUE(fft_detail::realfft_with(kind(), time.data(), freq.data(), n, 1));
    EXPECT_EQ(time, e.time) << "forward changed its input";
    for (std::size_t i = 0; i < freq.size(); ++i) {
      EXPECT_NEAR(freq[i], e.freq[i], 8.0 * float_eps) << "index " << i;
    }
  }
}

TEST_P(RealFftBackend, SizeTwelveMatchesTheDftInEveryIndex) {
  if (!fft_detail::backend_serves(kind(), 12)) GTEST_SKIP() << "12 is not a size of this backend";
  const std::vector<float> x{0.5f, -1.0f, 2.0f, 0.25f, 3.0f, -0.75f, 1.5f, 0.0f, -2.0f, 1.0f, 0.125f, -0.5f};
  const std::vector<long double> want = test::direct_dft_packed(x);
  std::vector<float> y = x;
  ASSERT_TRUE(fft_detail::realfft_with(kind(), y.data(), y.data(), 12, 1));
  for (std::size_t i = 0; i < y.size(); ++i) {
    EXPECT_NEAR(y[i], static_cast<double>(want[i]), forward_tolerance(12, test::norm2(x))) << "index " << i;
  }
}

TEST_P(RealFftBackend, BadDirectionTouchesNeitherArray) {
  for (int direction : {0, 2, -2}) {
    SCOPED_TRACE("direction " + std::to_string(direction));
    std::vector<float> time{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<float> freq{9, 10, 11, 12, 13, 14, 15, 16};
    const auto time_before = time, freq_before = freq;
    EXPECT_FALSE(fft_detail::realfft_with(kind(), time.data(), freq.data(), 8, direction));
    EXPECT_FALSE(realfft(time.data(), freq.data(), 8, direction));
    EXPECT_EQ(time, time_before);
    EXPECT_EQ(freq, freq_before);
  }
}

TEST_P(RealFftBackend, RepeatedSizeKeepsOneCacheEntry) {
  // Sizes no other test of this program uses, so the count starts without them.
  const std::int32_t a = kind() == BackendKind::platform ? 1 << 18 : 9998;
  const std::int32_t b = kind() == BackendKind::platform ? 1 << 19 : 9994;
  const std::int32_t before = fft_detail::cache_entry_count(kind());
  std::vector<float> x = test::random_signal(std::max(a, b), 5);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fft_detail::realfft_with(kind(), x.data(), x.data(), a, 1));
  EXPECT_EQ(fft_detail::cache_entry_count(kind()), before + 1);
  ASSERT_TRUE(fft_detail::realfft_with(kind(), x.data(), x.data(), b, -1));
  ASSERT_TRUE(fft_detail::realfft_with(kind(), x.data(), x.data(), a, -1));
  EXPECT_EQ(fft_detail::cache_entry_count(kind()), before + 2);
}

std::string backend_case_name(const ::testing::TestParamInfo<BackendKind>& info) {
  return fft_detail::backend_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Backends, RealFftBackend, ::testing::ValuesIn(fft_detail::compiled_backends()),
                         backend_case_name);

// The internal backend on each vector path this processor can run (the
// widest is the default; the others would otherwise go untested here).
class InternalSimdPath : public ::testing::TestWithParam<fft_detail::SimdPath> {
 protected:
  void SetUp() override {
    previous_ = fft_detail::active_simd_path();
    fft_detail::force_simd_path(GetParam());
  }
  void TearDown() override { fft_detail::force_simd_path(previous_); }

 private:
  fft_detail::SimdPath previous_ = fft_detail::SimdPath::generic;
};

TEST_P(InternalSimdPath, IsTheActivePathWhileForced) {
  EXPECT_EQ(fft_detail::active_simd_path(), GetParam());
}

TEST_P(InternalSimdPath, EveryEvenSizeUpTo512MatchesTheDft) {
  for (std::int32_t n = 2; n <= 512; n += 2) {
    check_size_on(BackendKind::internal, n, static_cast<std::uint32_t>(n) + 101u, true);
    if (HasFailure()) return;
  }
}

TEST_P(InternalSimdPath, LargerSizesMatchTheDft) {
  // Powers of two with an even and an odd number of factors 2 (the radix-2
  // pass at the largest ido, or none), 1 << 17 and 1 << 18 for the long-row
  // loop order, and mixed sizes whose radix-4 and radix-2 passes have odd ido
  // and frequency counts that are no multiple of the vector width.
  for (std::int32_t n : {1024, 2048, 4096, 8192, 16384, 32768, 65536, 1 << 17, 1 << 18, 1000, 2310, 6000,
                         4 * 4 * 45, 2 * 4 * 4 * 4 * 35, 88200}) {
    check_size_on(BackendKind::internal, n, static_cast<std::uint32_t>(n) + 7u, n <= 4096);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, InternalSimdPath, ::testing::ValuesIn(fft_detail::runnable_simd_paths()),
                         [](const ::testing::TestParamInfo<fft_detail::SimdPath>& info) {
                           return std::string(fft_detail::simd_path_name(info.param));
                         });

TEST(SimdPaths, GenericIsAlwaysRunnableAndListedFirst) {
  const auto paths = fft_detail::runnable_simd_paths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), fft_detail::SimdPath::generic);
  // The default is the widest path the processor runs.
  EXPECT_EQ(fft_detail::active_simd_path(), paths.back());
}

// realfft itself: routing, sizes outside the layout, identification texts.

TEST(RealFft, RoutesPowersOfTwoToThePlatformBackendWhenBuilt) {
  const auto kinds = fft_detail::compiled_backends();
  const bool platform = std::find(kinds.begin(), kinds.end(), BackendKind::platform) != kinds.end();
  const BackendKind pow2_kind = platform ? BackendKind::platform : BackendKind::internal;
  // 4094 and 1 << 17 appear in no other test.
  const std::int32_t internal_before = fft_detail::cache_entry_count(BackendKind::internal);
  const std::int32_t pow2_before = fft_detail::cache_entry_count(pow2_kind);
  std::vector<float> x = test::random_signal(1 << 17, 11);
  ASSERT_TRUE(realfft(x.data(), x.data(), 4094, 1));
  EXPECT_EQ(fft_detail::cache_entry_count(BackendKind::internal), internal_before + 1);
  ASSERT_TRUE(realfft(x.data(), x.data(), 1 << 17, 1));
  EXPECT_EQ(fft_detail::cache_entry_count(pow2_kind), pow2_before + 1 + (platform ? 0 : 1));
}

TEST(RealFft, InPlaceAndOutOfPlaceAgreeAndKeepTheInput) {
  for (std::int32_t n : {2, 12, 64, 1000, 4096}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const std::vector<float> x = test::random_signal(n, 21);
    std::vector<float> in_place = x;
    ASSERT_TRUE(realfft(in_place.data(), in_place.data(), n, 1));
    std::vector<float> input = x, out(x.size());
    ASSERT_TRUE(realfft(input.data(), out.data(), n, 1));
    EXPECT_EQ(input, x) << "forward changed its input";
    EXPECT_EQ(out, in_place);

    const std::vector<float> spectrum = out;
    std::vector<float> back(x.size());
    ASSERT_TRUE(realfft(back.data(), out.data(), n, -1));
    EXPECT_EQ(out, spectrum) << "inverse changed its input";
    ASSERT_TRUE(realfft(in_place.data(), in_place.data(), n, -1));
    EXPECT_EQ(back, in_place);
  }
}

TEST(RealFft, SizesWithoutAPackedLayoutAreRefusedUntouched) {
  for (std::int32_t n : {0, 1, -2, -8, 3, 7, 15}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    std::vector<float> time(16, 1.0f), freq(16, 2.0f);
    EXPECT_FALSE(realfft(time.data(), freq.data(), n, 1));
    EXPECT_FALSE(realfft(time.data(), freq.data(), n, -1));
    EXPECT_EQ(time, std::vector<float>(16, 1.0f));
    EXPECT_EQ(freq, std::vector<float>(16, 2.0f));
  }
}

// Sizes with as many factors as the old 13-slot factor table held and more,
// on the internal backend: a random signal against the DFT in double at bins
// spread over the spectrum, and back. Each is the smallest kind of size with
// its mix of radices (14 factors need n >= 2 * 3^13), so each case is one
// transform of 1 to 30 million floats.
struct ManyFactorCase {
  const char* name;
  std::int32_t n;
  std::int32_t factors;  // number of passes
};

void PrintTo(const ManyFactorCase& c, std::ostream* os) { *os << c.name; }

class InternalManyFactorSize : public ::testing::TestWithParam<ManyFactorCase> {};

TEST_P(InternalManyFactorSize, MatchesTheDftAndRoundTrips) {
  const ManyFactorCase& c = GetParam();
  const std::int32_t n = c.n;
  ASSERT_EQ(fft_detail::rfft_factor(n)[1], c.factors) << "the case is not the size it claims to be";
  std::vector<float> x = test::random_signal(n, static_cast<std::uint32_t>(n));
  std::vector<std::int64_t> bins{0, 1, 2, 3, n / 6, n / 4, n / 4 + 1, n / 3, n / 2 - 2, n / 2 - 1, n / 2};
  for (std::int64_t k = 5; k < n / 2 - 2; k = k * 7 / 3 + 11) bins.push_back(k);
  const std::vector<std::complex<double>> want = test::dft_bins(x, bins);

  std::vector<float> spectrum(x.size());
  ASSERT_TRUE(fft_detail::realfft_with(BackendKind::internal, x.data(), spectrum.data(), n, 1));
  const double tol = forward_tolerance(n, test::norm2(x));
  for (std::size_t b = 0; b < bins.size(); ++b) {
    const std::int64_t k = bins[b];
    const auto at = [&](std::int64_t i) { return static_cast<double>(spectrum[static_cast<std::size_t>(i)]); };
    const double re = k == 0 ? at(0) : k == n / 2 ? at(1) : at(2 * k);
    const double im = k == 0 || k == n / 2 ? 0.0 : at(2 * k + 1);
    EXPECT_NEAR(re, want[b].real(), tol) << "Re X_" << k;
    EXPECT_NEAR(im, want[b].imag(), tol) << "Im X_" << k;
  }

  // The inverse is backward(forward(x)) = n x scaled by 1/n.
  std::vector<float> back(x.size());
  ASSERT_TRUE(fft_detail::realfft_with(BackendKind::internal, back.data(), spectrum.data(), n, -1));
  EXPECT_LE(max_error(back, x), round_trip_tolerance(n, 1.0));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, InternalManyFactorSize,
    ::testing::Values(ManyFactorCase{"n2x3pow12", 2 * 531441, 13},         // the old table's limit
                      ManyFactorCase{"n2x3pow13", 2 * 1594323, 14},        // the first size it refused
                      ManyFactorCase{"n4x3pow13", 4 * 1594323, 14},        // radix 4, then thirteen 3s
                      ManyFactorCase{"n8x3pow12", 8 * 531441, 14},         // 2, 4, twelve 3s
                      ManyFactorCase{"n2x3pow12x5", 10 * 531441, 14},      // a 5 last
                      ManyFactorCase{"n2x3pow11x35", 70 * 177147, 14},     // general radix 7 first forward
                      ManyFactorCase{"n512x3pow9", 512 * 19683, 14},       // 2, four 4s, nine 3s
                      ManyFactorCase{"n2x3pow14", 2 * 4782969, 15},
                      ManyFactorCase{"n2x3pow15", 2 * 14348907, 16}),
    [](const ::testing::TestParamInfo<ManyFactorCase>& info) { return std::string(info.param.name); });

TEST(RealFft, BinaryCarriesTheIdentificationOfEveryBackend) {
  const std::string image = test::read_file("/proc/self/exe");
  if (image.empty()) GTEST_SKIP() << "no /proc/self/exe";
  for (BackendKind kind : fft_detail::compiled_backends()) {
    const std::string text = fft_detail::backend_identification(kind);
    EXPECT_EQ(text.rfind("$libfft: ", 0), 0u) << text;
    EXPECT_EQ(text.back(), '$');
    EXPECT_NE(image.find(text), std::string::npos) << text;
  }
  EXPECT_STREQ(fft_detail::backend_identification(BackendKind::internal), "$libfft: internal $");
}

}  // namespace
}  // namespace ondrel
