/*
 * Picks a sound file format from a path's extension and writes mono float samples through
 * libsndfile into a pending file. The constructor opens both layers, write() appends, and commit()
 * closes libsndfile first and only then puts the pending file in place. Failures surface as
 * output_error, and discard() is the shared clean-up for the constructor, commit() and the
 * destructor.
 */
#include "render/sound_output.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "render/messages.hpp"

namespace ondrel::render {

namespace {

// "a/Take.WAV" gives ".wav". A file named just ".wav" counts as having no extension, so it yields
// an empty string.
std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // plain char can give for non-ASCII bytes.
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
  // With ec, a failed lookup reads as "not a directory" instead of throwing, so a path that does
  // not exist yet passes.
  if (std::filesystem::is_directory(target, ec)) throw output_error(message::cannot_write(path, "it is a directory"));
  try {
    pending_ = std::make_unique<fileio::PendingFile>(path);
  } catch (const std::system_error& e) {
    throw output_error(message::cannot_write(path, e.code().message()));
  }

  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 1;
  info.format = libsndfile_format(format);
  if (!sf_format_check(&info)) {
    discard();
    throw output_error(message::cannot_write(path, std::string("the format cannot hold this sound (") +
                                                       format_name(format) + " at " +
                                                       std::to_string(sample_rate) + " Hz)"));
  }
  // libsndfile writes through the pending file's descriptor, which stays
  // the pending file's to close.
  file_ = sf_open_fd(::fileno(pending_->stream()), SFM_WRITE, &info, SF_FALSE);
  if (file_ == nullptr) {
    const std::string reason = message::sound_library_reason(sf_strerror(nullptr));
    discard();
    throw output_error(message::cannot_write(path, reason));
  }
  // Integer formats clip rather than wrap a sample beyond full scale.
  sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AtomicSoundFile::~AtomicSoundFile() { discard(); }

// The static empty string gives the reference something to bind to once commit() or discard() has
// released the pending file.
const std::string& AtomicSoundFile::temporary_path() const {
  static const std::string none;
  return pending_ ? pending_->written_path() : none;
}

// sf_writef_float counts frames; with one channel a frame is one sample, so 512 samples must
// return 512. Call this only before commit(), which clears file_.
void AtomicSoundFile::write(std::span<const float> samples) {
  const sf_count_t count = sf_count_t(samples.size());
  if (sf_writef_float(file_, samples.data(), count) != count)
    throw output_error(message::cannot_write(path_, message::sound_library_reason(sf_strerror(file_))));
}

void AtomicSoundFile::commit() {
  SNDFILE* file = file_;
  // Cleared before closing, so that discard() on the failure path cannot close the same handle
  // twice.
  file_ = nullptr;
  // sf_close completes the header, so it has to precede the rename.
  if (sf_close(file) != 0) {
    discard();
    throw output_error(message::cannot_write(path_, "error closing the file"));
  }
  try {
    pending_->commit();
  } catch (const std::system_error& e) {
    pending_.reset();
    throw output_error(message::cannot_write(path_, e.code().message()));
  }
  pending_.reset();
}

void AtomicSoundFile::discard() noexcept {
  // libsndfile may still write while closing, so it goes before the pending file that owns the
  // descriptor. Null checks make repeated calls harmless.
  if (file_ != nullptr) {
    sf_close(file_);
    file_ = nullptr;
  }
  pending_.reset();  // removes the temporary file
}

}  // namespace ondrel::render
