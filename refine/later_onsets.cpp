#include "refine/later_onsets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace ondrel::refine {

namespace {

constexpr double hop_s = 0.001;           // the power's steps
constexpr std::size_t rise_hops = 4;      // the rise: the mean power of 4 ms
constexpr std::size_t before_hops = 50;   // the level it rises over: the 50 ms before
constexpr double rise = 4.0;              // power ratio: 6 dB
constexpr double loud_share = 0.01;       // of the sound's peak magnitude: -40 dB
constexpr double apart_s = 0.05;          // between two onsets, and after the first
constexpr std::size_t named = 5;          // onsets a note names

}  // namespace

std::vector<std::size_t> later_onsets(std::span<const float> x, double rate, std::size_t first_onset,
                                      double noise_variance) {
  std::vector<std::size_t> found;
  const std::size_t hop = std::max<std::size_t>(1, std::size_t(std::lround(hop_s * rate)));
  const std::size_t apart = std::size_t(std::ceil(apart_s * rate));
  double peak = 0.0;
  for (const float v : x) peak = std::max(peak, double(std::abs(v)));
  if (!(peak > 0.0) || first_onset >= x.size()) return found;
  const double noise = std::max(noise_variance, 0.0);

  // The last hops' mean power and peak magnitude, hop h at ring[h % size]:
  // nothing is held for the whole sound.
  constexpr std::size_t size = before_hops + rise_hops;
  std::array<double, size> power{}, peaks{};
  std::size_t next_allowed = first_onset + apart;
  const std::size_t hops = (x.size() - first_onset) / hop;
  for (std::size_t h = 0; h < hops; ++h) {
    const std::size_t from = first_onset + h * hop;
    double sum = 0.0, p = 0.0;
    for (std::size_t k = from; k < from + hop; ++k) {
      const double v = double(x[k]);
      sum += v * v;
      p = std::max(p, std::abs(v));
    }
    power[h % size] = sum / double(hop);
    peaks[h % size] = p;
    if (h + 1 < size) continue;
    // The rise: hops i to h, over the 50 before i.
    const std::size_t i = h + 1 - rise_hops;
    const std::size_t rise_from = first_onset + i * hop;
    if (rise_from < next_allowed) continue;
    const auto mean_from = [&](std::size_t j) {
      double m = 0.0;
      for (std::size_t k = j; k < j + rise_hops; ++k) m += power[k % size];
      return m / double(rise_hops);
    };
    const double after = mean_from(i);
    double after_peak = 0.0;
    for (std::size_t k = i; k <= h; ++k) after_peak = std::max(after_peak, peaks[k % size]);
    if (!(after > rise * noise) || after_peak < loud_share * peak) continue;
    // The highest the sound stood before, over 4 ms at a time: a decay
    // only falls from it, and two modes beating rise again no higher than
    // they stood half a beat before; the mean over 4 ms is steady to 20 %
    // down to 200 Hz.
    double before = noise, before_peak = 0.0;
    for (std::size_t j = i - before_hops; j + rise_hops <= i; ++j) before = std::max(before, mean_from(j));
    for (std::size_t k = i - before_hops; k < i; ++k) before_peak = std::max(before_peak, peaks[k % size]);
    if (!(after > rise * before)) continue;
    // A millisecond before the first sample, from a hop before the rise,
    // that stands above every one of the 50 ms before it (a strike on a
    // note still ringing 8 dB down takes that long to pass it); where none
    // does within the rise, that hop's first: early, never into the new
    // note.
    const std::size_t search_from = rise_from - hop;
    const std::size_t end = first_onset + (h + 1) * hop;
    std::size_t passed = search_from;
    while (passed < end && double(std::abs(x[passed])) <= before_peak) ++passed;
    const std::size_t onset = passed == end ? search_from : std::max(search_from, passed - std::min(passed, hop));
    found.push_back(onset);
    next_allowed = onset + apart;
  }
  return found;
}

std::string later_onsets_note(const std::vector<double>& seconds) {
  const auto time = [](double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", s);
    return std::string(text);
  };
  const std::size_t n = seconds.size();
  std::string list;
  for (std::size_t k = 0; k < std::min(n, named); ++k) list += (k > 0 ? ", " : "") + time(seconds[k]);
  if (n > named) list += ", …";
  return "the sound has " + std::to_string(n) + (n == 1 ? " more onset" : " more onsets") + " (at " + list +
         "); the model describes the first note, up to " + (n > 0 ? time(seconds[0]) : std::string("its end"));
}

}  // namespace ondrel::refine
