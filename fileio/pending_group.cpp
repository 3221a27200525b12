#include "fileio/pending_group.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "fileio/interrupts.hpp"

namespace ondrel::fileio {

namespace {

std::string describe(const std::string& path, const std::vector<std::string>& placed) {
  if (placed.empty()) return path;
  std::string text = path + " (already in place: ";
  for (std::size_t i = 0; i < placed.size(); ++i) text += (i == 0 ? "" : ", ") + placed[i];
  return text + ")";
}

// A file that exists and is neither a regular file nor a directory, links
// followed: a FIFO, a terminal, a device.
bool is_special(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  return !ec && fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st);
}

}  // namespace

GroupCommitError::GroupCommitError(std::error_code code, std::string path, std::vector<std::string> placed)
    : std::system_error(code, describe(path, placed)), path_(std::move(path)), placed_(std::move(placed)) {}

PendingFile& PendingGroup::add(const std::string& path) {
  members_.push_back({path, std::make_unique<PendingFile>(path)});
  return *members_.back().file;
}

std::string PendingGroup::add_for_writer(const std::string& path) {
  // Not opened here: a FIFO's reader would see its end at the first close.
  if (is_special(path)) {
    members_.push_back({path, nullptr});
    return path;
  }
  PendingFile& file = add(path);
  // Empty and closed: the writer's own rename replaces it with the bytes.
  file.close();
  // A writer refuses a file it may not write, so the owner's write bit is
  // lent until the commit, and the writer's file inherits the lent mode.
  struct stat st {};
  if (::stat(file.written_path().c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
    const mode_t mode = st.st_mode & 07777;
    if (::chmod(file.written_path().c_str(), mode | S_IWUSR) == 0) members_.back().mode = int(mode);
  }
  return file.written_path();
}

void PendingGroup::commit() {
  // 1. Every file complete, while no target has been touched.
  for (Member& m : members_) {
    if (!m.file) continue;
    try {
      m.file->close();
      if (m.mode >= 0 && ::chmod(m.file->written_path().c_str(), mode_t(m.mode)) != 0) {
        throw std::system_error(errno, std::generic_category(), m.path);
      }
    } catch (const std::system_error& e) {
      const std::string path = m.path;
      members_.clear();  // every temporary file removed
      throw GroupCommitError(e.code(), path, {});
    }
  }
  // 2. The renames, none of them interrupted by a handled signal: one that
  // arrives meanwhile is delivered after the last.
  const detail::SignalsHeld held;
  std::vector<std::string> placed;
  for (Member& m : members_) {
    if (m.file) {
      try {
        m.file->commit();
      } catch (const std::system_error& e) {
        const std::string path = m.path;
        members_.clear();
        throw GroupCommitError(e.code(), path, std::move(placed));
      }
    }
    placed.push_back(m.path);
  }
  members_.clear();
}

}  // namespace ondrel::fileio
