#include "analysis/companion_sound/companion_sound.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "analysis/companion_sound/messages.hpp"
#include "cli/program.hpp"
#include "cli/status.hpp"

namespace ondrel::companion_sound {

namespace {

using cli::Failure;
using cli::quoted;
using cli::SoundChannel;
using cli::Status;

std::string channels_text(int n) { return std::to_string(n) + (n == 1 ? " channel" : " channels"); }

// Frames per block of the scan and the copy: 32768 frames of a few
// channels stay far below the reader's ring cap and the cache's size.
constexpr std::int64_t chunk = 1 << 15;

// An anonymous file in memory: gone with its last descriptor, so that no
// interrupt or crash can leave a copy of the sound behind.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("ondrel-mono-sound", MFD_CLOEXEC)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "memfd_create");
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void write_at(const std::vector<unsigned char>& bytes, off_t offset) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, offset + off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::system_error(errno, std::generic_category(), "write");
      done += std::size_t(n);
    }
  }
  // A path that opens the same file afresh, with its own read position.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

void put_big_endian(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// The header of a Sun/NeXT .au file: 32-bit IEEE floats, big-endian, one
// channel. Its fixed 24 bytes need no chunk sizes patched into the middle
// of the file, and a data size of 0xffffffff ("unknown") lets a copy
// longer than 4 GiB still be read to its end.
constexpr std::uint32_t au_header_bytes = 24;
std::vector<unsigned char> au_header(std::uint64_t data_bytes, int sample_rate) {
  std::vector<unsigned char> h;
  put_big_endian(h, 0x2e736e64u);  // ".snd"
  put_big_endian(h, au_header_bytes);
  put_big_endian(h, data_bytes < 0xffffffffu ? std::uint32_t(data_bytes) : 0xffffffffu);
  put_big_endian(h, 6u);  // 32-bit IEEE floating point
  put_big_endian(h, std::uint32_t(sample_rate));
  put_big_endian(h, 1u);
  return h;
}

// The sample of frame `frame` is one the companions compute with, or the
// failure that names it.
void check_sample(float value, std::int64_t frame, const std::string& path, int rate) {
  const double v = double(value);
  if (!std::isfinite(v)) throw Failure(Status::input_unusable, message::not_finite(path, frame, rate));
  if (std::abs(v) > max_sample_magnitude) {
    throw Failure(Status::input_unusable, message::too_loud(path, v, frame, rate));
  }
}

// Every sample of a mono sound read once, in blocks, through its own
// reader: the frames a later read gets are the ones checked.
void scan(readsnd::FileObj& sound, const std::string& path) {
  const std::int64_t frames = sound.info.frames;
  std::vector<float> block(static_cast<std::size_t>(chunk));
  try {
    for (std::int64_t start = 0; start < frames; start += chunk) {
      if (sound.known_end >= 0 && start >= sound.known_end) break;
      const std::int64_t n = std::min(chunk, frames - start);
      sound.read_into(start, n, block.data());
      for (std::int64_t f = 0; f < n; ++f) check_sample(block[std::size_t(f)], start + f, path, sound.info.samplerate);
    }
  } catch (const Failure&) {
    throw;
  } catch (const std::runtime_error&) {
    throw Failure(Status::input_unreadable, "cannot read sound " + quoted(path));
  }
}

// The frames of the one channel (1-based) or the mean of all of them, read
// through sound's reader and checked, into a mono .au file in memory;
// returns a reader of it. copies: the whole copies of the sound held at
// once with this one, for a stream whose length only the copy finds.
std::unique_ptr<readsnd::FileObj> mono_copy(readsnd::FileObj& sound, const std::string& path, SoundChannel choice,
                                            std::int64_t copies) {
  const int channels = sound.info.channels;
  const int rate = sound.info.samplerate;
  // A stream of unknown length reports the largest count; it is copied to
  // the end the reader finds, or until it holds more than the bound.
  const bool length_unknown = sound.info.frames == std::numeric_limits<std::int64_t>::max();
  const std::int64_t frames = sound.info.frames;
  const std::int64_t most_frames = max_samples_at_once / copies;
  std::vector<float> interleaved(static_cast<std::size_t>(chunk * channels));
  std::vector<unsigned char> bytes;
  bytes.reserve(static_cast<std::size_t>(chunk) * 4);
  MemoryFile file;
  std::int64_t written = 0;
  try {
    for (std::int64_t start = 0; start < frames; start += chunk) {
      if (length_unknown && sound.known_end >= 0 && start >= sound.known_end) break;
      if (length_unknown && start >= most_frames) {
        throw Failure(Status::input_unusable, message::stream_too_long(path, copies, rate, start));
      }
      const std::int64_t n = std::min(chunk, frames - start);
      sound.read_into(start, n, interleaved.data());
      // Past the end a stream turned out to have, the reader's silence.
      const std::int64_t real = length_unknown && sound.known_end >= 0 ? std::min(n, sound.known_end - start) : n;
      bytes.clear();
      for (std::int64_t f = 0; f < n; ++f) {
        const float* frame = interleaved.data() + f * channels;
        float value = 0.0f;
        if (choice.mix) {
          double sum = 0.0;
          for (int c = 0; c < channels; ++c) sum += double(frame[c]);
          value = static_cast<float>(sum / double(channels));
        } else {
          value = frame[choice.number - 1];
        }
        if (f < real) check_sample(value, start + f, path, rate);
        put_big_endian(bytes, std::bit_cast<std::uint32_t>(value));
      }
      file.write_at(bytes, off_t(au_header_bytes) + off_t(written) * 4);
      written += n;
    }
    if (length_unknown && sound.known_end >= 0 && written > sound.known_end) written = sound.known_end;
    file.write_at(au_header(std::uint64_t(written) * 4, rate), 0);
  } catch (const Failure&) {
    throw;
  } catch (const std::system_error& e) {
    throw Failure(Status::other, "cannot hold a mono copy of sound " + quoted(path) + ": " + e.code().message());
  } catch (const std::runtime_error&) {
    throw Failure(Status::input_unreadable, "cannot read sound " + quoted(path));
  }
  auto mono = std::make_unique<readsnd::FileObj>(file.path().c_str());
  if (mono->handle == nullptr || mono->info.channels != 1 || mono->info.frames != written) {
    throw Failure(Status::other, "cannot hold a mono copy of sound " + quoted(path));
  }
  return mono;
}

}  // namespace

