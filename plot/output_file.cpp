/*
 * Writes the bytes to a pending file and commits it only after all of them were accepted.
 */
#include "plot/output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "fileio/pending_file.hpp"

namespace ondrel::plot {

void write_file_atomically(const std::string& path, std::string_view bytes) {
  try {
    fileio::PendingFile file(path);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
      // Caught below, so a short write is reported like a failed commit.
      throw std::system_error(errno, std::generic_category());
    }
    file.commit();
  } catch (const std::system_error& e) {
    throw std::runtime_error(e.code().message());
  }
}

}  // namespace ondrel::plot
