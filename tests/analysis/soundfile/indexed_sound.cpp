/*
 * Supplies sounds whose sample values tell their own position, and the checks that compare a
 * reader's output with them. A test writes such a file, or decodes another one from front to back,
 * and gets an oracle that answers for any frame, with silence outside the sound. The frame and
 * ring checks then ask that oracle for every sample they look at. Two further helpers find the
 * descriptor behind an open file and make its reads fail.
 */
#include "tests/analysis/soundfile/indexed_sound.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "tests/support/synth_sound.hpp"

namespace ondrel::test::soundfile {

// Frames count from 1 so that frame 0 differs from silence. Frame 1023, channel 2 gives 1024.125.
// Values stay distinct for up to 16 channels, since channel 16 would equal channel 0 of the next
// frame, and exact in a float while frame + 1 is below 2^20.
float indexed_value(std::int64_t frame, int channel) {
  return static_cast<float>(frame + 1) + static_cast<float>(channel) / 16.0f;
}

std::vector<float> indexed_samples(std::int64_t frames, int channels) {
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(frames * channels));
  for (std::int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) out.push_back(indexed_value(i, c));
  return out;
}

void write_indexed(const std::string& path, std::int64_t frames, int channels, int format) {
  write_sound(path, indexed_samples(frames, channels), 44100, channels, format);
}

Oracle indexed_oracle(std::int64_t frames) {
  return [frames](std::int64_t frame, int channel) {
    return frame >= 0 && frame < frames ? indexed_value(frame, channel) : 0.0f;
  };
}

Oracle sequential_oracle(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) throw std::runtime_error("cannot open " + path);
  // Shared ownership keeps the samples alive in the returned function and lets its copies use one
  // buffer.
  auto data = std::make_shared<std::vector<float>>();
  std::vector<float> chunk(static_cast<std::size_t>(1024 * info.channels));
  // The call returns frames, not samples, hence the factor of channels; the last chunk is usually
  // shorter than 1024.
  for (sf_count_t got; (got = sf_readf_float(f, chunk.data(), 1024)) > 0;)
    data->insert(data->end(), chunk.begin(), chunk.begin() + got * info.channels);
  sf_close(f);
  const std::int64_t channels = info.channels;
  // Counts the frames really delivered, not those the header announces.
  const std::int64_t frames = static_cast<std::int64_t>(data->size()) / channels;
  return [data, channels, frames](std::int64_t frame, int channel) {
    return frame >= 0 && frame < frames
               ? (*data)[static_cast<std::size_t>(frame * channels + channel)]
               : 0.0f;
  };
}

void expect_frames(const float* out, std::int64_t start, std::int64_t count, int channels,
                   const Oracle& oracle) {
  // Stops after the frame in which the fifth fault appears, so a misplaced block does not flood
  // the log.
  int faults = 0;
  for (std::int64_t i = 0; i < count && faults < 5; ++i)
    for (int c = 0; c < channels; ++c) {
      const float got = out[i * channels + c];
      const float want = oracle(start + i, c);
      if (got != want) {
        ADD_FAILURE() << "frame " << start + i << " channel " << c << ": got " << got
                      << ", want " << want;
        ++faults;
      }
    }
}

// Call it only after a successful read: the gaps below are divided by the block length, which is 0
// before the ring is laid out.
void expect_ring(const readsnd::FileObj& reader, const Oracle& oracle) {
  const std::int64_t length = reader.block_frames;
  const int channels = reader.info.channels;
  ASSERT_EQ(reader.samples.size(), static_cast<std::size_t>(3 * length * channels));
  // The fourth pointer marks the end of the samples.
  for (int b = 0; b < 4; ++b)
    ASSERT_EQ(reader.block_ptr[b], reader.samples.data() + b * length * channels);
  for (int b = 0; b < 3; ++b) {
    // With L = 512 and starts 1024, 0, 512 the gaps are -1024, 512 and 512. The three pairs cover
    // every combination, so no two blocks may hold the same frames.
    const std::int64_t gap = reader.block_start[(b + 1) % 3] - reader.block_start[b];
    EXPECT_NE(gap, 0) << "blocks " << b << " and " << (b + 1) % 3 << " hold the same frames";
    EXPECT_EQ(gap % length, 0) << "blocks " << b << " and " << (b + 1) % 3;
    SCOPED_TRACE("block " + std::to_string(b) + " from frame " +
                 std::to_string(reader.block_start[b]));
    expect_frames(reader.block_ptr[b], reader.block_start[b], length, channels, oracle);
  }
}

// Compares device and inode instead of names, and returns -1 when nothing matches or /proc/self/fd
// cannot be listed.
int open_descriptor(const std::string& path, int access_mode) {
  namespace fs = std::filesystem;
  struct stat wanted {};
  if (stat(path.c_str(), &wanted) != 0) return -1;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::stoi(entry.path().filename().string());
    struct stat held {};
    if (fstat(fd, &held) != 0 || held.st_dev != wanted.st_dev || held.st_ino != wanted.st_ino)
      continue;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == access_mode) return fd;
  }
  return -1;
}

// The number stays open but now refers to a directory, so its owner's next read fails while a
// later close still works.
void break_descriptor(int fd) {
  const int dir = open("/", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || dup2(dir, fd) < 0) throw std::runtime_error("cannot replace a descriptor");
  close(dir);
}

}  // namespace ondrel::test::soundfile
