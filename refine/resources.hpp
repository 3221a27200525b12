// What a refinement will hold, known before it starts: its peak memory
// from the sound's length, the seeds and the jobs, and the machine's
// limits it must stay within, so that a refinement that cannot finish here
// is refused with a message, at once, instead of growing until the kernel
// or the allocator ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ondrel::refine {

struct ResourceEstimate {
  std::int64_t resident_bytes = 0;  // the peak resident set
  // The address space the run maps at its peak: the resident set, each
  // thread's stack and malloc arena reservations (untouched but mapped),
  // and the program's own mappings.
  std::int64_t address_bytes = 0;
};

// A refinement of frames frames (mono, 32-bit) at rate Hz with seeds seeds
// fitted at jobs jobs at once (>= 1), the model played beside the sound;
// residual: the sound less the model is written too (--residual). Measured against the true peak in
// bench/refine/memory_estimate.cpp.
ResourceEstimate estimate_resources(std::int64_t frames, double rate, std::size_t seeds, unsigned jobs,
                                    bool residual = false);

// The machine's bounds: its physical memory (sysconf), and the address
// space limit (RLIMIT_AS) when one is set.
struct MemoryLimits {
  std::int64_t physical_bytes = 0;  // 0: unknown
  std::optional<std::int64_t> address_space_bytes;
};
MemoryLimits memory_limits();

// Why the estimate cannot be served within the limits, or none: the
// message names the sound, the estimate, the limit, and what to change.
std::optional<std::string> refused_for_memory(const ResourceEstimate& estimate, const MemoryLimits& limits,
                                              const std::string& sound_path, double seconds, std::size_t seeds,
                                              unsigned jobs);

}  // namespace ondrel::refine
