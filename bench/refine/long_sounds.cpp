// ondrel-refine on two long sounds, as the program runs: its wall time and
// peak resident set (wait4's ru_maxrss of the child) at -j 1, 8 and the
// default, beside the estimate the program refuses by, and the noise
// figure and the onset it reports. The model: the sound's modes a little
// off, as an analysis gives them.
//
// The sounds, 16-bit WAV at 44.1 kHz, in Gaussian noise of one step rms
// (-90.3 dBFS; with the file's rounding, -90.0 dBFS is the sound's noise):
//   slow_decay.wav   six modes of 0.002 to 0.02 Hz bandwidth, struck once
//                    at 0.1 s: a decay that rings through the whole sound;
//   strikes.wav      six modes of 0.3 to 3 Hz bandwidth, struck at 0.1 s
//                    and every 5 s after, each strike adding to what still
//                    rings (the lowest mode, 40 dB down after 5 s).
// Targets: at most 1 GB at any -j, at most 10 s at the default -j for the
// 10-minute sounds (in proportion for others), and the sound's noise figure
// (not 0); exits 1 when a run fails or misses one.
//
//   long_sounds PROGRAM WORK_DIR [SECONDS [JOBS...]]
//
// SECONDS defaults to 600; JOBS to 1 8 0 (0: the program's default). The
// sounds stay in WORK_DIR.
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bench/refine/measured_run.hpp"
#include "refine/resources.hpp"

namespace {

constexpr int rate = 44100;
constexpr double pi = std::numbers::pi;
constexpr double step = 1.0 / 32768.0;  // of a 16-bit file's samples
constexpr double strike_every_s = 5.0;
constexpr double first_strike_s = 0.1;

struct Mode {
  double frequency, amplitude, bandwidth;  // Hz, peak, Hz
};

const std::vector<Mode> slow_modes = {{220.0, 0.20, 0.002}, {331.0, 0.12, 0.004}, {587.0, 0.10, 0.006},
                                      {1013.0, 0.06, 0.01},  {1777.0, 0.04, 0.015}, {2950.0, 0.03, 0.02}};
const std::vector<Mode> strike_modes = {{196.0, 0.20, 0.3}, {392.5, 0.12, 0.5}, {601.0, 0.10, 0.8},
                                        {833.0, 0.06, 1.2}, {1288.0, 0.04, 2.0}, {2010.0, 0.03, 3.0}};

// Adds the modes struck at frame start, each by a rotating phasor set
// again from its exact value every 1024 frames, until it falls below a
// thousandth of a step.
void add_strike(std::vector<double>& x, const std::vector<Mode>& modes, std::size_t start) {
  for (const Mode& m : modes) {
    const double d = pi * m.bandwidth;
    const std::complex<double> turn = std::exp(std::complex<double>(-d, 2.0 * pi * m.frequency) / double(rate));
    const double lasts = std::log(m.amplitude / (1e-3 * step)) / d;
    const std::size_t end = std::min(x.size(), start + std::size_t(lasts * rate));
    std::complex<double> z(0.0, m.amplitude);
    for (std::size_t n = start; n < end; ++n) {
      const std::size_t k = n - start;
      if (k % 1024 == 0) {
        const double t = double(k) / rate;
        z = std::polar(m.amplitude * std::exp(-d * t), 2.0 * pi * m.frequency * t);
      }
      x[n] += z.imag();
      z *= turn;
    }
  }
}

void write_sound(const std::string& path, const std::vector<Mode>& modes, double seconds, bool repeated) {
  const std::size_t frames = std::size_t(seconds * rate);
  std::vector<double> x(frames, 0.0);
  for (double t = first_strike_s; t < seconds; t += strike_every_s) {
    add_strike(x, modes, std::size_t(std::llround(t * rate)));
    if (!repeated) break;
  }
  std::mt19937 engine(5);
  std::normal_distribution<double> normal(0.0, step);
  std::vector<short> pcm(frames);
  for (std::size_t n = 0; n < frames; ++n) {
    const double v = std::round((x[n] + normal(engine)) / step);
    pcm[n] = short(std::max(-32768.0, std::min(32767.0, v)));
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  sf_writef_short(f, pcm.data(), sf_count_t(frames));
  sf_close(f);
}

// The modes a little off, as an analysis would give them, as a max model
// (linear amplitude: half the peak).
void write_seeds(const std::string& path, const std::vector<Mode>& modes) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) std::exit(1);
  for (std::size_t k = 0; k < modes.size(); ++k) {
    const double off = k % 2 == 0 ? 1.0 + 2e-5 : 1.0 - 3e-5;
    std::fprintf(f, "%zu, %.6f %.8g %.6f;\n", k, modes[k].frequency * off, modes[k].amplitude / 2.0,
                 modes[k].bandwidth * (2.0 - off * off));
  }
  std::fclose(f);
}

