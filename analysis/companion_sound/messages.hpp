// The companions' messages about a sound they cannot serve, in one place:
// the sound named by its path, the sample by its time and frame.
#pragma once

#include <cstdint>
#include <string>

namespace ondrel::companion_sound::message {

// "0.022676 s (frame 1000)": the time in seconds to the microsecond, which
// tells frames apart up to 1 MHz, and the 0-based frame.
std::string time_of_frame(std::int64_t frame, int rate);

// A sound the reader could not open, with what the system says of it when
// it says anything (": No such file or directory", ": it is a directory");
// a file that is there and readable is at fault by its content.
std::string cannot_open(const std::string& path);
std::string rate_out_of_range(const std::string& path, int rate);
// copies x frames samples held at once, more than max_samples_at_once.
std::string too_many_samples(const std::string& path, std::int64_t copies, int rate, std::int64_t frames);
// A stream that has delivered more than the bound allows by frame frames.
std::string stream_too_long(const std::string& path, std::int64_t copies, int rate, std::int64_t frames);
std::string not_finite(const std::string& path, std::int64_t frame, int rate);
std::string too_loud(const std::string& path, double value, std::int64_t frame, int rate);
// An iteration of a preset's analysis that would hold samples samples at
// once, as ondrel says it, after the sound's name.
std::string analysis_too_large(const std::string& path, std::uint32_t iteration, std::int64_t samples, int rate,
                               std::int64_t window, std::int64_t fft);

}  // namespace ondrel::companion_sound::message
