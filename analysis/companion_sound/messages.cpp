/*
 * Builds the texts that the sound checks put into their failures; nothing here throws a refusal or
 * decides whether one is due. Callers pass the figures they measured, and the limits quoted come
 * from the constants in companion_sound.hpp. Numbers that need a decimal point go through a stream
 * fixed to the classic locale, so the wording stays the same whatever locale the program runs in.
 */
#include "analysis/companion_sound/messages.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

#include "analysis/companion_sound/companion_sound.hpp"
#include "cli/program.hpp"

namespace ondrel::companion_sound::message {

namespace {

std::string sound(const std::string& path) { return "sound " + cli::quoted(path); }

}  // namespace

std::string cannot_open(const std::string& path) {
  const std::string head = "cannot open sound " + cli::quoted(path);
  struct stat info {};
  // The || stops at the first call that fails, so errno belongs to that call: stat for a missing
  // file, access for one without read permission.
  if (::stat(path.c_str(), &info) != 0 || ::access(path.c_str(), R_OK) != 0) return head + ": " + std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return head + ": it is a directory";
  return head;
}

std::string time_of_frame(std::int64_t frame, int rate) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  // Frame 1000 at 44100 Hz is 0.0226757 s, printed as 0.022676.
  s << std::fixed << std::setprecision(6) << double(frame) / double(rate) << " s (frame " << frame << ")";
  return s.str();
}

std::string rate_out_of_range(const std::string& path, int rate) {
  return sound(path) + " has a sample rate of " + std::to_string(rate) + " Hz; the companions read sounds of " +
         std::to_string(min_sample_rate) + " to " + std::to_string(max_sample_rate) + " Hz";
}

std::string too_many_samples(const std::string& path, std::int64_t copies, int rate, std::int64_t frames) {
  return sound(path) + " would hold " + std::to_string(copies * frames) + " samples at once, more than the " +
         std::to_string(max_samples_at_once) + " allowed (sample rate " + std::to_string(rate) + " Hz, " +
         std::to_string(frames) + " frames)";
}

std::string stream_too_long(const std::string& path, std::int64_t copies, int rate, std::int64_t frames) {
  // The stream's length is unknown when copying stops, so both figures are lower bounds: two
  // copies stopped at frame 536870912 give "more than 1073741824".
  return sound(path) + " would hold more than " + std::to_string(copies * frames) +
         " samples at once, more than the " + std::to_string(max_samples_at_once) + " allowed (sample rate " +
         std::to_string(rate) + " Hz, more than " + std::to_string(frames) + " frames)";
}

std::string not_finite(const std::string& path, std::int64_t frame, int rate) {
  return sound(path) + " holds a sample that is not a finite number at " + time_of_frame(frame, rate);
}

std::string too_loud(const std::string& path, double value, std::int64_t frame, int rate) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  // Without std::fixed the precision counts significant digits, so -2.5e12 prints as 2.5e+12.
  // time_of_frame formats in a stream of its own, which keeps its fixed six decimals out of this
  // one.
  s << sound(path) << " holds a sample of magnitude " << std::setprecision(3) << std::abs(value) << " at "
    << time_of_frame(frame, rate) << ", more than the 1e+12 (+240 dBFS) the companions compute with";
  return s.str();
}

std::string analysis_too_large(const std::string& path, std::uint32_t iteration, std::int64_t samples, int rate,
                               std::int64_t window, std::int64_t fft) {
  // The iteration number is printed as passed, and the caller counts from 0.
  return sound(path) + ": iteration " + std::to_string(iteration) + " would hold " + std::to_string(samples) +
         " samples at once, more than the " + std::to_string(max_samples_at_once) + " allowed (sample rate " +
         std::to_string(rate) + " Hz, window " + std::to_string(window) + " samples, FFT " + std::to_string(fft) +
         " samples)";
}

}  // namespace ondrel::companion_sound::message
