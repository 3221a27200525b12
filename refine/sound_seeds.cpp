#include "refine/sound_seeds.hpp"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <utility>

#include "dsp/fft/realfft.hpp"
#include "dsp/windows/windows.hpp"

namespace ondrel::refine {

namespace {

using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

// 4-term Blackman-Harris (the analysis's window code 11): side lobes 92 dB
// down, so that no strong mode's side lobe passes for a mode of its own;
// main lobe +-4 bins.
constexpr std::uint32_t blackman_harris_92 = 11;
// The frame lengths at 44.1 kHz, scaled with the rate (1.45 ms to 1.49 s).
constexpr double shortest_frame_s = 64.0 / 44100.0;
constexpr double longest_frame_s = 65536.0 / 44100.0;
// Frames an eighth of a frame apart: the frame signal is sampled at 8 bins
// (rate / hop) and the main lobe holds modes up to 4 bins either side, so
// each mode's frequency is known without aliasing from the phase of its
// pencil root.
constexpr std::size_t hop_division = 8;
constexpr std::size_t max_frames = 32;  // of each length: 4.9 frame lengths
constexpr std::size_t min_frames = 8;
constexpr int padding = 2;          // FFT size over frame length
constexpr int peak_reach = 2;       // padded bins: a peak is the highest this far either side
constexpr int channel_reach = 2;    // padded bins either side of a peak fed to its pencil
constexpr int neighbourhood = 64;   // padded bins either side whose lower quartile tells the noise
// A peak stands 6 dB over the lower quartile of its surroundings, twice
// the main lobe either side: a click's flat spectrum makes no peak, and
// the main lobes of neighbouring modes do not hide a weaker one between
// them.
constexpr int surroundings = 16;
constexpr double over_surroundings = 4.0;
constexpr double dynamic_range = 1e-8;      // 80 dB below the frame's strongest peak
constexpr double look_elsewhere = 3.0;      // nepers over ln(bins searched): ~1/20 false peak per sound
// A resolution measures a mode best whose bandwidth is 0.35 to 0.7 of its
// bins, where the mode decays over a few frames; at most 0.7 it owns the
// mode, up to 2 it measures it still, when the resolution that owns it
// cannot (a weak mode that sounds in too few of its frames).
constexpr double owned_bins = 0.7;
constexpr double measured_bins = 2.0;
// A pencil's root is its peak's within this many bins: a mode on the
// skirt of a stronger one's main lobe (4 bins) makes no peak of its own.
constexpr double kept_bins = 3.5;
constexpr std::size_t max_order = 6;  // modes one peak's pencil may part
// A peak must sound past the frames that share its first frame's samples:
// a noise peak's later frames are independent of it and stand over 4 times
// the noise in 2 % of peaks.
constexpr std::size_t min_pencil_frames = hop_division + 1;
// A peak that sounds in fewer frames, but at least these, must pass the
// threshold by 4 nepers more (a false peak in about one sound of 1000).
constexpr std::size_t min_strong_frames = 4;
constexpr double strong_margin = 4.0;
constexpr double unexplained = 0.05;  // share of a peak's frames' energy its roots may leave
constexpr double audible = 4.0;       // a frame sounds while its peak's bins pass 4 times their noise
// A mode past the first of a peak needs a singular value squared of 10
// times the noise's expected largest and 10 times the mean of the pencil's
// noise subspace (the singular values past the most modes it may part).
// For white entries of variance v the largest is v (sqrt(rows) +
// sqrt(columns))^2; the frames' noise, in padded bins of one main lobe and
// frames seven eighths overlapping, is correlated, and its largest came to
// at most 3 times that on generated sounds, and to at most 40 times the
// subspace's mean.
constexpr double over_noise = 10.0;
constexpr double over_noise_subspace = 10.0;
// And at least this share of the first's singular value: beneath lie a
// noise-free sound's rounding and side lobes.
constexpr double min_singular_share = 1e-4;

struct Resolution {
  std::size_t length = 0;  // frame, samples
  std::size_t hop = 0;     // samples
  std::size_t frames = 0;
  std::size_t size() const { return std::size_t(padding) * length; }  // FFT
};

std::size_t power_of_two_near(double samples) {
  const double exponent = std::round(std::log2(std::max(samples, 16.0)));
  return std::size_t(1) << std::size_t(exponent);
}

// Every resolution whose frames fit in the decay: at least min_frames of
// them from its start.
std::vector<Resolution> resolutions(double rate, std::size_t available) {
  std::vector<Resolution> out;
  const std::size_t longest = power_of_two_near(longest_frame_s * rate);
  for (std::size_t n = power_of_two_near(shortest_frame_s * rate); n <= longest; n *= 2) {
    const std::size_t hop = n / hop_division;
    if (available < n + (min_frames - 1) * hop) break;
    out.push_back({n, hop, std::min(max_frames, (available - n) / hop + 1)});
  }
  return out;
}

// Spectra of the frames of one resolution, one at a time: a frame's window
// and FFT buffer are all the memory it holds.
class FrameSpectra {
 public:
  FrameSpectra(std::span<const float> decay, const Resolution& r) : decay_(decay), r_(r) {
    window_.resize(r.length);
    generate_window(blackman_harris_92, std::int32_t(r.length), window_.data(), nullptr, nullptr, nullptr, 0.0f,
                    nullptr);
    for (const float w : window_) energy_ += double(w) * double(w);
    buffer_.resize(r.size());
  }

