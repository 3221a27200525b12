// Text output files shared by the lisp and max writers: how they are opened,
// how numbers are localised and how a line ends.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

namespace ondrel::detail {

// Opens path for writing, truncating an existing file (the C "w" mode), in
// the classic "C" locale whatever the global locale is, so that a decimal
// point stays a point and day and month names stay English. From then on
// every bad or failed write raises std::ios_base::failure. Throws
// std::runtime_error "Error opening '<path>' for writing" when the stream is
// not good after opening.
void open_text_output(std::ofstream& file, const std::string& path);

// Ends a line with a single "\n" and flushes it, so that a later failure
// leaves every finished line in the file.
inline void end_line(std::ostream& out) { out << '\n' << std::flush; }

}  // namespace ondrel::detail
