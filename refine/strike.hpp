// The strike of a recorded sound is no mode: hammer, mallet or stick on
// the body spread over a few milliseconds and hundreds of hertz. A fit of
// the decay that follows extrapolates some of its components back to the
// onset, where they would sum to more than the recording holds: rendered,
// a click the sound does not have. Those components are told apart here,
// so that the model keeps the modes and the strike goes to a file of its
// own.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "refine/refinement.hpp"

namespace ondrel::refine {

// The window after the onset in which a model may not stand above the
// recording's attack: the first 25 ms, or up to 20 ms past the end of the
// attack; and the first half second, in which it may not stand above the
// recording's peak there.
inline constexpr double strike_window_s = 0.025;
inline constexpr double level_window_s = 0.5;
// The blocks of the attack window compared one by one, s.
inline constexpr double local_block_s = 0.0025;

// Indices into modes (values at the onset; the model is silent before
// it; every one with its phase, 0 for those not fitted) of the strike:
// first every component that alone starts at twice the recording's peak in
// the first half second or more; then, while the model's peak there stands
// more than 0.5 dB above the recording's, the component that adds most to
// that peak in proportion to the share of its energy the window holds,
// among those that spend half of it there (the widest go first: a narrow
// mode spends little of itself there); the same block by block over that
// window, against the recording's peak near each block; then the same over the first half
// second against the recording's peak there, among all. decay: the sound
// from the onset on; attack_end: frames from the onset to the end of the
// attack.
std::vector<std::size_t> strike_components(const std::vector<RefinedResonance>& modes, std::span<const float> decay,
                                           double rate, std::size_t attack_end);

}  // namespace ondrel::refine
