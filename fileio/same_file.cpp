/*
 * Compares two paths by file identity when both exist, otherwise by their text.
 */
#include "fileio/same_file.hpp"

#include <filesystem>
#include <system_error>

namespace ondrel::fileio {

bool same_file(const std::string& output, const std::string& other) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A failed lookup counts as absent, so the text decides.
  if (fs::exists(fs::path(output), ec) && fs::exists(fs::path(other), ec)) {
    return fs::equivalent(fs::path(output), fs::path(other), ec) && !ec;
  }
  return output == other;
}

}  // namespace ondrel::fileio
