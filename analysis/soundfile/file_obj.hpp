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
  //
  // L is at least 512 and at least 10 x the longest request, except that a
  // ring of more than 256 MiB is cut to the smallest power of two covering
  // the sound plus the request (it would only hold more silence).
  //
  // Throws std::runtime_error "readsnd::FileObj::read error \n" when
  // libsndfile reports an error after a short read, and a std::runtime_error
  // of its own when no sound is open, the sound has no channels, or the ring
  // for count cannot be made (block beyond 2^30 frames, allocation failure);
  // a refused ring leaves the object as it was.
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

  // Counts of this object's calls into libsndfile that touch the file, kept
  // so that tests can tell a request served from the ring from one that went
  // to the file. Forward skips on a file that cannot seek count as reads.
  std::int64_t readf_calls = 0;  // sf_readf_float
  std::int64_t seek_calls = 0;   // sf_seek

 private:
  // Fills the n frames from frame first into dest (n x channels samples),
  // silence outside what the file delivers. dest_is_zero: the memory is
  // already zero, so only the frames read are written.
  void fill(std::int64_t first, std::int64_t n, float* dest, bool dest_is_zero);
  // Lays the three blocks of length frames out around start and fills them.
  std::int32_t lay_out(std::int64_t start, std::int32_t length);
  void note_end(std::int64_t frame);
  sf_count_t read_frames(float* dest, sf_count_t frames);
};

}  // namespace readsnd