CompanionSound open_sound(const std::string& path, std::optional<SoundChannel> channel, SoundUse use) {
  auto sound = std::make_unique<readsnd::FileObj>(path.c_str());
  // A header with no channels or no rate cannot be read as sound at all.
  if (sound->handle == nullptr || sound->info.channels <= 0 || sound->info.samplerate <= 0) {
    throw Failure(Status::input_unreadable, message::cannot_open(path));
  }
  const int channels = sound->info.channels;
  if (channel && !channel->mix && channel->number > channels) {
    throw Failure(Status::usage, "sound " + quoted(path) + " has " + channels_text(channels) +
                                     "; there is no channel " + std::to_string(channel->number) +
                                     " (--channel 1" + (channels > 1 ? " to " + std::to_string(channels) : "") +
                                     ", or mix)");
  }
  if (sound->info.frames <= 0) throw Failure(Status::input_unusable, "sound " + quoted(path) + " holds no frames");
  const int rate = sound->info.samplerate;
  if (rate < min_sample_rate || rate > max_sample_rate) {
    throw Failure(Status::input_unusable, message::rate_out_of_range(path, rate));
  }
  if (channels > 1 && !channel) {
    throw Failure(Status::input_unusable, "sound " + quoted(path) + " has " + channels_text(channels) +
                                              "; choose one with --channel N (1 to " + std::to_string(channels) +
                                              ") or --channel mix");
  }
  const bool copied = channels > 1 || sound->info.seekable == 0;
  const std::int64_t copies = std::max<std::int64_t>(use.whole_copies, 0) + (copied ? 1 : 0);
  const bool length_unknown = sound->info.frames == std::numeric_limits<std::int64_t>::max();
  if (!length_unknown && copies > 0 && sound->info.frames > max_samples_at_once / copies) {
    throw Failure(Status::input_unusable, message::too_many_samples(path, copies, rate, sound->info.frames));
  }
  if (!copied) {
    scan(*sound, path);
    return CompanionSound{std::move(sound), ""};
  }
  const SoundChannel choice = channel && channels > 1 ? *channel : SoundChannel{false, 1};
  const std::string note = channels == 1 ? ""
                           : choice.mix  ? ", mix of " + channels_text(channels)
                                         : ", channel " + std::to_string(choice.number);
  return CompanionSound{mono_copy(*sound, path, choice, std::max<std::int64_t>(copies, 1)), note};
}

}  // namespace ondrel::companion_sound