  // Returns false when the FFT cannot be set up.
  bool compute(std::size_t frame) {
    const float* x = decay_.data() + frame * r_.hop;
    for (std::size_t m = 0; m < r_.length; ++m) buffer_[m] = x[m] * window_[m];
    std::fill(buffer_.begin() + std::ptrdiff_t(r_.length), buffer_.end(), 0.0f);
    return realfft(buffer_.data(), buffer_.data(), std::int32_t(buffer_.size()), 1);
  }
  // Bin k, 0 < k < size / 2, of the frame last computed.
  Complex bin(std::size_t k) const { return {double(buffer_[2 * k]), double(buffer_[2 * k + 1])}; }
  double energy() const { return energy_; }  // sum of w^2

 private:
  std::span<const float> decay_;
  Resolution r_;
  std::vector<float> window_;
  std::vector<float> buffer_;
  double energy_ = 0.0;
};

struct Peak {
  std::size_t bin = 0;  // padded
  double power = 0.0;   // |X|^2 in the first frame
  double noise = 0.0;   // E|X|^2 of the noise alone there
};

// The peaks of the first frame that stand above the noise, the strongest
// first, at most cap.
std::vector<Peak> find_peaks(const FrameSpectra& spectra, const Resolution& r, double rate, const NoiseFloor& floor,
                             double threshold, std::size_t cap) {
  const std::size_t half = r.size() / 2;
  std::vector<double> power(half);
  for (std::size_t k = 1; k < half; ++k) power[k] = std::norm(spectra.bin(k));
  double strongest = 0.0;
  for (const double p : power) strongest = std::max(strongest, p);
  const double bin_hz = rate / double(r.size());
  const double frame_bin_hz = rate / double(r.length);
  std::vector<Peak> peaks;
  std::vector<double> around;
  const std::size_t edge = std::size_t(std::max(peak_reach, channel_reach)) + 2;
  for (std::size_t k = edge; k + edge < half; ++k) {
    const double p = power[k];
    if (!(p > dynamic_range * strongest)) continue;
    bool highest = true;
    for (int j = -peak_reach; j <= peak_reach && highest; ++j) {
      if (j != 0 && power[std::size_t(std::ptrdiff_t(k) + j)] >= p) highest = false;
    }
    if (!highest) continue;
    const double f = double(k) * bin_hz;
    const auto rank_within = [&](int reach, std::size_t share) {  // share: of 4
      const std::size_t low = k > std::size_t(reach) ? k - std::size_t(reach) : 1;
      const std::size_t high = std::min(half - 1, k + std::size_t(reach));
      around.assign(power.begin() + std::ptrdiff_t(low), power.begin() + std::ptrdiff_t(high) + 1);
      const std::size_t rank = around.size() * share / 4;
      std::nth_element(around.begin(), around.begin() + std::ptrdiff_t(rank), around.end());
      return around[rank];
    };
    if (!(p > over_surroundings * rank_within(surroundings, 1))) continue;
    // The floor, or twice the frame's own level around the peak where
    // that is lower: the floor lies high where the sound never decays into
    // its noise. The lower quartile of noise bins' powers is ln(4/3) of
    // their mean, and other modes' lobes may fill three quarters of the
    // bins before it rises; but it is known to a quarter only, and the
    // threshold's few nepers of margin would not survive the lower of two
    // such estimates (noise alone then gave several false peaks a sound),
    // so it is taken only where it shows the floor twice too high.
    const double quartile = rank_within(neighbourhood, 1);
    const double floor_noise =
        floor.variance.empty() ? 0.0 : floor.variance_between(f - frame_bin_hz, f + frame_bin_hz) * spectra.energy();
    const double noise = std::min(floor_noise, 2.0 * quartile / std::log(4.0 / 3.0));
    if (!(p > threshold * noise)) continue;
    peaks.push_back({k, p, noise});
  }
  std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.power > b.power; });
  if (peaks.size() > cap) peaks.resize(cap);
  return peaks;
}

