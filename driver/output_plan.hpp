// Which files a run writes after which iteration, and their names.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "driver/options.hpp"
#include "driver/reports.hpp"

namespace ondrel {

// The four formats, in the order in which their files are written after an
// iteration.
enum class OutputFormat { fil, fof, lisp, max };
inline constexpr std::array<OutputFormat, 4> output_formats = {
    OutputFormat::fil, OutputFormat::fof, OutputFormat::lisp, OutputFormat::max};

OutputMode mode_of(const OutputSelection& selection, OutputFormat format);

// "FIL.sdif", "FOF.sdif", "ll" or "max".
const char* output_suffix(OutputFormat format);

FileKind file_kind(OutputFormat format);

// The first iteration after which a format is written: iteration_count for
// none (never), 0 for each_iteration, iteration_count - 1 for final_only.
// Iteration i writes the format exactly when i >= this value.
std::uint32_t first_output_iteration(OutputMode mode, std::uint32_t iteration_count);

// First output iteration of each format, indexed by OutputFormat.
using OutputSchedule = std::array<std::uint32_t, 4>;
OutputSchedule output_schedule(const OutputSelection& selection, std::uint32_t iteration_count);

inline std::uint32_t first_of(const OutputSchedule& schedule, OutputFormat format) {
  return schedule[static_cast<std::size_t>(format)];
}

// output_path + "." + iteration (decimal, unpadded) + "." + suffix.
std::string output_file_path(const std::string& output_path, std::uint32_t iteration,
                             OutputFormat format);

}  // namespace ondrel
