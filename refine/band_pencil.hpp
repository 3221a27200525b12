// Starting points for a band's fit from the band's own samples. Past the
// filter's start-up a band signal is exactly a sum of damped exponentials
// in noise (band_signal.hpp), so a matrix pencil on it gives their poles
// with no seed at all: two modes on nearly one frequency that decay apart
// (a piano's double slope), or a cluster, come out as separate poles where a
// search started from one seed per mode settles in another minimum.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "refine/band_signal.hpp"
#include "refine/damped_fit.hpp"

namespace ondrel::refine {

// The order poles of data (the band's samples, band sample m at
// signal.time_of(m)) as components in the sound's frame: frequency Hz,
// decay 1/s (at least 0), amplitude 0. Fewer, or none, where the samples
// are too few for that order (three times the order and more are needed) or
// the pencil fails.
std::vector<DampedComponent> band_pencil(const BandSignal& signal, std::span<const std::complex<double>> data,
                                         std::size_t order);
// The same for every order from 1 to most, from one decomposition (the
// Hankel matrix made for most): element k - 1 holds order k's poles; none
// where the samples are too few for most.
std::vector<std::vector<DampedComponent>> band_pencils(const BandSignal& signal,
                                                       std::span<const std::complex<double>> data, std::size_t most);

}  // namespace ondrel::refine
