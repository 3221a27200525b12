// The rendered sound file: the format follows the path's extension, and the
// file appears under its name only once it is complete.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "fileio/pending_file.hpp"

typedef struct sf_private_tag SNDFILE;

namespace ondrel::render {

// WAV and AIFF hold 32-bit float samples; FLAC, which has no float
// encoding, 24-bit integers.
enum class SoundFormat { wav, aiff, flac };

// By the extension, in any letter case: .wav, .aiff or .aif, .flac; empty
// for any other.
std::optional<SoundFormat> format_for_path(const std::string& path);

const char* format_name(SoundFormat format);

// The output could not be created, written or put in place.
class output_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes a mono sound through a fileio::PendingFile (a hidden temporary
// file beside path) and renames it to path in commit(). A file that is not
// committed is removed by the destructor, so a failure leaves neither a
// partial file nor a temporary behind; an existing file at path is replaced
// only by a complete one, with its permissions (a new file gets 0666 less
// the umask). Throws output_error with a message naming path.
class AtomicSoundFile {
 public:
  AtomicSoundFile(const std::string& path, SoundFormat format, int sample_rate);
  ~AtomicSoundFile();
  AtomicSoundFile(const AtomicSoundFile&) = delete;
  AtomicSoundFile& operator=(const AtomicSoundFile&) = delete;

  // Appends samples (full scale 1.0).
  void write(std::span<const float> samples);

  // Closes the file and renames it into place.
  void commit();

  const std::string& temporary_path() const;

 private:
  void discard() noexcept;

  std::string path_;
  std::unique_ptr<fileio::PendingFile> pending_;
  SNDFILE* file_ = nullptr;
};

}  // namespace ondrel::render
