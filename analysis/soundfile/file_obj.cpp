#include "analysis/soundfile/file_obj.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "analysis/soundfile/block_length.hpp"
#include "analysis/soundfile/messages.hpp"

namespace readsnd {

namespace {

// Frames per call when a file that cannot seek is skipped forward.
constexpr sf_count_t skip_frames = 100;

void zero(float* first, std::int64_t count) { std::fill(first, first + count, 0.0f); }

}  // namespace

FileObj::FileObj(const char* path) {
  info.format = 0;  // read mode: libsndfile finds the format itself
  handle = sf_open(path, SFM_READ, &info);
}

FileObj::~FileObj() {
  if (handle != nullptr) sf_close(handle);
}

std::int32_t FileObj::read(std::int64_t start, std::int64_t count) {
  if (handle == nullptr) throw std::runtime_error(messages::not_open);
  if (info.channels < 1) throw std::runtime_error(messages::no_channels);
  const std::int64_t channels = info.channels;

  // Blocks shorter than the request could not serve it from two pieces.
  if (block_frames < count)
    return lay_out(start, detail::block_length(count, info.frames, info.channels));

  const std::int64_t length = block_frames;
  // No ring yet, or one laid out for another channel count.
  if (samples.size() != static_cast<std::size_t>(3 * length * channels))
    return lay_out(start, block_frames);

  for (int k = 0; k < 3; ++k) {
    if (block_start[k] > start || start >= block_start[k] + length) continue;
    // The block that holds start is kept; its neighbours must hold the L
    // frames before and after it, so that the request (count <= L) and the
    // next ones near it come from memory.
    const int before = (k + 2) % 3;
    if (block_start[before] != block_start[k] - length) {
      block_start[before] = block_start[k] - length;
      fill(block_start[before], length, block_ptr[before], false);
    }
    const int after = (k + 1) % 3;
    if (block_start[after] != block_start[k] + length) {
      block_start[after] = block_start[k] + length;
      fill(block_start[after], length, block_ptr[after], false);
    }
    return k;
  }
  return lay_out(start, block_frames);
}

std::int32_t FileObj::lay_out(std::int64_t start, std::int32_t length) {
  const std::int64_t channels = info.channels;
  const std::int64_t total = 3 * std::int64_t{length} * channels;
  // One array for the three blocks, reused when it is long enough, and
  // zeroed once here: fill() then writes only the frames the file delivers.
  try {
    samples.assign(static_cast<std::size_t>(total), 0.0f);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(messages::ring_alloc_prefix + std::to_string(total) +
                             " samples (3 blocks of " + std::to_string(length) + " frames x " +
                             std::to_string(channels) + " channels)");
  } catch (const std::length_error&) {
    throw std::runtime_error(messages::ring_alloc_prefix + std::to_string(total) + " samples");
  }
  block_frames = length;
  for (std::size_t i = 0; i <= 3; ++i)
    block_ptr[i] = samples.data() + static_cast<std::ptrdiff_t>(i) * length * channels;
  block_start = {start - length, start, start + length};
  fill(start - length, 3 * std::int64_t{length}, samples.data(), true);
  return 1;
}

void FileObj::fill(std::int64_t first, std::int64_t n, float* dest, bool dest_is_zero) {
  const std::int64_t channels = info.channels;
  const std::int64_t lead = std::min(std::max(-first, std::int64_t{0}), n);  // frames before 0
  const std::int64_t from = std::max(first, std::int64_t{0});

  // Wholly at or beyond where the file is known to end: nothing to read.
  if (known_end >= 0 && known_end <= first) {
    if (!dest_is_zero) zero(dest, n * channels);
    return;
  }
  const bool backward_on_stream = info.seekable == 0 && file_pos > from;
  if (seek(from) != 0) {
    // A stream cannot go back, but its data has not ended there: frames
    // ahead of its position can still be read, so known_end stays.
    if (!backward_on_stream) note_end(from);
    if (!dest_is_zero) zero(dest, n * channels);
    return;
  }

  if (!dest_is_zero) zero(dest, lead * channels);
  const sf_count_t wanted = n - lead;
  const sf_count_t got = read_frames(dest + lead * channels, wanted);
  file_pos = from + got;
  if (got < wanted) {
    note_end(from + got);
    // A file whose data ends inside a frame has that frame's first samples
    // stored past the frames returned; they are not sound, so they go too.
    const std::int64_t stale = dest_is_zero ? std::min<std::int64_t>(channels, (wanted - got) * channels)
                                            : (wanted - got) * channels;
    zero(dest + (lead + got) * channels, stale);
    // A short read without an error is the end of the file.
    if (sf_error(handle) != SF_ERR_NO_ERROR) throw std::runtime_error(messages::read_error);
  }
}

std::int64_t FileObj::seek(std::int64_t target) {
  if (file_pos == target) return 0;
  if (info.seekable != 0) {
    ++seek_calls;
    // file_pos follows from the read that comes next.
    return sf_seek(handle, target, SEEK_SET | SFM_READ) < 0 ? -1 : 0;
  }
  // Forward only: read and discard up to target.
  if (file_pos > target) return -1;
  std::vector<float> scratch(static_cast<std::size_t>(skip_frames * info.channels));
  while (file_pos < target) {
    const sf_count_t wanted = std::min<sf_count_t>(skip_frames, target - file_pos);
    const sf_count_t got = read_frames(scratch.data(), wanted);
    file_pos += got;
    if (got < wanted) {
      if (sf_error(handle) != SF_ERR_NO_ERROR) throw std::runtime_error(messages::seek_error);
      return -1;  // the file ended before target
    }
  }
  return 0;
}

void FileObj::read_into(std::int64_t start, std::int64_t count, float* out) {
  const std::int32_t k = read(start, count);
  if (count < 1) return;
  const std::int64_t channels = info.channels;
  const std::int64_t offset = (start - block_start[k]) * channels;
  const std::int64_t wanted = count * channels;
  const std::int64_t left = std::int64_t{block_frames} * channels - offset;
  const std::int64_t first_piece = std::min(wanted, left);
  const float* from = block_ptr[k] + offset;
  out = std::copy(from, from + first_piece, out);
  if (wanted > first_piece) {
    const float* next = block_ptr[(k + 1) % 3];
    std::copy(next, next + (wanted - first_piece), out);
  }
}

void FileObj::note_end(std::int64_t frame) {
  known_end = known_end < 0 ? frame : std::min(known_end, frame);
}

sf_count_t FileObj::read_frames(float* dest, sf_count_t frames) {
  if (frames <= 0) return 0;  // libsndfile reads nothing for 0 frames either
  ++readf_calls;
  const sf_count_t got = sf_readf_float(handle, dest, frames);
  return std::clamp<sf_count_t>(got, 0, frames);
}

}  // namespace readsnd
