#include "analysis/merge.hpp"

#include <cmath>
#include <iterator>
#include <type_traits>

#include "analysis/chain_walk.hpp"

namespace ondrel {

namespace {

using Iter = ResonanceModel::iterator;

constexpr double ln10 = 2.302585092994046;
constexpr double twenty_pi = 62.83185307179586;

// The merged model seen unit by unit: a single resonance, or a doubled pair
// (doubling 1 followed by its doubling 2 partner) taken as one. The guards
// against a partner missing at either end only keep a model that breaks the
// pair invariant from walking off its list.
struct MergedSide {
  using iterator = Iter;
  ResonanceModel* model;

  bool is_pair(Iter u) const {
    return u->doubling == doubling_first && std::next(u) != model->end();
  }
  Iter second(Iter u) const { return is_pair(u) ? std::next(u) : u; }
  Iter next(Iter u) const { return std::next(second(u)); }
  Iter prev(Iter u) const {
    Iter it = std::prev(u);
    if (it->doubling == doubling_second && it != model->begin()) --it;
    return it;
  }
  bool at_end(Iter u) const { return u == model->end(); }
  // A pair is placed by its second resonance.
  float freq(Iter u) const { return second(u)->frequency; }
};

struct BasicSide {
  using iterator = Iter;
  ResonanceModel* model;
  Iter next(Iter it) const { return std::next(it); }
  Iter prev(Iter it) const { return std::prev(it); }
  bool at_end(Iter it) const { return it == model->end(); }
  float freq(Iter it) const { return it->frequency; }
};

class Merge {
 public:
  Merge(const MergeSettings& settings, ResonanceModel& basic, ResonanceModel& merged, float floor_dB,
        float t2, float wsize)
      : s_(settings), basic_(basic), merged_(merged), floor_dB_(floor_dB), M_{&merged}, B_{&basic} {
    if (s_.check_mode) {
      // Smallest bandwidth per dB above the floor with which a resonance
      // has fallen to the floor by T, the middle of the second window.
      const float T = wsize * 0.5f + t2;
      check_factor_ = static_cast<float>(ln10 / (static_cast<double>(T) * twenty_pi));
    }
  }

  void run() {
    Iter c = merged_.begin();
    if (s_.res_match_type)
      c = walk_closest(c);
    else
      c = walk_first(c);
    if (!basic_.empty()) {
      // The merged model ran out: the rest are new resonances above it.
      for (Resonance& r : basic_) r.doubling = doubling_single;
      merged_.splice(merged_.end(), basic_);
    } else {
      for (; c != merged_.end(); c = M_.next(c)) width_check(c);
    }
  }

 private:
  // Raises the bandwidth of a unit the iteration did not see (for a pair,
  // of its second resonance) to what its level needs to reach the floor.
  void width_check(Iter u) {
    if (!s_.check_mode) return;
    Resonance& r = *M_.second(u);
    const float x = (r.amplitude - floor_dB_) * check_factor_;
    if (x > r.bandwidth) r.bandwidth = x;
  }

  // Moves basic resonance n into the merged model in front of u, as new.
  void insert_new(Iter n, Iter u) {
    n->doubling = doubling_single;
    merged_.splice(u, basic_, n);
  }

  // Folds basic resonance n into merged unit u: a pair takes n as its new
  // second resonance; a markedly narrower n makes u a doubled pair;
  // otherwise u takes n's frequency and bandwidth and keeps its amplitude.
  void fold(Iter n, Iter u) {
    if (M_.is_pair(u)) {
      Resonance& second = *std::next(u);
      second.frequency = n->frequency;
      second.amplitude = n->amplitude;
      second.bandwidth = n->bandwidth;
      basic_.erase(n);
      return;
    }
    const float nb = n->bandwidth;
    const float ub = u->bandwidth;
    const bool doubled =
        s_.max_d_band > 0.0f && nb < s_.max_d_band && nb < ub &&
        (s_.min_d_reldeltaT <= 0.0f || ub - nb > s_.min_d_reldeltaT * ub);
    if (doubled) {
      u->doubling = doubling_first;
      n->doubling = doubling_second;
      merged_.splice(std::next(u), basic_, n);
      return;
    }
    u->frequency = n->frequency;
    u->bandwidth = n->bandwidth;
    basic_.erase(n);
  }

