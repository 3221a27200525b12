#include "refine/resources.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace ondrel::refine {
namespace {

constexpr double rate = 44100.0;
constexpr std::int64_t ten_minutes = 600 * 44100;
constexpr std::int64_t mib = 1024 * 1024;

// The sound is held once: past it, a longer sound adds only what its seeds'
// bands hold, and more jobs a few MiB each, never a share of the sound.
TEST(ResourceEstimate, HoldsTheSoundOnceWhateverTheJobs) {
  const ResourceEstimate one = estimate_resources(ten_minutes, rate, 6, 1);
  const ResourceEstimate many = estimate_resources(ten_minutes, rate, 6, 64);
  EXPECT_GE(one.resident_bytes, 4 * ten_minutes);  // the samples, 32-bit
  EXPECT_LE(one.resident_bytes, 1000 * 1000 * 1000);
  // No more jobs work than there are seeds.
  EXPECT_EQ(many.resident_bytes, estimate_resources(ten_minutes, rate, 6, 6).resident_bytes);
  EXPECT_LE(many.resident_bytes - one.resident_bytes, 5 * 4 * mib);
  // The sound (32-bit) and the model played (double), and little more, per
  // frame.
  const ResourceEstimate twice = estimate_resources(2 * ten_minutes, rate, 6, 6);
  EXPECT_GE(twice.resident_bytes - many.resident_bytes, 12 * ten_minutes);
  EXPECT_LE(twice.resident_bytes - many.resident_bytes, 13 * ten_minutes);
  // Writing the residual holds it too, in double.
  EXPECT_GE(estimate_resources(ten_minutes, rate, 6, 6, true).resident_bytes - many.resident_bytes, 8 * ten_minutes);
  // Each thread maps its arena and stack beside what it holds.
  EXPECT_GT(many.address_bytes - many.resident_bytes, one.address_bytes - one.resident_bytes);
}

TEST(ResourceEstimate, SaturatesForHostileCounts) {
  const ResourceEstimate e = estimate_resources(std::numeric_limits<std::int64_t>::max(), rate,
                                                std::numeric_limits<std::size_t>::max(), 1u << 30);
  EXPECT_EQ(e.resident_bytes, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(e.address_bytes, std::numeric_limits<std::int64_t>::max());
  EXPECT_GE(estimate_resources(-5, rate, 0, 0).resident_bytes, 0);
}

// A refinement is refused by what the machine has, then by the address
// space allowed; the message says which and how much.
TEST(RefusedForMemory, NamesTheLimitItPasses) {
  const ResourceEstimate need{3 * 1024 * mib, 4 * 1024 * mib};
  EXPECT_FALSE(refused_for_memory(need, {8 * 1024 * mib, std::nullopt}, "a.wav", 600.0, 6, 8));
  const std::optional<std::string> physical = refused_for_memory(need, {2 * 1024 * mib, std::nullopt}, "a.wav", 600.0, 6, 8);
  ASSERT_TRUE(physical);
  EXPECT_NE(physical->find("about 3.0 GiB of memory at its peak, more than the 2.0 GiB this machine has"), std::string::npos)
      << *physical;
  const std::optional<std::string> address = refused_for_memory(need, {8 * 1024 * mib, 1024 * mib}, "a.wav", 600.0, 6, 8);
  ASSERT_TRUE(address);
  EXPECT_NE(address->find("about 4.0 GiB of address space at its peak, more than the 1.0 GiB its limit allows (ulimit -v)"),
            std::string::npos)
      << *address;
  EXPECT_FALSE(refused_for_memory(need, {0, std::nullopt}, "a.wav", 600.0, 6, 8));  // nothing known: not refused
}

}  // namespace
}  // namespace ondrel::refine
