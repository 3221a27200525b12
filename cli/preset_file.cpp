/*
 * Turns a failed path check, or an exception from the reader, into one form of message with status
 * input_unreadable.
 */
#include "cli/preset_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/quoted_text.hpp"

namespace ondrel::cli {

std::string cannot_read_preset(const std::string& path, const std::string& reason) {
  return "cannot read preset " + quoted(path) + ": " + reason;
}

void refuse_unreadable_preset(const std::string& path) {
  struct stat info {};
  // The || stops at the first call that fails, so errno still holds that call's reason.
  if (::stat(path.c_str(), &info) != 0 || ::access(path.c_str(), R_OK) != 0) {
    throw Failure(Status::input_unreadable, cannot_read_preset(path, std::strerror(errno)));
  }
  if (S_ISDIR(info.st_mode)) throw Failure(Status::input_unreadable, cannot_read_preset(path, "it is a directory"));
}

Failure preset_reader_failure(const std::string& path, const std::exception& e) {
  std::string reason = e.what();
  const std::string named = "'" + path + "'";
  // Goes on two characters later, past the "it" just written. The raw name must be replaced before
  // escaped() alters it.
  for (std::size_t at = reason.find(named); at != std::string::npos; at = reason.find(named, at + 2)) {
    reason.replace(at, named.size(), "it");
  }
  return Failure(Status::input_unreadable, cannot_read_preset(path, escaped(reason)));
}

}  // namespace ondrel::cli
