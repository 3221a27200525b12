#include "fileio/pending_file.hpp"

#include "fileio/interrupts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace ondrel::fileio {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// The file a path names once its symbolic links are followed, as open(2)
// would follow them; a link to nothing yet names the file open would create.
fs::path resolve_links(const fs::path& path) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on a chain
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p;
    const fs::path link = fs::read_symlink(p, ec);
    if (ec) fail(ec.value(), p.string());
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  fail(ELOOP, path.string());
}

// A name no other writer is using: the target's name, hidden, with a random
// suffix. O_EXCL makes sure of it; a clash is retried with a new suffix.
// Created with 0666 so that the umask applies as for any new file. The
// target's name is shortened where the suffix would take the whole past
// the 255 bytes a file name may have.
int create_temporary(const fs::path& target, std::string& name) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string base = target.filename().string().substr(0, 255 - 10);
  std::random_device seed;
  std::mt19937_64 draw((std::uint64_t{seed()} << 32) ^ seed() ^ std::uint64_t(::getpid()));
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(8, '0');
    for (char& c : suffix) c = digits[draw() % 36];
    name = (folder / ("." + base + "." + suffix)).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

PendingFile::PendingFile(const std::string& path) {
  const fs::path target = resolve_links(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) fail(EISDIR, path);

  if (exists && !S_ISREG(existing.st_mode)) {
    in_place_ = true;
    written_ = target.string();
    stream_ = std::fopen(written_.c_str(), "wb");
    if (stream_ == nullptr) fail(errno, path);
    return;
  }

  // A file its owner made read-only stays as protected as it was when it
  // was opened for writing in place: a rename would replace it regardless.
  if (exists && ::access(target.c_str(), W_OK) != 0) fail(errno, path);

  target_ = target.string();
  int fd = -1;
  {
    // A signal between the file's creation and its registration would leave
    // it behind: held back until it is registered.
    const detail::SignalsHeld held;
    fd = create_temporary(target, written_);
    if (fd >= 0) slot_ = detail::register_pending(written_.c_str());
  }
  if (fd < 0) {
    const int error = errno;
    written_.clear();
    fail(error, path);
  }
  // The replacement keeps the permissions of the file it replaces.
  if (exists && ::fchmod(fd, existing.st_mode & 0777) != 0) {
    const int error = errno;
    ::close(fd);
    discard();
    fail(error, path);
  }
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    ::close(fd);
    discard();
    fail(error, path);
  }
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::close() {
  if (stream_ == nullptr) return;
  std::FILE* stream = stream_;
  stream_ = nullptr;  // closed below whatever happens
  errno = 0;
  const bool flushed = std::fflush(stream) == 0;
  const int flush_error = errno;
  // A write that failed earlier lost bytes even when the flush succeeds
  // (its caller may not have looked at what fwrite returned).
  const bool whole = std::ferror(stream) == 0;
  errno = 0;
  const bool closed = std::fclose(stream) == 0;
  const int close_error = errno;
  if (!flushed || !whole || !closed) {
    const int error = !flushed ? flush_error : !whole ? EIO : close_error;
    const std::string name = target_.empty() ? written_ : target_;
    discard();
    fail(error != 0 ? error : EIO, name);
  }
}

void PendingFile::commit() {
  if (written_.empty()) throw std::logic_error("PendingFile::commit: the file was committed or has failed");
  close();
  if (in_place_) {
    written_.clear();
    return;
  }
  if (::rename(written_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    discard();
    fail(error, target_);
  }
  detail::unregister_pending(slot_);
  slot_ = -1;
  written_.clear();
}

void PendingFile::discard() noexcept {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!in_place_ && !written_.empty()) ::unlink(written_.c_str());
  detail::unregister_pending(slot_);  // before the path's text goes
  slot_ = -1;
  written_.clear();
}

}  // namespace ondrel::fileio