using ondrel::bench::Measured;
using ondrel::bench::measured_run;

// The number after "key": in the JSON model, or NaN.
double json_number(const std::string& text, const std::string& key) {
  const std::size_t at = text.find("\"" + key + "\":");
  return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + key.size() + 3, nullptr);
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: long_sounds PROGRAM WORK_DIR [SECONDS [JOBS...]]\n");
    return 2;
  }
  const std::string program = argv[1];
  const std::filesystem::path work = argv[2];
  const double seconds = argc > 3 ? std::atof(argv[3]) : 600.0;
  std::vector<unsigned> jobs;
  for (int a = 4; a < argc; ++a) jobs.push_back(unsigned(std::atoi(argv[a])));
  if (jobs.empty()) jobs = {1, 8, 0};
  std::filesystem::create_directories(work);
  const struct {
    const char* name;
    const std::vector<Mode>& modes;
    bool repeated;
  } sounds[] = {{"slow_decay", slow_modes, false}, {"strikes", strike_modes, true}};
  std::printf("%-11s %6s %4s %8s %12s %12s %10s %11s %9s\n", "sound", "s", "-j", "time_s", "estimate_MB",
              "measured_MB", "noise_dB", "resonances", "onset_s");
  bool ok = true;
  for (const auto& s : sounds) {
    const std::string sound = (work / (std::string(s.name) + ".wav")).string();
    const std::string model = (work / (std::string(s.name) + ".max")).string();
    write_sound(sound, s.modes, seconds, s.repeated);
    write_seeds(model, s.modes);
    for (const unsigned j : jobs) {
      const std::string out = (work / (std::string(s.name) + "-refined")).string();
      std::vector<std::string> args{"-q", "-S", sound, "-M", model, "-O", "j"};
      if (j > 0) args.insert(args.end(), {"-j", std::to_string(j)});
      args.push_back(out);
      const Measured m = measured_run(program, args);
      std::ifstream in(out + ".json");
      const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const double noise = json_number(json, "noise_rms");
      const unsigned estimated_jobs = j > 0 ? j : std::max(1u, unsigned(sysconf(_SC_NPROCESSORS_ONLN)));
      const ondrel::refine::ResourceEstimate e =
          ondrel::refine::estimate_resources(std::int64_t(seconds * rate), double(rate), s.modes.size(), estimated_jobs);
      // The targets: 1 GB at any -j; 10 s for ten minutes at the default.
      const bool within = double(m.max_rss_kib) * 1024.0 <= 1e9 && (j > 0 || m.seconds <= 10.0 * seconds / 600.0);
      ok = ok && m.status == 0 && noise > 0.0 && within;
      std::printf("%-11s %6.0f %4s %8.2f %12.1f %12.1f %10.1f %11zu %9.3f%s\n", s.name, seconds,
                  j > 0 ? std::to_string(j).c_str() : "dflt", m.seconds, double(e.resident_bytes) / 1e6,
                  double(m.max_rss_kib) * 1024.0 / 1e6, noise > 0.0 ? 20.0 * std::log10(noise) : -400.0,
                  count_of(json, "\"frequency_hz\""), json_number(json, "onset_s"),
                  m.status != 0 ? "  (failed)" : within ? "" : "  (over the target)");
      std::fflush(stdout);
    }
  }
  return ok ? 0 : 1;
}
