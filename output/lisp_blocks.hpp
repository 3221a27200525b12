// The blocks of a lisp model file, each written to an open text stream so
// that they can be checked in memory. The stream's formatting is stateful:
// write_lisp_header leaves it in fixed notation with 6 decimals, which then
// governs every float of the parameter blocks and command lines;
// write_lisp_resonances changes it for the resonance lines. Every line is
// ended with "\n" and flushed.
//
// The range checks (window code, peak mode, doubling state) are made when
// the value is about to be written, so a std::logic_error leaves the text
// before it in the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>

#include "analysis/model.hpp"
#include "output/lisp_writer.hpp"
#include "preset/settings.hpp"

namespace ondrel::detail {

// Doubling mode of one merge, from x = 100 * min_d_reldeltaT (a float
// product): 0 when max_d_band <= 0, else 1 when x <= 0, else 2.
int lisp_doubling_mode(const MergeSettings& merge);

// Header: resonance count, model type (level 0 is a basic model), sound
// path, the date of now in UTC, sample rate and level. Switches the stream
// to fixed notation with 6 decimals. Throws std::runtime_error when now
// cannot be broken down into a calendar date.
void write_lisp_header(std::ostream& out, const std::string& sound_path, std::size_t level,
                       std::size_t resonance_count, float sample_rate, std::time_t now);

// Six lines of one iteration's settings and sizes, then an empty line.
// Throws std::logic_error "Unexpected window type" or "Unexpected peak mode".
void write_lisp_parameters(std::ostream& out, std::size_t level, const AnalysisSettings& settings,
                           const MergeSettings& merge, const IterationSizes& sizes);

// One iteration's settings as option flags, without a line end. Throws
// std::logic_error "Unexpected peak mode" or "Unexpected window type".
void write_lisp_command_line(std::ostream& out, const std::string& sound_path,
                             const AnalysisSettings& settings, float sample_rate);

// The flags of merge number merge_index (0 for the first merge), appended
// to that iteration's command line, without a line end.
void write_lisp_merge_flags(std::ostream& out, const std::string& sound_path,
                            std::size_t merge_index, const MergeSettings& merge);

// "model_size N", one line per resonance numbered from 1, then an empty
// line. Throws std::logic_error "Unexpected Doubled value".
void write_lisp_resonances(std::ostream& out, const ResonanceModel& model);

}  // namespace ondrel::detail
