// Progress and verbose reports on standard output. The caller decides by the
// verbosity whether a report is made; a report itself always prints.
//
// Numbers use the stream defaults (general notation, six significant digits)
// under the classic "C" conventions whatever the stream's own locale; counts
// are unsigned decimal integers; a unit follows its number without a blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "preset/settings.hpp"

namespace ondrel {

// The kinds of output file the writing report names (FIL and FOF are SDIF).
enum class FileKind { sdif, lisp, max };

void report_input(std::ostream& out, const std::string& input_path);
void report_iteration(std::ostream& out, std::uint32_t iteration);
void report_analysis_settings(std::ostream& out, const AnalysisSettings& settings);
void report_basic_model(std::ostream& out, std::size_t resonances, std::int32_t peaks_first,
                        std::int32_t peaks_second);
void report_merge_settings(std::ostream& out, const MergeSettings& settings);
void report_merged_model(std::ostream& out, std::size_t resonances);
void report_writing(std::ostream& out, FileKind kind, const std::string& path);

}  // namespace ondrel
