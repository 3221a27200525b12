// The chain walk that settles which of two frequency-ordered sequences'
// elements pair with which, shared by the peak matching of the basic model
// and the "closest" resonance matching of the merge.
//
// A side is a small navigator over one sequence: it names its iterator type
// and gives next, prev, at_end and freq (Hz, float). The merge navigates the
// merged model by whole units (a doubled pair counts as one), the peak
// matching navigates plain peak lists; the walk itself does not care.
#pragma once

namespace ondrel::detail {

template <class PSide, class QSide>
struct ChainStop {
  typename PSide::iterator cp;  // first element of P above the chain
  typename QSide::iterator cq;  // first element of Q above the chain
};

// The first element after q whose frequency exceeds f, or Q's end.
template <class QSide>
typename QSide::iterator first_above(const QSide& Q, typename QSide::iterator q, float f) {
  typename QSide::iterator it = Q.next(q);
  while (!Q.at_end(it) && !(Q.freq(it) > f)) it = Q.next(it);
  return it;
}

// Walks q_lo < p < q_hi < p' < ... upward, alternating between Q and P, for
// as long as every step is no wider than the one before it. p is the pivot
// (the higher of the two heads), q_hi the first element of Q above it, and
// gap_prev the distance from p down to its neighbour below in Q. All
// differences are float subtractions.
template <class PSide, class QSide>
ChainStop<PSide, QSide> walk_chain(const PSide& P, typename PSide::iterator p, const QSide& Q,
                                   typename QSide::iterator q_hi, float gap_prev) {
  float last = P.freq(p);
  typename QSide::iterator cq = q_hi;
  typename PSide::iterator cp = P.next(p);
  if (Q.at_end(cq)) return {cp, cq};
  for (;;) {
    const float gap = Q.freq(cq) - last;
    if (gap > gap_prev) break;
    if (P.at_end(cp)) {
      // Nothing left in P: Q elements at least as close as the last step
      // are passed over, so that p goes to the closest of them.
      gap_prev = gap;
      cq = Q.next(cq);
      if (Q.at_end(cq)) break;
      continue;
    }
    if (Q.freq(cq) >= P.freq(cp)) break;
    const float gap2 = P.freq(cp) - Q.freq(cq);
    if (gap2 > gap) {
      // cq is closer to the last P element than to the next one.
      cq = Q.next(cq);
      break;
    }
    gap_prev = gap2;
    last = P.freq(cp);
    cp = P.next(cp);
    cq = Q.next(cq);
    if (Q.at_end(cq)) break;
  }
  return {cp, cq};
}

// Pairs the chain from its top down: the elements before cp and before cq
// first, then the ones before those, until the pair holding p has been made.
// on_pair(p_element, q_element, lowest) is called once per pair, lowest true
// for the last one. The next pair's elements are found before on_pair runs,
// so on_pair may move or erase the elements it is given.
template <class PSide, class QSide, class OnPair>
void pair_chain_down(const PSide& P, typename PSide::iterator p, const QSide& Q,
                     const ChainStop<PSide, QSide>& stop, OnPair&& on_pair) {
  typename PSide::iterator y = P.prev(stop.cp);
  typename QSide::iterator x = Q.prev(stop.cq);
  for (;;) {
    const bool lowest = (y == p);
    const typename PSide::iterator next_y = lowest ? y : P.prev(y);
    const typename QSide::iterator next_x = lowest ? x : Q.prev(x);
    on_pair(y, x, lowest);
    if (lowest) return;
    y = next_y;
    x = next_x;
  }
}

}  // namespace ondrel::detail