// The frame sequences of a peak's channels: sequence[c][j] is bin
// peak - channel_reach + c of frame j.
using Sequences = std::vector<std::vector<Complex>>;

// A mode a peak's pencil gave, before its amplitude is referred to the
// sound's frame 0.
struct Candidate {
  double frequency = 0.0;  // Hz
  double decay = 0.0;      // 1/s, at least 0
  double magnitude = 0.0;  // |the mode's part of the peak bin| in the first frame
  std::size_t bin = 0;     // padded bin of the peak
  std::size_t resolution = 0;  // index: larger is longer frames
};

// The roots z (one hop's step of each mode) of the peak's sequences, by a
// matrix pencil on their stacked Hankel matrices, with the part each root
// has in the peak bin's sequence.
struct Roots {
  std::vector<Complex> z;
  std::vector<Complex> share;  // at frame 0, in the peak bin
  double residual = 0.0;       // sum |peak bin - the roots' parts|^2 over the frames
  double energy = 0.0;         // sum |peak bin|^2 over the frames
};

Roots pencil(const Sequences& sequences, std::size_t frames, double noise) {
  Roots roots;
  const std::size_t columns = frames / 2 + 1;  // pencil parameter L = columns - 1
  const std::size_t rows_each = frames + 1 - columns;
  const std::size_t rows = rows_each * sequences.size();
  Eigen::MatrixXcd y(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(columns));
  for (std::size_t c = 0; c < sequences.size(); ++c) {
    for (std::size_t i = 0; i < rows_each; ++i) {
      const std::vector<Complex>& channel = sequences[c];
      for (std::size_t l = 0; l < columns; ++l) y(Eigen::Index(c * rows_each + i), Eigen::Index(l)) = channel[i + l];
    }
  }
  const Eigen::JacobiSVD<Eigen::MatrixXcd> svd(y, Eigen::ComputeThinV);
  const Eigen::VectorXd& s = svd.singularValues();
  if (!(s(0) > 0.0) || !std::isfinite(s(0))) return roots;
  // At least two singular values are left to the noise.
  const std::size_t most = columns >= 4 ? std::min(max_order, columns - 2) : 1;
  double tail = 0.0;
  for (std::size_t i = most; i < columns; ++i) tail += s(Eigen::Index(i)) * s(Eigen::Index(i));
  tail /= double(columns - most);
  std::size_t order = 1;
  const double root_rows = std::sqrt(double(rows)), root_columns = std::sqrt(double(columns));
  const double noise_level = over_noise * noise * (root_rows + root_columns) * (root_rows + root_columns);
  while (order < most && s(Eigen::Index(order)) * s(Eigen::Index(order)) > over_noise_subspace * tail &&
         s(Eigen::Index(order)) * s(Eigen::Index(order)) > noise_level &&
         s(Eigen::Index(order)) > min_singular_share * s(0)) {
    ++order;
  }
  // The rows of y are combinations of (1, z, .., z^L) for the modes' roots,
  // and of the conjugates of V's columns: shift invariance of those gives z.
  const Eigen::MatrixXcd q = svd.matrixV().leftCols(Eigen::Index(order)).conjugate();
  const Eigen::Index l = Eigen::Index(columns - 1);
  const Eigen::MatrixXcd phi = q.topRows(l).completeOrthogonalDecomposition().solve(q.bottomRows(l));
  const Eigen::ComplexEigenSolver<Eigen::MatrixXcd> eigen(phi, false);
  if (eigen.info() != Eigen::Success) return roots;
  const Eigen::VectorXcd z = eigen.eigenvalues();

  // Each root's part of the peak bin: least squares on its whole sequence.
  const std::vector<Complex>& centre = sequences[sequences.size() / 2];
  Eigen::MatrixXcd vandermonde(static_cast<Eigen::Index>(frames), static_cast<Eigen::Index>(order));
  Eigen::VectorXcd data(static_cast<Eigen::Index>(frames));
  for (std::size_t j = 0; j < frames; ++j) {
    data(Eigen::Index(j)) = centre[j];
    for (std::size_t i = 0; i < order; ++i) {
      vandermonde(Eigen::Index(j), Eigen::Index(i)) = std::pow(z(Eigen::Index(i)), double(j));
    }
  }
  const Eigen::VectorXcd share = vandermonde.colPivHouseholderQr().solve(data);
  roots.residual = (data - vandermonde * share).squaredNorm();
  roots.energy = data.squaredNorm();
  for (std::size_t i = 0; i < order; ++i) {
    roots.z.push_back(z(Eigen::Index(i)));
    roots.share.push_back(share(Eigen::Index(i)));
  }
  return roots;
}

