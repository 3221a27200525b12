// Writing the finished document so that no partial file is ever left
// under the output name.
#pragma once

#include <string>
#include <string_view>

namespace ondrel::plot {

// Writes bytes through a fileio::PendingFile: a temporary file beside path,
// renamed over it once complete (a link keeps its link; a special file is
// written in place). On any failure the temporary file is removed, path is
// left as it was, and std::runtime_error is thrown with the system's reason
// ("No such file or directory", "Permission denied", ...).
void write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace ondrel::plot
