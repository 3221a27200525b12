// The inner work of the synthesis: the voices of one block as a structure of
// arrays, stepped by their rotations and summed frame by frame. render_frames
// fills a bank at every block start and sums it; nothing else uses it.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace ondrel::synthesis::detail {

// Two doubles that step together (the compiler's generic vector extension:
// one SSE2 register on x86-64, NEON on ARM, plain code elsewhere). Lane-wise
// arithmetic rounds exactly like the scalar code, one operation at a time, so
// a voice's states do not depend on the lane it is in.
using double2 = double __attribute__((vector_size(16)));

// Voices stepped as one group: 4 pairs, 8 voices. Their states and steps fill
// the 16 vector registers of x86-64; fewer leave the multipliers idle while a
// rotation's product waits on the one before, more spill to memory.
inline constexpr std::size_t group_pairs = 4;
inline constexpr std::size_t group_voices = 2 * group_pairs;

// Voice v sits in lane v % 2 of pair v / 2 of each array. The arrays always
// hold whole groups; the voices past the last one added are zero and add
// exactly 0 to every frame.
struct VoiceBank {
  std::vector<double2> re, im;            // the voices' states at the bank's first frame
  std::vector<double2> step_re, step_im;  // one frame's rotation, decay included
  std::size_t voices = 0;
  std::vector<double2> lanes;  // sum_voices' per-frame sums of each lane
};

// Empties the bank and keeps its memory for the next block.
void clear(VoiceBank& bank);

// Adds the voice whose state is re + i im, stepped by step_re + i step_im per frame.
void add_voice(VoiceBank& bank, double re, double im, double step_re, double step_im);

// Sets out[k] to the sum over the bank's voices of the imaginary part of
// their states after k steps. The sum is taken in an order that depends only
// on the bank's voices and their order, never on out.size(): a shorter call
// gives the first values of a longer one, bit for bit.
void sum_voices(VoiceBank& bank, std::span<double> out);

}  // namespace ondrel::synthesis::detail
