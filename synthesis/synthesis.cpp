#include "synthesis/synthesis.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "synthesis/messages.hpp"
#include "synthesis/timing.hpp"
#include "synthesis/voice_bank.hpp"

namespace ondrel::synthesis {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// ln(1000): 60 dB of amplitude.
constexpr double ln_1000 = 6.907755278982137;

}  // namespace

std::vector<double> starting_phases(PhaseMode mode, std::uint32_t seed, std::size_t count) {
  std::vector<double> phases(count, 0.0);
  if (mode != PhaseMode::zero) {
    std::mt19937 engine(seed);
    for (double& phase : phases) phase = two_pi * (double(engine()) / 4294967296.0);
  }
  return phases;
}

RenderPlan plan_rendering(const std::vector<ModelResonance>& resonances, double sample_rate,
                          const std::vector<double>& phases) {
  RenderPlan plan;
  plan.sample_rate = sample_rate;
  const double nyquist = sample_rate / 2.0;
  double amplitude_sum = 0.0;  // of |a| over the voices so far; may reach inf, then it is refused
  for (std::size_t i = 0; i < resonances.size(); ++i) {
    const ModelResonance& r = resonances[i];
    if (r.frequency >= nyquist) {
      ++plan.skipped;
      continue;
    }
    plan.voices.push_back(Voice{2.0 * r.amplitude, r.frequency, std::numbers::pi * r.bandwidth, phases[i]});
    if (plan.unrenderable) continue;
    using Reason = UnrenderableResonance::Reason;
    amplitude_sum += std::abs(r.amplitude);
    if (std::abs(r.amplitude) > max_amplitude_sum) {
      plan.unrenderable = UnrenderableResonance{Reason::amplitude, i, r.amplitude, amplitude_sum};
    } else if (amplitude_sum > max_amplitude_sum) {
      plan.unrenderable = UnrenderableResonance{Reason::amplitude_sum, i, r.amplitude, amplitude_sum};
    } else if (!(r.bandwidth <= max_bandwidth)) {
      plan.unrenderable = UnrenderableResonance{Reason::bandwidth, i, r.bandwidth, amplitude_sum};
    }
  }
  return plan;
}

std::string unrenderable_message(const UnrenderableResonance& u, const std::string& path) {
  switch (u.reason) {
    case UnrenderableResonance::Reason::amplitude:
      return message::amplitude_too_large(path, u.index, u.value, max_amplitude_sum);
    case UnrenderableResonance::Reason::amplitude_sum:
      return message::amplitude_sum_too_large(path, u.index, u.value, u.sum, max_amplitude_sum);
    case UnrenderableResonance::Reason::bandwidth:
      return message::bandwidth_too_large(path, u.index, u.value, max_bandwidth);
  }
  return message::bad_value(path, u.index, "a value that cannot be rendered");
}

double default_duration(const RenderPlan& plan, double onset_s) {
  double slowest = plan.voices.front().decay;
  for (const Voice& v : plan.voices) slowest = std::min(slowest, v.decay);
  // exp(-decay t) = 1/1000 at t = ln(1000) / decay.
  const double decay_s =
      slowest <= 0.0 || ln_1000 / slowest > max_default_duration ? max_default_duration : ln_1000 / slowest;
  // An onset of 0 adds exactly nothing: the length of a model without one
  // is what it always was.
  if (!(onset_s > 0.0)) return decay_s;
  return std::min(onset_s + decay_s, max_duration);
}

std::int64_t onset_frame_at(double onset_s, double sample_rate, std::int64_t frames) {
  const double frame = onset_s * sample_rate;
  // Compared in double before rounding, so that an onset far beyond any
  // rendering (1e300 s) is never converted to an integer.
  if (!(frame < double(frames))) return frames;
  return std::clamp<std::int64_t>(std::llround(frame), 0, frames);
}

std::int64_t frame_count(double duration, double sample_rate) {
  return std::max<std::int64_t>(1, std::llround(duration * sample_rate));
}

void render_frames(const RenderPlan& plan, std::int64_t first_frame, std::span<double> out) {
  const double rate = plan.sample_rate;
  // One frame's step of each voice, exp(-decay / rate) * e^(i 2 pi f / rate):
  // the same in every block, so it is made once per call, when the voice
  // first lies above the floor.
  struct Step {
    double re = 0.0, im = 0.0;
    bool made = false;
  };
  std::vector<Step> steps(plan.voices.size());
  detail::VoiceBank bank;
  std::size_t done = 0;
  // The frames before the onset are silent; the first chunk after them
  // starts at the onset, an anchor.
  const std::int64_t onset = plan.onset_frame;
  if (first_frame < onset) {
    done = std::size_t(std::min<std::int64_t>(onset - first_frame, std::int64_t(out.size())));
    std::fill_n(out.begin(), done, 0.0);
  }
  while (done < out.size()) {
    const std::int64_t n0 = first_frame + std::int64_t(done);
    // Up to the next block boundary, so that anchors sit on block starts.
    const std::size_t to_boundary = block_frames - std::size_t(n0 % std::int64_t(block_frames));
    const std::span<double> chunk = out.subspan(done, std::min(to_boundary, out.size() - done));
    // Frames since the onset: the voices' own time.
    const std::int64_t m0 = n0 - onset;
    const double t0 = double(m0) / rate;
    detail::clear(bank);
    for (std::size_t i = 0; i < plan.voices.size(); ++i) {
      const Voice& v = plan.voices[i];
      const double envelope = v.peak * std::exp(-v.decay * t0);
      if (std::abs(envelope) < voice_floor) continue;
      // Whole cycles dropped before the sine keep the argument small on
      // long renderings.
      double cycles = v.frequency * double(m0) / rate;
      cycles -= std::floor(cycles);
      const double angle = two_pi * cycles + v.phase;
      Step& step = steps[i];
      if (!step.made) {
        const double gain = std::exp(-v.decay / rate);
        const double step_angle = two_pi * v.frequency / rate;
        step = Step{gain * std::cos(step_angle), gain * std::sin(step_angle), true};
      }
      detail::add_voice(bank, envelope * std::cos(angle), envelope * std::sin(angle), step.re, step.im);
    }
    detail::sum_voices(bank, chunk);
    done += chunk.size();
  }
}

}  // namespace ondrel::synthesis
