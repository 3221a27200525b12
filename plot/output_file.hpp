// Writing the finished document so that no partial file is ever left
// under the output name.
#pragma once

#include <string>
#include <string_view>

namespace ondrel::plot {

// Writes bytes to a fresh temporary file beside path (same directory, so
// the rename cannot cross file systems), gives it the permissions a newly
// created file would have (0666 less the umask), and renames it to path,
// replacing what was there. On any failure the temporary file is removed,
// path is left as it was, and std::runtime_error is thrown with the
// system's reason ("No such file or directory", "Permission denied", ...).
void write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace ondrel::plot