// The modes of one resolution: its peaks, each peak's frame sequences and
// their pencils. Returns false when an FFT cannot be set up.
bool scan_resolution(std::span<const float> decay, double rate, const std::vector<Resolution>& all,
                     std::size_t index, const NoiseFloor& floor, double threshold, std::size_t cap,
                     std::vector<Candidate>& found) {
  const Resolution& r = all[index];
  const double strong = threshold + strong_margin;
  FrameSpectra spectra(decay, r);
  if (!spectra.compute(0)) return false;
  const std::vector<Peak> peaks = find_peaks(spectra, r, rate, floor, threshold, cap);
  if (peaks.empty()) return true;
  const std::size_t channels = 2 * std::size_t(channel_reach) + 1;
  std::vector<Sequences> sequences(peaks.size(), Sequences(channels, std::vector<Complex>(r.frames)));
  for (std::size_t j = 0; j < r.frames; ++j) {
    if (j > 0 && !spectra.compute(j)) return false;
    for (std::size_t p = 0; p < peaks.size(); ++p) {
      const std::size_t first = peaks[p].bin - std::size_t(channel_reach);
      for (std::size_t c = 0; c < channels; ++c) sequences[p][c][j] = spectra.bin(first + c);
    }
  }
  const double hop_s = double(r.hop) / rate;
  const double bin_hz = rate / double(r.size());
  const double frame_bin_hz = rate / double(r.length);
  const double strongest = peaks.front().power;
  const bool shortest = index == 0;
  for (std::size_t p = 0; p < peaks.size(); ++p) {
    // The frames in which the peak still sounds: its channels' power over
    // theirs in noise alone (two modes beating empty one bin, seldom all).
    const auto sounding = [&](std::size_t j) {
      double power = 0.0;
      for (const std::vector<Complex>& c : sequences[p]) power += std::norm(c[j]);
      return power > audible * peaks[p].noise * double(channels);
    };
    std::size_t used = 0;
    while (used < r.frames && sounding(used)) ++used;
    // A peak that decays sooner must stand far enough over the noise alone.
    if (used < min_pencil_frames && !(used >= min_strong_frames && peaks[p].power > strong * peaks[p].noise)) continue;
    const Roots roots = pencil(sequences[p], used, peaks[p].noise);
    // The roots must explain the peak's frames: to within the noise, or to
    // within 5 % of their energy where the noise is far below (a noise-free
    // sound's beating between modes cut short at a null is no mode).
    if (!(roots.residual <= std::max(audible * peaks[p].noise * double(used), unexplained * roots.energy))) continue;
    const double f_peak = double(peaks[p].bin) * bin_hz;
    for (std::size_t i = 0; i < roots.z.size(); ++i) {
      const Complex z = roots.z[i];
      const double magnitude = std::abs(roots.share[i]);
      if (!(std::abs(z) > 0.0) || !std::isfinite(magnitude)) continue;
      // A root's part must itself stand over the noise in the peak bin.
      if (!(magnitude * magnitude > std::max(audible * peaks[p].noise, dynamic_range * strongest))) continue;
      // The phase of z is 2 pi f hop (mod 2 pi): the branch nearest the peak.
      const double cycle_hz = 1.0 / hop_s;
      const double base = std::arg(z) / (2.0 * pi) * cycle_hz;
      const double frequency = base + std::round((f_peak - base) / cycle_hz) * cycle_hz;
      if (!(std::abs(frequency - f_peak) <= kept_bins * frame_bin_hz)) continue;
      if (!(frequency > frame_bin_hz && frequency < rate / 2.0 - frame_bin_hz)) continue;
      const double decay_rate = -std::log(std::abs(z)) / hop_s;
      // A growing root is noise; one growing within a quarter bin is a
      // mode too narrow for the frames to tell from none.
      if (!(decay_rate > -0.25 * pi * frame_bin_hz)) continue;
      const double bandwidth = std::max(decay_rate, 0.0) / pi;
      if (!shortest && !(bandwidth <= measured_bins * frame_bin_hz)) continue;
      found.push_back({frequency, std::max(decay_rate, 0.0), magnitude, peaks[p].bin, index});
    }
  }
  return true;
}

