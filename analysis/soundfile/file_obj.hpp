// Random access to the frames of the input sound, through libsndfile, with
// silence before frame 0 and beyond the end of the file.
//
// Requests are served from a ring of three equal blocks of L frames held in
// one contiguous array; a block is refilled from the file only when a request
// leaves the region the ring covers. Not thread-safe: one reader per run.
#pragma once

#include <sndfile.h>

#include <array>
#include <cstdint>
#include <vector>

namespace readsnd {

class FileObj {
 public:
  // Opens path read-only (info.format = 0 before sf_open). A null handle
  // means the file could not be opened; the caller checks it.
  explicit FileObj(const char* path);
  ~FileObj();
  FileObj(const FileObj&) = delete;
  FileObj& operator=(const FileObj&) = delete;

  // Makes frames start .. start + count - 1 available (count >= 1; start
  // may be negative or past the end) and returns the block k (0, 1 or 2)
  // that holds frame start. Afterwards count <= block_frames, and the frames
  // are the samples from block_ptr[k] + (start - block_start[k]) * channels,
  // continued, when block k ends first, from the start of block (k + 1) % 3.
  // Throws std::runtime_error "readsnd::FileObj::read error \n" when
  // libsndfile reports an error after a short read.
  std::int32_t read(std::int64_t start, std::int64_t count);

  // read() followed by the two-piece copy of count frames (count x channels
  // interleaved samples) to out.
  void read_into(std::int64_t start, std::int64_t count, float* out);

  // Moves the file's read position to frame target (>= 0). Returns 0 on
  // success and -1 on failure (end of file, failed sf_seek, a backward seek
  // on a file that cannot seek). Throws std::runtime_error
  // "readsnd::FileObj::seek error \n" when skipping forward hits a libsndfile
  // error.
  std::int64_t seek(std::int64_t target);

  SNDFILE* handle = nullptr;
  SF_INFO info{};
  std::int64_t known_end = -1;  // smallest frame at which the file was found to end; -1 unknown
  std::int32_t block_frames = 0;  // L; 0 until the first read
  std::array<std::int64_t, 3> block_start{};
  std::int64_t file_pos = 0;
  std::array<float*, 4> block_ptr{};  // starts of blocks 0, 1, 2 and the end of block 2
  std::vector<float> samples;         // 3 x L x channels, interleaved as libsndfile delivers
};

}  // namespace readsnd
