#include "synthesis/voice_bank.hpp"

namespace ondrel::synthesis::detail {

void clear(VoiceBank& bank) {
  bank.re.clear();
  bank.im.clear();
  bank.step_re.clear();
  bank.step_im.clear();
  bank.voices = 0;
}

void add_voice(VoiceBank& bank, double re, double im, double step_re, double step_im) {
  if (bank.voices % group_voices == 0) {
    const std::size_t pairs = bank.re.size() + group_pairs;
    const double2 zero{0.0, 0.0};
    bank.re.resize(pairs, zero);
    bank.im.resize(pairs, zero);
    bank.step_re.resize(pairs, zero);
    bank.step_im.resize(pairs, zero);
  }
  const std::size_t pair = bank.voices / 2, lane = bank.voices % 2;
  bank.re[pair][lane] = re;
  bank.im[pair][lane] = im;
  bank.step_re[pair][lane] = step_re;
  bank.step_im[pair][lane] = step_im;
  ++bank.voices;
}

// Voice-major by groups: each group's 8 voices stay in registers through the
// whole of out, and every frame adds their sum, still two lanes wide, into
// lanes[k]; the two lanes are added once per frame at the end. The rotation
// of a voice is the same products in the same order as one voice stepped
// alone: next_re = re step_re - im step_im, next_im = re step_im + im step_re.
// That is 16 vector products per group and frame, and the two multipliers
// of a core finish them in about 8 cycles: one cycle per voice and frame.
// Sample-major order (all voices per frame) loads and stores every state at
// every frame instead, and takes nearly twice as long (bench/render's
// reference loop); one voice at a time waits on the latency of its own
// rotation at every frame, and takes almost seven times as long.
//
// Frame k's value is lanes[k][0] + lanes[k][1], where each lane is the sum,
// group after group, of ((im0 + im1) + im2) + im3 of that group's pairs: an
// order fixed by the bank alone.
void sum_voices(VoiceBank& bank, std::span<double> out) {
  const std::size_t frames = out.size();
  bank.lanes.assign(frames, double2{0.0, 0.0});
  double2* const lanes = bank.lanes.data();
  for (std::size_t first = 0; first < bank.re.size(); first += group_pairs) {
    double2 re[group_pairs], im[group_pairs], step_re[group_pairs], step_im[group_pairs];
    // The loops over a group's pairs are unrolled so that its arrays become
    // registers; left as loops, they would live on the stack.
#pragma GCC unroll 4
    for (std::size_t p = 0; p < group_pairs; ++p) {
      re[p] = bank.re[first + p];
      im[p] = bank.im[first + p];
      step_re[p] = bank.step_re[first + p];
      step_im[p] = bank.step_im[first + p];
    }
    for (std::size_t k = 0; k < frames; ++k) {
      double2 sum = im[0];
#pragma GCC unroll 4
      for (std::size_t p = 1; p < group_pairs; ++p) sum += im[p];
      lanes[k] += sum;
#pragma GCC unroll 4
      for (std::size_t p = 0; p < group_pairs; ++p) {
        const double2 next_re = re[p] * step_re[p] - im[p] * step_im[p];
        im[p] = re[p] * step_im[p] + im[p] * step_re[p];
        re[p] = next_re;
      }
    }
  }
  for (std::size_t k = 0; k < frames; ++k) out[k] = lanes[k][0] + lanes[k][1];
}

}  // namespace ondrel::synthesis::detail
