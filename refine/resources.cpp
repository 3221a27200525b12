#include "refine/resources.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "refine/messages.hpp"

namespace ondrel::refine {

namespace {

constexpr std::int64_t kib = 1024;
constexpr std::int64_t mib = 1024 * kib;

// The terms of the estimate, fitted to the peaks bench/refine/memory_estimate
// measures (ru_maxrss) of generated sounds of 4 s to 10 min at 44.1 kHz,
// 40 to 2000 seeds and 1 to 8 jobs: within 0.54 to 1.6 of each.
//
// The program itself, its libraries and the first touches of its heap.
constexpr double base_bytes = 12.0 * double(mib);
// Per frame: the sound as 32-bit floats, held once. Nothing else grows
// with it: the noise floor ranks its frames' powers in passes over them
// (bin_ranks.hpp: 16 MiB at most), and the bands are extracted block by
// block.
constexpr double bytes_per_frame = 4.0;
// Per seed fitted: its band's records, fits and notes, and its band's
// samples (the band of the sound, the data, the residual and the signal:
// four complex doubles, 64 bytes, per band sample) over its span. A band
// whose component the fit holds near decay 0 spans the whole sound, at the
// narrowest band's rate of about 40 Hz whatever the sound's: 2.5 KiB per
// second of sound; a share of the seeds do, and 1.5 KiB per second of
// sound fits what they hold.
constexpr double bytes_per_seed = 100.0 * double(kib);
constexpr double bytes_per_seed_second = 1.5 * double(kib);
// Per job at work: the fit's matrices, the thread's heap, and the block of
// the shifted sound its extraction holds (64 Ki samples and the filter's
// length, two doubles each: 1.4 MiB for the narrowest band at 44.1 kHz).
constexpr double bytes_per_job = 2.0 * double(mib);
// Per frame: the model played, in double, beside the sound (the check that
// it plays no louder than the sound, and the residual); with the residual
// written, the residual too (16.4 bytes in all measured on a 10-minute
// sound).
constexpr double bytes_per_played_frame = 8.0;
constexpr double bytes_per_residual_frame = 8.0;

// Mapped but not resident: glibc gives each thread beyond the first a
// malloc arena that reserves 64 MiB of address space, and std::thread a
// stack of 8 MiB; the program's own mappings (code, libraries, the main
// arena's reserve) another 64 MiB.
constexpr std::int64_t mapped_per_thread = 64 * mib + 8 * mib;
constexpr std::int64_t mapped_base = 64 * mib;

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  return b != 0 && a > std::numeric_limits<std::int64_t>::max() / b ? std::numeric_limits<std::int64_t>::max() : a * b;
}

std::string size_text(std::int64_t bytes) {
  char text[64];
  if (bytes >= 1024 * mib) {
    std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / double(1024 * mib));
  } else {
    std::snprintf(text, sizeof text, "%.0f MiB", std::max(1.0, double(bytes) / double(mib)));
  }
  return text;
}

}  // namespace

ResourceEstimate estimate_resources(std::int64_t frames, double rate, std::size_t seeds, unsigned jobs,
                                    bool residual) {
  // A band is fitted by one job at a time: no more jobs work than bands,
  // and no more bands than seeds.
  const double working = double(std::max<std::size_t>(1, std::min<std::size_t>(jobs, std::max<std::size_t>(seeds, 1))));
  const double n = double(std::max<std::int64_t>(frames, 0));
  const double seconds = rate > 0.0 ? n / rate : 0.0;
  const double resident = base_bytes + bytes_per_frame * n +
                          double(seeds) * (bytes_per_seed + bytes_per_seed_second * seconds) +
                          working * bytes_per_job + bytes_per_played_frame * n +
                          (residual ? bytes_per_residual_frame * n : 0.0);
  const double mapped = resident + double(mapped_base) + (working - 1.0) * double(mapped_per_thread);
  // In double: a hostile count saturates instead of wrapping.
  const auto bytes = [](double b) {
    return b >= 9.0e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(std::ceil(b));
  };
  return ResourceEstimate{bytes(resident), bytes(mapped)};
}

MemoryLimits memory_limits() {
  MemoryLimits m;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page > 0) m.physical_bytes = saturating_mul(std::int64_t(pages), std::int64_t(page));
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    m.address_space_bytes = limit.rlim_cur > rlim_t(std::numeric_limits<std::int64_t>::max())
                                ? std::numeric_limits<std::int64_t>::max()
                                : std::int64_t(limit.rlim_cur);
  }
  return m;
}

std::optional<std::string> refused_for_memory(const ResourceEstimate& estimate, const MemoryLimits& limits,
                                              const std::string& sound_path, double seconds, std::size_t seeds,
                                              unsigned jobs) {
  std::string over;
  if (limits.physical_bytes > 0 && estimate.resident_bytes > limits.physical_bytes) {
    over = "about " + size_text(estimate.resident_bytes) + " of memory at its peak, more than the " +
           size_text(limits.physical_bytes) + " this machine has";
  } else if (limits.address_space_bytes && estimate.address_bytes > *limits.address_space_bytes) {
    over = "about " + size_text(estimate.address_bytes) + " of address space at its peak, more than the " +
           size_text(*limits.address_space_bytes) + " its limit allows (ulimit -v)";
  } else {
    return std::nullopt;
  }
  return message::too_much_memory(sound_path, seconds, seeds, jobs, over);
}

}  // namespace ondrel::refine
