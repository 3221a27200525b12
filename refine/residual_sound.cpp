/*
 * Takes a model away from a sound in memory, and streams doubles to an open file as float blocks,
 * so that writing needs no second full-length buffer.
 */
#include "refine/residual_sound.hpp"

#include <sndfile.h>

#include <algorithm>
#include <stdexcept>

namespace ondrel::refine {

std::vector<double> residual_of(std::span<const float> sound, std::span<const double> model) {
  std::vector<double> r(sound.size());
  // Past the model's end the sound passes unchanged; model frames beyond the sound are ignored.
  for (std::size_t k = 0; k < sound.size(); ++k) r[k] = double(sound[k]) - (k < model.size() ? model[k] : 0.0);
  return r;
}

void write_float_wav(std::FILE* file, int rate, std::span<const double> samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  // libsndfile writes to the descriptor beneath stdio's buffer, so pending bytes must go out
  // first; SF_FALSE keeps sf_close from closing the descriptor.
  if (std::fflush(file) != 0) throw std::runtime_error("a write failed");
  SNDFILE* out = sf_open_fd(::fileno(file), SFM_WRITE, &info, SF_FALSE);
  if (out == nullptr) throw std::runtime_error(sf_strerror(nullptr));
  constexpr std::size_t chunk = 1 << 15;
  std::vector<float> block(chunk);
  for (std::size_t at = 0; at < samples.size(); at += chunk) {
    // The last block may be short: 70000 samples go as 32768, 32768 and 4464.
    const std::size_t n = std::min(chunk, samples.size() - at);
    for (std::size_t k = 0; k < n; ++k) block[k] = static_cast<float>(samples[at + k]);
    if (sf_writef_float(out, block.data(), sf_count_t(n)) != sf_count_t(n)) {
      // Copied before sf_close, which frees the handle the reason is read from.
      const std::string reason = sf_strerror(out);
      sf_close(out);
      throw std::runtime_error(reason);
    }
  }
  if (sf_close(out) != 0) throw std::runtime_error("error closing the file");
}

}  // namespace ondrel::refine