// Whether b, kept already, is the mode that a is: the same frequency and
// bandwidth within what the coarser of their resolutions tells apart
// (within a quarter bin at one resolution, where two roots of one mode
// differ only by noise).
bool same_mode(const Candidate& a, const Candidate& b, const std::vector<Resolution>& all, double rate) {
  const double bin_hz = rate / double(std::min(all[a.resolution].length, all[b.resolution].length));
  const bool same = a.resolution == b.resolution;
  const double df = std::abs(a.frequency - b.frequency);
  const double dbw = std::abs(a.decay - b.decay) / pi;
  if (same) return df <= 0.25 * bin_hz && dbw <= 0.25 * bin_hz;
  return df <= bin_hz && dbw <= 0.5 * bin_hz + 0.5 * std::max(a.decay, b.decay) / pi;
}

// The order in which candidates are kept, the first of a mode's being its
// seed: those whose resolution owns them, the longest frames first (which
// measure a mode most finely), then the others, the fewest bins wide
// first; within one resolution, the strongest first.
bool preferred(const Candidate& a, const Candidate& b, const std::vector<Resolution>& all, double rate) {
  const auto bins = [&](const Candidate& c) { return c.decay / pi / (rate / double(all[c.resolution].length)); };
  const bool owned_a = bins(a) <= owned_bins || a.resolution == 0;
  const bool owned_b = bins(b) <= owned_bins || b.resolution == 0;
  if (owned_a != owned_b) return owned_a;
  if (a.resolution != b.resolution) return owned_a ? a.resolution > b.resolution : a.resolution < b.resolution;
  return a.magnitude > b.magnitude;
}