  // "First" rule: each basic resonance folds into the first merged unit
  // within the threshold of its first (or, for a pair, second) resonance.
  Iter walk_first(Iter c) {
    const float thr = s_.res_threshold;
    while (c != merged_.end() && !basic_.empty()) {
      const Iter b = basic_.begin();
      const bool near = std::fabs(c->frequency - b->frequency) < thr ||
                        (M_.is_pair(c) && std::fabs(std::next(c)->frequency - b->frequency) < thr);
      if (near) {
        const Iter next = M_.next(c);
        fold(b, c);
        c = next;
      } else if (b->frequency > c->frequency) {
        width_check(c);
        c = M_.next(c);
      } else {
        insert_new(b, c);
      }
    }
    return c;
  }

  // "Closest" rule: heads within the threshold start a chain walk over
  // units, which pairs each resonance with its closer neighbour.
  Iter walk_closest(Iter c) {
    const float thr = s_.res_threshold;
    while (c != merged_.end() && !basic_.empty()) {
      const Iter b = basic_.begin();
      const float m = M_.freq(c);
      const float l = b->frequency;
      if (m == l) {
        const Iter next = M_.next(c);
        fold(b, c);
        c = next;
      } else if (std::fabs(m - l) >= thr) {
        if (l > c->frequency) {
          width_check(c);
          c = M_.next(c);
        } else {
          insert_new(b, c);
        }
      } else if (m > l) {
        c = chain<true>(c, c, b);
      } else {
        c = chain<false>(c, b, c);
      }
    }
    return c;
  }

  // One chain from pivot p (the higher head) in P over the other model Q;
  // c is the merged head. Returns the merged model's stop position; the
  // basic model then begins at its own.
  template <bool merged_is_p>
  Iter chain(Iter c, Iter p, Iter q) {
    if constexpr (merged_is_p)
      return chain_over(c, M_, p, B_, q);
    else
      return chain_over(c, B_, p, M_, q);
  }

  template <class PSide, class QSide>
  Iter chain_over(Iter c, const PSide& P, Iter p, const QSide& Q, Iter q) {
    constexpr bool merged_is_p = std::is_same_v<PSide, MergedSide>;
    const float pf = P.freq(p);
    const Iter q_hi = detail::first_above(Q, q, pf);
    const float gap_prev = pf - Q.freq(Q.prev(q_hi));
    const detail::ChainStop<PSide, QSide> stop = detail::walk_chain(P, p, Q, q_hi, gap_prev);

    detail::pair_chain_down(P, p, Q, stop, [&](Iter y, Iter x, bool lowest) {
      const Iter u = merged_is_p ? y : x;
      const Iter n = merged_is_p ? x : y;
      if (lowest) {
        // Below the chain: merged units passed over are width-checked, and
        // basic resonances passed over become new ones in front of it.
        for (Iter w = c; w != u; w = M_.next(w)) width_check(w);
        for (Iter w = basic_.begin(); w != n;) {
          const Iter moved = w++;
          insert_new(moved, u);
        }
      }
      fold(n, u);
    });
    return merged_is_p ? stop.cp : stop.cq;
  }

  const MergeSettings& s_;
  ResonanceModel& basic_;
  ResonanceModel& merged_;
  float floor_dB_;
  float check_factor_ = 0.0f;  // Dw, Hz per dB; 0 with the check off
  MergedSide M_;
  BasicSide B_;
};

}  // namespace

void merge_models(const MergeSettings& settings, ResonanceModel& basic, ResonanceModel& merged,
                  float floor_dB, float t2, float wsize) {
  Merge(settings, basic, merged, floor_dB, t2, wsize).run();
}

}  // namespace ondrel
