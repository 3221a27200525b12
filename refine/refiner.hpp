// The phases of one refinement, in the order refine_model runs them, each
// saying what it changes. Internal to the library: refinement.hpp is the
// interface.
//
//   the sound      noise floor, onset, the span fitted
//   seeds          the sound's own, the given model's where none lies near
//   plan           candidates judged by reach, wide modes after the attack,
//                  bands and their neighbours
//   first sweep    every band, strongest first, on the sound less the
//                  stronger bands' modes
//   later sweeps   the bands that moved and their neighbours, on the sound
//                  less every other band
//   merge          bands that misfit and hold overlapping modes, made one
//   restart        the bands that misfit, from their samples' own poles,
//                  then their neighbours
//   judge          what a band cannot hold or the sound does not support
//   wide modes     a second look after the attack, in what the fit leaves
//   refit          the bands that meet a changed one
//   search         each band's residual for the modes still missing
//   report         twins made one, unplaced seeds the sound holds, the
//                  strike apart, the fit's figures
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "refine/band_fit.hpp"
#include "refine/progress.hpp"
#include "refine/refinement.hpp"

namespace ondrel::refine::detail {

class Refiner {
 public:
  Refiner(std::span<const float> whole, double rate, const std::vector<Seed>& given, const RefineOptions& options);

  void measure_the_sound();
  void gather_seeds();
  void plan();
  void first_sweep();
  void later_sweeps();
  void merge_overlapping();
  void restart_misfits();
  void judge();
  void find_wide_modes_left();
  void refit_changed();
  void search_residuals();
  Refinement report();

 private:
  using Snapshot = std::vector<std::vector<DampedComponent>>;

  // The integral over the span of a seed's squared envelope exp(-2 d t), s.
  double envelope_energy(const Seed& s) const;
  // The amplitude ratio a mode of the seed's amplitude and decay would
  // reach over the whole span in the noise at its frequency.
  double reach_of(const Seed& s) const;
  // A seed as a band's estimate; a band is as strong as its strongest
  // seed's energy.
  void take(Band& band, const Seed& s, std::optional<std::size_t> source, double reach) const;
  void find_neighbours();
  // Refits the bands that meet one marked in moved_.
  void refit_neighbours_of_moved();
  Snapshot snapshot() const;
  void see(std::size_t i, const Snapshot& before, const std::vector<char>& waited);
  // Runs work on every band, a band after its neighbours of lower rank.
  template <typename Work>
  void in_order(const std::vector<std::size_t>& rank, Work&& work);

  // Report's parts.
  std::vector<Estimate> merged_estimates(double& first, double& last);
  void restore_unplaced(std::vector<Estimate>& estimates);
  void mark_splits();
  void set_strike_apart();

  std::span<const float> whole_;
  double rate_;
  const std::vector<Seed>& given_;
  RefineOptions options_;
  PhaseProgress progress_;
  unsigned jobs_ = 1;
  Context ctx_;
  Refinement result_;
  std::span<const float> x_;  // from the onset on

  std::vector<Seed> model_seeds_;             // the given model's, at the onset
  std::vector<Seed> seeds_;                   // the sound's own, then the model's kept
  std::vector<std::optional<std::size_t>> origin_;  // the given model's index of each seed
  std::vector<std::size_t> covered_;          // the given model's seeds the sound's stand for

  std::vector<Seed> fitted_;                  // the candidates given bands
  std::vector<std::optional<std::size_t>> fitted_source_;
  std::vector<double> fitted_reach_;
  double span_ = 0.0;  // s, of the sound from the onset

  std::vector<Band> bands_;
  std::vector<std::vector<std::size_t>> neighbours_;
  std::vector<std::size_t> by_colour_;
  std::vector<char> moved_;
};

}  // namespace ondrel::refine::detail