// The window's response at padded bin k to a mode exp(s t) from the
// frame's first sample: sum_m w_m exp((s / rate - i 2 pi k / M) m).
// The step is re-set from its exact power every 256 samples.
Complex window_gain(const std::vector<float>& window, double rate, std::size_t fft_size, std::size_t k, Complex s) {
  const Complex step = s / rate - Complex(0.0, 2.0 * pi * double(k) / double(fft_size));
  const Complex turn = std::exp(step);
  Complex power = 1.0, sum = 0.0;
  for (std::size_t m = 0; m < window.size(); ++m) {
    if (m % 256 == 0) power = std::exp(step * double(m));
    sum += double(window[m]) * power;
    power *= turn;
  }
  return sum;
}

}  // namespace

std::vector<Seed> seeds_from_sound(std::span<const float> x, double rate, const Onset& onset,
                                   const NoiseFloor& floor, std::size_t max_seeds) {
  if (max_seeds == 0 || !(rate > 0.0) || !std::isfinite(rate) || onset.decay_start >= x.size()) return {};
  const std::span<const float> decay = x.subspan(onset.decay_start);
  const std::vector<Resolution> all = resolutions(rate, decay.size());
  if (all.empty()) return {};
  double searched = 0.0;
  for (const Resolution& r : all) searched += double(r.size() / 2);
  const double threshold = std::log(searched) + look_elsewhere;
  const std::size_t cap = 2 * std::min<std::size_t>(max_seeds, 4096) + 64;

  std::vector<Candidate> found;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!scan_resolution(decay, rate, all, i, floor, threshold, cap, found)) return {};
  }
  // A mode only the shortest frames own must be seen in the next ones too
  // (at most 2 of their bins wide): there a few strong modes of one main
  // lobe leave wide roots of no mode. Asking the same of every resolution
  // removed the rest of such roots (0.07 a sound of 40 modes at 40 dB) but
  // cost 3 % of the modes, which no later search would find again.
  if (all.size() > 1) {
    const double next_bin_hz = rate / double(all[1].length);
    std::vector<Candidate> confirmed;
    for (const Candidate& c : found) {
      const bool only_shortest = c.resolution == 0 && c.decay / pi > owned_bins * next_bin_hz;
      const bool seen = !only_shortest || std::any_of(found.begin(), found.end(), [&](const Candidate& d) {
        return d.resolution == 1 && same_mode(c, d, all, rate);
      });
      if (seen) confirmed.push_back(c);
    }
    found = std::move(confirmed);
  }
  std::stable_sort(found.begin(), found.end(),
                   [&](const Candidate& a, const Candidate& b) { return preferred(a, b, all, rate); });
  std::vector<Candidate> kept;
  for (const Candidate& c : found) {
    const bool known =
        std::any_of(kept.begin(), kept.end(), [&](const Candidate& k) { return same_mode(c, k, all, rate); });
    if (!known) kept.push_back(c);
  }

  struct Measured {
    Seed seed;
    double at_start;  // amplitude at decay_start
  };
  std::vector<Measured> out;
  const double t0 = double(onset.decay_start) / rate;
  std::vector<std::vector<float>> windows(all.size());
  for (const Candidate& c : kept) {
    const Resolution& r = all[c.resolution];
    std::vector<float>& window = windows[c.resolution];
    if (window.empty()) {
      window.resize(r.length);
      generate_window(blackman_harris_92, std::int32_t(r.length), window.data(), nullptr, nullptr, nullptr, 0.0f,
                      nullptr);
    }
    const Complex s(-c.decay, 2.0 * pi * c.frequency);
    const double gain = std::abs(window_gain(window, rate, r.size(), c.bin, s));
    if (!(gain > 0.0)) continue;
    const double at_start = c.magnitude / gain;
    const double amplitude = at_start * std::exp(c.decay * t0);
    if (!std::isfinite(amplitude) || !(at_start > 0.0)) continue;
    out.push_back({{c.frequency, amplitude, c.decay / pi}, at_start});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Measured& a, const Measured& b) { return a.at_start > b.at_start; });
  if (out.size() > max_seeds) out.resize(max_seeds);
  std::vector<Seed> seeds;
  seeds.reserve(out.size());
  for (const Measured& m : out) seeds.push_back(m.seed);
  return seeds;
}

}  // namespace ondrel::refine
