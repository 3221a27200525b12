// What a real-FFT backend provides to the setup caches.
//
// A backend is a stateless constant object. Its per-size state is split into
// a plan, shared by every caller of one size (FFTW's plans; nothing for the
// internal FFT), and workspaces, one per concurrent caller (arrays, tables).
#pragma once

#include <cstdint>
#include <memory>

namespace ondrel::fft_detail {

struct BackendPlan {
  virtual ~BackendPlan() = default;
};

struct BackendWorkspace {
  virtual ~BackendWorkspace() = default;
};

struct FftSetup {
  std::unique_ptr<BackendPlan> plan;          // may be null
  std::unique_ptr<BackendWorkspace> first;    // null when workspaces come later
};

class FftBackend {
 public:
  // The identification text embedded in the library ("$libfft: ... $").
  virtual const char* identification() const = 0;
  // Whether the backend transforms size n (n is even and at least 2).
  virtual bool serves(std::int32_t n) const = 0;
  // Builds the shared state of size n. Called with the cache mutex held,
  // which is what serialises planners that are not thread-safe.
  virtual FftSetup make_setup(std::int32_t n) const = 0;
  // One more workspace for size n. Called with the entry mutex held; sibling
  // is an existing workspace of the same size or null, and only its
  // read-only tables may be read.
  virtual std::unique_ptr<BackendWorkspace> make_workspace(std::int32_t n, const BackendPlan* plan,
                                                           const BackendWorkspace* sibling) const = 0;
  // The transforms of the packed layout of realfft.hpp, without any lock
  // held: the workspace is the caller's alone. Forward reads time and writes
  // freq, inverse reads freq and writes time (scaled by 1/n); the two may be
  // one array, otherwise the input is left unchanged.
  virtual void forward(const BackendPlan* plan, BackendWorkspace& ws, const float* time, float* freq,
                       std::int32_t n) const = 0;
  virtual void inverse(const BackendPlan* plan, BackendWorkspace& ws, const float* freq, float* time,
                       std::int32_t n) const = 0;

 protected:
  constexpr FftBackend() = default;
  // Backends are constant objects that live for the whole program and are
  // never deleted through this interface.
  ~FftBackend() = default;
};

// The internal mixed-radix backend: every even size.
const FftBackend& internal_backend();
// The platform backend for powers of two, or null when none is built in.
const FftBackend* platform_backend();

}  // namespace ondrel::fft_detail
