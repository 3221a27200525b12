/*
 * Turns the chosen output modes into one starting iteration per format and builds the file names.
 * output_schedule gets each mode from mode_of and converts it with first_output_iteration. No
 * state is kept, so the run's check for overwritten inputs and its later writing derive identical
 * paths.
 */
#include "driver/output_plan.hpp"

namespace ondrel {

OutputMode mode_of(const OutputSelection& selection, OutputFormat format) {
  switch (format) {
    case OutputFormat::fil: return selection.fil;
    case OutputFormat::fof: return selection.fof;
    case OutputFormat::lisp: return selection.lisp;
    case OutputFormat::max: return selection.max;
  }
  return OutputMode::none;
}

const char* output_suffix(OutputFormat format) {
  switch (format) {
    case OutputFormat::fil: return "FIL.sdif";
    case OutputFormat::fof: return "FOF.sdif";
    case OutputFormat::lisp: return "ll";
    case OutputFormat::max: return "max";
  }
  return "";
}

FileKind file_kind(OutputFormat format) {
  switch (format) {
    case OutputFormat::lisp: return FileKind::lisp;
    case OutputFormat::max: return FileKind::max;
    default: return FileKind::sdif;
  }
}

std::uint32_t first_output_iteration(OutputMode mode, std::uint32_t iteration_count) {
  switch (mode) {
    case OutputMode::each_iteration: return 0;
    // Needs a count of at least 1: 5 gives 4, but 0 would wrap to 4294967295.
    case OutputMode::final_only: return iteration_count - 1;
    case OutputMode::none: break;
  }
  return iteration_count;
}

OutputSchedule output_schedule(const OutputSelection& selection, std::uint32_t iteration_count) {
  OutputSchedule schedule{};
  for (OutputFormat f : output_formats)
    schedule[static_cast<std::size_t>(f)] =
        first_output_iteration(mode_of(selection, f), iteration_count);
  return schedule;
}

std::string output_file_path(const std::string& output_path, std::uint32_t iteration,
                             OutputFormat format) {
  // Path "out", iteration 3 and fil give "out.3.FIL.sdif".
  return output_path + "." + std::to_string(iteration) + "." + output_suffix(format);
}

}  // namespace ondrel
