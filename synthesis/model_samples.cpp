/*
 * Plans a model's voices, refuses a plan that cannot stay finite, places the onset and gathers the
 * rendered blocks into one vector.
 */
#include "synthesis/model_samples.hpp"

#include <algorithm>
#include <stdexcept>

#include "synthesis/block_rendering.hpp"
#include "synthesis/phases.hpp"

namespace ondrel::synthesis {

std::vector<double> render_model_samples(const models::ModelFile& model, double sample_rate, std::size_t frames,
                                         PhaseMode mode, std::uint32_t seed, unsigned threads) {
  RenderPlan plan = plan_rendering(model.resonances, sample_rate, rendering_phases(model, mode, seed).phases);
  if (plan.unrenderable) throw std::invalid_argument(unrenderable_message(*plan.unrenderable, "the model"));
  std::vector<double> samples(frames, 0.0);
  // With every resonance at or above Nyquist, the zeros are already the answer.
  if (frames == 0 || plan.voices.empty()) return samples;
  // Set before rendering, since a new plan has its onset at 0: 0.5 s at 44100 Hz gives frame
  // 22050.
  plan.onset_frame = onset_frame_at(model.onset_s, sample_rate, std::int64_t(frames));
  render_blocks(
      plan, std::int64_t(frames), threads,
      [&](std::int64_t first, std::span<const double> block) {
        std::copy(block.begin(), block.end(), samples.begin() + first);
      },
      [](double) {});
  return samples;
}

}  // namespace ondrel::synthesis
