/*
 * Makes sounds from a formula and moves float samples to and from sound files through libsndfile.
 * Multichannel data reaches the file functions interleaved, which is the layout interleaved()
 * builds from separate channels. File failures, short transfers included, surface as exceptions.
 */
#include "tests/support/synth_sound.hpp"

#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace ondrel::test {

std::vector<float> decaying_modes(const std::vector<Mode>& modes, double sample_rate,
                                  std::int64_t frames, double noise_sd, std::uint32_t seed) {
  std::vector<float> out(static_cast<std::size_t>(frames));
  std::mt19937 rng(seed);
  // The distribution requires a positive deviation, so 1.0 stands in when noise is off; nothing is
  // drawn from it then.
  std::normal_distribution<double> noise(0.0, noise_sd > 0.0 ? noise_sd : 1.0);
  for (std::int64_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / sample_rate;
    double x = 0.0;
    // Each sample is evaluated from its own time rather than stepped from the last, so rounding
    // errors don't build up over a long sound.
    for (const Mode& m : modes)
      x += m.amplitude * std::exp(-std::numbers::pi * m.bandwidth * t) *
           std::sin(2.0 * std::numbers::pi * m.frequency * t + m.phase);
    if (noise_sd > 0.0) x += noise(rng);
    out[static_cast<std::size_t>(n)] = static_cast<float>(x);
  }
  return out;
}

void write_sound(const std::string& path, const std::vector<float>& samples, int sample_rate,
                 int channels, int format) {
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = channels;
  info.format = format != 0 ? format : (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) throw std::runtime_error("cannot create " + path + ": " + sf_strerror(nullptr));
  // libsndfile counts frames here, not samples: 6 samples on 2 channels are 3 frames.
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
  const sf_count_t written = sf_writef_float(f, samples.data(), frames);
  sf_close(f);
  // Checked after closing, so the handle is released before the throw.
  if (written != frames) throw std::runtime_error("short write to " + path);
}

Sound read_sound(const std::string& path) {
  // libsndfile wants the format zeroed before opening for reading; it then fills in the fields
  // used below.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) throw std::runtime_error("cannot open " + path + ": " + sf_strerror(nullptr));
  Sound sound;
  sound.sample_rate = info.samplerate;
  sound.channels = info.channels;
  sound.format = info.format;
  sound.samples.resize(std::size_t(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(file, sound.samples.data(), info.frames);
  sf_close(file);
  if (got != info.frames) throw std::runtime_error("short read of " + path);
  return sound;
}

std::vector<float> interleaved(const std::vector<std::vector<float>>& channels) {
  std::vector<float> out;
  // The first channel sets the length, so at least one is needed; at() throws if a later one is
  // shorter.
  const std::size_t frames = channels.front().size();
  out.reserve(frames * channels.size());
  for (std::size_t f = 0; f < frames; ++f) {
    for (const std::vector<float>& c : channels) out.push_back(c.at(f));
  }
  return out;
}

std::vector<float> channel_mean(const std::vector<std::vector<float>>& channels) {
  std::vector<float> out(channels.front().size());
  for (std::size_t f = 0; f < out.size(); ++f) {
    double sum = 0.0;
    for (const std::vector<float>& c : channels) sum += double(c.at(f));
    out[f] = static_cast<float>(sum / double(channels.size()));
  }
  return out;
}

}  // namespace ondrel::test
