// Where a sound starts again: a strike repeated, the next note of a take.
// A model of free decays describes one note; fitted across a later onset,
// its modes would take the new strike's energy for their own decay.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace ondrel::refine {

// The frames after first_onset (the first note's onset, find_onset's) where
// the sound starts again, ascending, at least 50 ms apart and 50 ms after
// first_onset (a note's own attack is no onset). A frame is an onset where
// the mean power of the next 4 ms stands more than 6 dB above the highest
// 4 ms mean of the 50 ms before it and above noise_variance (of the sound's
// noise per sample), and its peak reaches 1 % (-40 dB) of the sound's
// peak: a note only decays, a pair of modes beating rises again no higher
// than it stood half a beat before, a swell of noise rises by far less in
// 50 ms, and a click far below the note is no note. A strike again on a
// note that still rings 8 dB down is found where it adds about as much.
// The frame given is a millisecond before the first sample that passes
// every one of the 50 ms before it: within a millisecond of a strike, and
// no later; a few milliseconds into an attack of 10 ms. An attack much
// slower than that over a note still ringing within 16 dB may pass unseen.
std::vector<std::size_t> later_onsets(std::span<const float> x, double rate, std::size_t first_onset,
                                      double noise_variance);

// The note that says so: "the sound has 2 more onsets (at 5.000 s,
// 10.000 s); the model describes the first note, up to 5.000 s", naming at
// most five, then "…". seconds: the onsets from the sound's first frame, at
// least one.
std::string later_onsets_note(const std::vector<double>& seconds);

}  // namespace ondrel::refine
