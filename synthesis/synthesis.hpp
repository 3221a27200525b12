// Additive rendering of a resonance model: every resonance is the decaying
// sinusoid 2 a exp(-pi bw t) sin(2 pi f t + phase), where a is the linear
// amplitude of the model files (half the peak amplitude at t = 0) and t
// counts from the model's onset (frame onset_frame of the rendering, 0 for a
// model that records none); the frames before the onset are silent. All sums
// are in double; the caller rounds to the output's precision once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models/model_file.hpp"

namespace ondrel::synthesis {

using models::ModelResonance;

// One resonance ready to render.
struct Voice {
  double peak;       // 2 a: the sinusoid's amplitude at t = 0
  double frequency;  // Hz, below Nyquist
  double decay;      // pi * bw, 1/s
  double phase;      // rad at t = 0
};

// Bounds that keep every number of the synthesis finite. A voice is at most
// |peak| = 2 |a| in magnitude: the envelope never grows, and the rotation's
// rounding over a block adds about 1e-12 of it. A sample is the sum of the
// voices, so it is at most the sum of 2 |a| over them, times 1 + n 2^-53
// for the rounding of n additions. A model file of at most 256 MiB holds
// fewer than 2^27 resonances (3 bytes each at the least), so that sum, and
// the check's own sum of |a|, are each within 2^-26 of exact. The sum of |a|
// over the rendered resonances is kept below DBL_MAX / 2 less 2^-20 of it,
// thirty times that rounding; the peak, and the gain derived from it, are
// then finite too.
inline constexpr double max_amplitude_sum = std::numeric_limits<double>::max() / 2.0 * (1.0 - 0x1p-20);

// The decay rate pi * bw must be finite: an infinite one times t = 0 gives
// NaN in the envelope exp(-decay t). A finite one, however large, only makes
// exp(-decay t) and the per-frame factor exp(-decay / rate) 0 (the rate is
// at least 1000 Hz, so decay / rate stays finite). This is the largest
// bandwidth whose product with pi is finite.
inline constexpr double max_bandwidth = std::numeric_limits<double>::max() / std::numbers::pi;  // Hz

// The first rendered resonance, in model order, that would make the
// synthesis leave the doubles.
struct UnrenderableResonance {
  enum class Reason {
    amplitude,      // |a| alone exceeds max_amplitude_sum
    amplitude_sum,  // |a| brings the sum of |a| over the voices so far beyond it
    bandwidth,      // beyond max_bandwidth
  };
  Reason reason = Reason::amplitude;
  std::size_t index = 0;  // in the model, skipped resonances counted
  double value = 0.0;     // its amplitude or bandwidth (Hz)
  double sum = 0.0;       // amplitude_sum: the sum of |a| up to and with it
};

struct RenderPlan {
  double sample_rate = 44100.0;  // Hz
  // The frame at which every voice starts, t = (frame - onset_frame) / rate:
  // frames before it are exactly 0 (onset_frame_at sets it).
  std::int64_t onset_frame = 0;
  std::vector<Voice> voices;     // the resonances below Nyquist, in model order
  std::size_t skipped = 0;       // resonances at or above Nyquist, left out
  // Set when a voice cannot be rendered as finite numbers; the plan must
  // then not be rendered. Resonances left out above Nyquist never count.
  std::optional<UnrenderableResonance> unrenderable;
};

// model: the phases a fit gave the resonances (fitted_phases, phases.hpp).
enum class PhaseMode { zero, random, model };

// The starting phase of each of count resonances: all 0, or (random and
// model, which has no phases of its own here) drawn uniformly
// from [0, 2 pi) by a mt19937 seeded with seed. The engine's output is fixed
// by the C++ standard and the draw is our own (u / 2^32), so a seed gives the
// same phases on every platform. Phases follow model order, skipped
// resonances included, so a resonance keeps its phase at any sample rate.
std::vector<double> starting_phases(PhaseMode mode, std::uint32_t seed, std::size_t count);

// Keeps the resonances whose frequency lies below sample_rate / 2, and
// marks the plan unrenderable at the first of them that breaks the bounds
// above. phases holds one phase per resonance.
RenderPlan plan_rendering(const std::vector<ModelResonance>& resonances, double sample_rate,
                          const std::vector<double>& phases);

// The one-line message for u, naming path, the resonance and its value.
std::string unrenderable_message(const UnrenderableResonance& u, const std::string& path);

// Longest default rendering, s: the length used when a resonance has no
// decay at all, and the cap on the 60 dB decay time below.
inline constexpr double max_default_duration = 30.0;

// The time in s in which the slowest voice falls by 60 dB, ln(1000) / (pi bw),
// at most max_default_duration, after the onset onset_s (s from the first
// frame, >= 0; so that a model that starts late still sounds its decay),
// the whole at most max_duration (timing.hpp). The plan must hold a voice.
double default_duration(const RenderPlan& plan, double onset_s = 0.0);

// The frame of a rendering at sample_rate and of frames frames at which a
// model's onset onset_s (s, >= 0, finite) falls: onset_s * rate rounded to
// the nearest integer, at most frames (an onset at or beyond the end leaves
// the whole rendering silent).
std::int64_t onset_frame_at(double onset_s, double sample_rate, std::int64_t frames);

// Frames of a rendering of duration seconds: duration * rate rounded to the
// nearest integer, at least 1.
std::int64_t frame_count(double duration, double sample_rate);

// Sets out[k] to the sum of the voices at frame first_frame + k (first_frame
// >= 0): exactly 0 before plan.onset_frame, the voices at t = (first_frame +
// k - onset_frame) / rate from it on. Each voice restarts from exp and sin
// at every multiple of block_frames (counted from frame 0, whatever the
// onset), at the onset and at first_frame, and advances by a complex rotation in
// between (error about 1e-12 of the voice's amplitude at a block's end), so
// calls that start on block multiples give the same values however the
// rendering is cut, and the rotation's error does not pile up over a long
// rendering: after an hour a 23 kHz voice differs from the formula by
// -147 dB (the rounding of its phase, f n / rate, at 1.7e8 frames), a
// 3.5 kHz one by -168 dB. A voice whose envelope at a block start lies
// below voice_floor is left out of that block.
//
// At each block start the voices above the floor are gathered into a
// structure of arrays and stepped eight at a time, held in vector registers
// through the block (synthesis/voice_bank.hpp): about 0.34 ns per voice and
// frame on one core of 3.2 GHz, where one voice at a time took 2.2 ns
// (bench/render). The sum over the voices is taken in an order fixed by the
// block's voices alone, never by the length of the call or the thread that
// makes it; it differs from a sum in voice order only in the last bits
// (about -300 dB).
void render_frames(const RenderPlan& plan, std::int64_t first_frame, std::span<double> out);

inline constexpr std::size_t block_frames = 4096;

// 2^-40: far below the resolution of a float sample at any audible level.
inline constexpr double voice_floor = 9.094947017729282e-13;

}  // namespace ondrel::synthesis
