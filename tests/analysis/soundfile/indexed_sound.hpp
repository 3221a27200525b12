// Test sounds whose samples name their own frame and channel, so that every
// frame the reader hands out can be checked, and helpers to look into the
// reader's ring and to make libsndfile's next read fail.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/soundfile/file_obj.hpp"

namespace ondrel::test::soundfile {

// Sample of frame (>= 0) in channel (0 .. 15): frame + 1 + channel / 16,
// exact in float for frames below 2^19; 0 is left for silence.
float indexed_value(std::int64_t frame, int channel);

// frames x channels interleaved indexed samples.
std::vector<float> indexed_samples(std::int64_t frames, int channels);

// Writes an indexed float WAV (or the format given) of frames x channels.
void write_indexed(const std::string& path, std::int64_t frames, int channels, int format = 0);

// What a frame should read as: the sample, or silence outside 0 .. frames - 1.
using Oracle = std::function<float(std::int64_t frame, int channel)>;
Oracle indexed_oracle(std::int64_t frames);
// The whole file read front to back by a separate libsndfile handle.
Oracle sequential_oracle(const std::string& path);

// Expects the count frames at out to be those the oracle names from start.
void expect_frames(const float* out, std::int64_t start, std::int64_t count, int channels,
                   const Oracle& oracle);

// Expects every block of the ring to hold exactly the frames its start names,
// and the blocks to be L apart and distinct.
void expect_ring(const readsnd::FileObj& reader, const Oracle& oracle);

// Descriptor of the file this process has open at path with the access mode
// (O_RDONLY, O_WRONLY); -1 when there is none.
int open_descriptor(const std::string& path, int access_mode);

// Replaces the descriptor with one on a directory, so that the next read
// through it fails with a system error (the number stays taken).
void break_descriptor(int fd);

}  // namespace ondrel::test::soundfile
