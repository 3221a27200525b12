#include "render/sound_output.hpp"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "render/messages.hpp"

namespace ondrel::render {

namespace {

std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

int libsndfile_format(SoundFormat format) {
  switch (format) {
    case SoundFormat::wav:
      return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case SoundFormat::aiff:
      return SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    case SoundFormat::flac:
      return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
  }
  return 0;
}

// The mode bits a file created now would get: 0666 less the umask. umask can
// only be read by setting it, so it is set back at once.
mode_t creation_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return mode_t(0666) & ~mask;
}

}  // namespace

std::optional<SoundFormat> format_for_path(const std::string& path) {
  const std::string ext = lower_extension(path);
  if (ext == ".wav") return SoundFormat::wav;
  if (ext == ".aiff" || ext == ".aif") return SoundFormat::aiff;
  if (ext == ".flac") return SoundFormat::flac;
  return std::nullopt;
}

const char* format_name(SoundFormat format) {
  switch (format) {
    case SoundFormat::wav:
      return "WAV 32-bit float";
    case SoundFormat::aiff:
      return "AIFF 32-bit float";
    case SoundFormat::flac:
      return "FLAC 24-bit";
  }
  return "unknown";
}

AtomicSoundFile::AtomicSoundFile(const std::string& path, SoundFormat format, int sample_rate) : path_(path) {
  const std::filesystem::path target(path);
  if (target.filename().empty()) throw output_error(message::cannot_write(path, "no file name"));
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) throw output_error(message::cannot_write(path, "it is a directory"));
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw output_error(message::cannot_write(path, std::strerror(errno)));
  temporary_ = pattern;
  if (fchmod(fd, creation_mode()) != 0) {
    const int error = errno;
    close(fd);
    discard();
    throw output_error(message::cannot_write(path, std::strerror(error)));
  }

  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = libsndfile_format(format);
  if (!sf_format_check(&info)) {
    close(fd);
    discard();
    throw output_error(message::cannot_write(path, std::string("the format cannot hold this sound (") +
                                                       format_name(format) + " at " +
                                                       std::to_string(sample_rate) + " Hz)"));
  }
  // The descriptor stays ours: closed after sf_close, on every path.
  fd_ = fd;
  file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (file_ == nullptr) {
    const std::string reason = sf_strerror(nullptr);
    discard();
    throw output_error(message::cannot_write(path, reason));
  }
  // Integer formats clip rather than wrap a sample beyond full scale.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AtomicSoundFile::~AtomicSoundFile() { discard(); }

void AtomicSoundFile::write(std::span<const float> samples) {
  const sf_count_t count = sf_count_t(samples.size());
  if (sf_writef_float(file_, samples.data(), count) != count)
    throw output_error(message::cannot_write(path_, sf_strerror(file_)));
}

void AtomicSoundFile::commit() {
  SNDFILE* file = file_;
  file_ = nullptr;
  const int closed = sf_close(file);
  const int fd = fd_;
  fd_ = -1;
  if (closed != 0 || close(fd) != 0) throw output_error(message::cannot_write(path_, "error closing the file"));
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0)
    throw output_error(message::cannot_write(path_, std::strerror(errno)));
  committed_ = true;
}

void AtomicSoundFile::discard() noexcept {
  if (file_ != nullptr) {
    sf_close(file_);
    file_ = nullptr;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (!committed_ && !temporary_.empty()) {
    std::remove(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace ondrel::render
