// Pairing the peaks of the first analysis window with those of the second.
//
// Both rules walk the two peak lists once, in increasing frequency, and hand
// every pair (a from the first window, b from the second) to a sink:
//   sink.pass()          a new group of pairs begins;
//   sink.pair(a, b)      one pair, in the order the rule makes them.
// The "first" rule and an exact frequency match make one pair per pass; a
// chain of the "closest" rule makes its pairs from the top of the chain down
// within one pass. ModelSink turns the pairs into resonances in ascending
// order.
#pragma once

#include <optional>

#include "analysis/chain_walk.hpp"
#include "analysis/model.hpp"

namespace ondrel {

// The resonance of a pair whose level fell (a.amplitude > b.amplitude),
// nothing otherwise. t1, t2: window start times (s); wsize: window
// duration (s). The bandwidth is the one for which exp(-pi bw t) falls by
// a1 - a2 dB between t1 and t2; the amplitude is that envelope's level at
// time 0 when a1 is its mean over [t1, t1 + wsize]. frequency is b's.
std::optional<Resonance> resonance_from_pair(const Peak& a, const Peak& b, float t1, float t2,
                                             float wsize);

// Appends the resonances of the pairs to a model so that it stays in
// ascending order: the first resonance of a pass goes to the back, every
// further one of the same pass directly in front of the one made before it.
class ModelSink {
 public:
  ModelSink(ResonanceModel& model, float t1, float t2, float wsize)
      : model_(model), pos_(model.end()), t1_(t1), t2_(t2), wsize_(wsize) {}

  void pass() { pos_ = model_.end(); }
  void pair(const Peak& a, const Peak& b) {
    if (std::optional<Resonance> r = resonance_from_pair(a, b, t1_, t2_, wsize_))
      pos_ = model_.insert(pos_, *r);
  }

 private:
  ResonanceModel& model_;
  ResonanceModel::iterator pos_;
  float t1_, t2_, wsize_;
};

namespace detail {

struct PeakSide {
  using iterator = PeakList::const_iterator;
  const PeakList* list;
  iterator next(iterator it) const { return it + 1; }
  iterator prev(iterator it) const { return it - 1; }
  bool at_end(iterator it) const { return it == list->end(); }
  float freq(iterator it) const { return it->frequency; }
};

// One pass of the "closest" rule with pivot p in P and head q in Q; moves
// both heads to where the pass stopped. p_is_a tells which list P is, so
// that every pair reaches the sink as (first window, second window).
template <bool p_is_a, class Sink>
void closest_pass(const PeakSide& P, PeakSide::iterator& p, const PeakSide& Q,
                  PeakSide::iterator& q, float thr, Sink& sink) {
  const PeakSide::iterator q_hi = first_above(Q, q, p->frequency);
  const float gap_prev = p->frequency - Q.prev(q_hi)->frequency;
  if (gap_prev >= thr) {
    // Nothing near p lies below it: the Q peaks up to p stay unpaired.
    q = q_hi;
    return;
  }
  const ChainStop<PeakSide, PeakSide> stop = walk_chain(P, p, Q, q_hi, gap_prev);
  sink.pass();
  pair_chain_down(P, p, Q, stop, [&](PeakSide::iterator y, PeakSide::iterator x, bool) {
    if constexpr (p_is_a)
      sink.pair(*y, *x);
    else
      sink.pair(*x, *y);
  });
  p = stop.cp;
  q = stop.cq;
}

}  // namespace detail

// "First" rule: a peak pairs with the first peak of the other window less
// than thr Hz away (float difference b - a against +-thr).
template <class Sink>
void match_peaks_first(const PeakList& A, const PeakList& B, float thr, Sink& sink) {
  PeakList::const_iterator a = A.begin();
  PeakList::const_iterator b = B.begin();
  while (a != A.end() && b != B.end()) {
    const float d = b->frequency - a->frequency;
    if (d >= thr) {
      ++a;
    } else if (d <= -thr) {
      ++b;
    } else {
      sink.pass();
      sink.pair(*a, *b);
      ++a;
      ++b;
    }
  }
}

// "Closest" rule: chains of ever closer neighbours are paired from their
// tightest step down, so that each peak goes to its closer neighbour. Only
// a chain's first step is compared with thr.
template <class Sink>
void match_peaks_closest(const PeakList& A, const PeakList& B, float thr, Sink& sink) {
  const detail::PeakSide sa{&A};
  const detail::PeakSide sb{&B};
  PeakList::const_iterator a = A.begin();
  PeakList::const_iterator b = B.begin();
  while (a != A.end() && b != B.end()) {
    if (a->frequency == b->frequency) {
      sink.pass();
      sink.pair(*a, *b);
      ++a;
      ++b;
    } else if (b->frequency > a->frequency) {
      detail::closest_pass<false>(sb, b, sa, a, thr, sink);
    } else {
      detail::closest_pass<true>(sa, a, sb, b, thr, sink);
    }
  }
}

template <class Sink>
void match_peaks(const PeakList& A, const PeakList& B, float thr, bool closest, Sink& sink) {
  if (closest)
    match_peaks_closest(A, B, thr, sink);
  else
    match_peaks_first(A, B, thr, sink);
}

}  // namespace ondrel
