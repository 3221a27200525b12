#include "analysis/soundfile/file_obj.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "tests/analysis/soundfile/indexed_sound.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace ondrel::test;
using namespace ondrel::test::soundfile;

constexpr std::int64_t sound_frames = 3000;

struct Request {
  std::int64_t start;
  std::int64_t count;
};

// One request after some earlier ones, and what the ring must look like and
// what the request may cost in file accesses.
struct LayoutCase {
  const char* name;
  std::vector<Request> before;
  Request request;
  std::int32_t block;  // returned k
  std::int32_t length;  // L afterwards
  std::array<std::int64_t, 3> starts;
  std::int64_t reads;  // sf_readf_float calls made by the request
  std::int64_t seeks;  // sf_seek calls made by the request
  std::int64_t known_end;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }


class RingLayout : public testing::TestWithParam<LayoutCase> {
 protected:
  TempDir dir;
};

TEST_P(RingLayout, ServesTheFramesFromTheRing) {
  const LayoutCase& c = GetParam();
  const std::string path = dir.file("indexed.wav");
  write_indexed(path, sound_frames, 1);
  readsnd::FileObj reader(path.c_str());
  ASSERT_NE(reader.handle, nullptr);
  const Oracle oracle = indexed_oracle(sound_frames);
  std::vector<float> out;
  for (const Request& r : c.before) {
    out.assign(static_cast<std::size_t>(r.count), -1.0f);
    reader.read_into(r.start, r.count, out.data());
  }
  const std::int64_t reads = reader.readf_calls;
  const std::int64_t seeks = reader.seek_calls;

  EXPECT_EQ(reader.read(c.request.start, c.request.count), c.block);
  EXPECT_EQ(reader.readf_calls - reads, c.reads);
  EXPECT_EQ(reader.seek_calls - seeks, c.seeks);
  EXPECT_EQ(reader.block_frames, c.length);
  EXPECT_EQ(reader.block_start, c.starts);
  EXPECT_EQ(reader.known_end, c.known_end);
  expect_ring(reader, oracle);

  // The same request again is served from memory, with the same frames.
  out.assign(static_cast<std::size_t>(c.request.count), -1.0f);
  reader.read_into(c.request.start, c.request.count, out.data());
  EXPECT_EQ(reader.readf_calls - reads, c.reads);
  EXPECT_EQ(reader.seek_calls - seeks, c.seeks);
  expect_frames(out.data(), c.request.start, c.request.count, 1, oracle);
}

// A 3000-frame mono sound; requests of 50 frames make L = 512.
INSTANTIATE_TEST_SUITE_P(
    Cases, RingLayout,
    testing::Values(
        // The first window of a run: block 0 is all before the sound.
        LayoutCase{"first_read_at_zero", {}, {0, 60}, 1, 1024, {-1024, 0, 1024}, 1, 0, -1},
        LayoutCase{"first_read_of_a_tenth_second", {}, {0, 4410}, 1, 65536,
                   {-65536, 0, 65536}, 1, 0, sound_frames},
        LayoutCase{"wholly_before_zero", {}, {-100, 50}, 1, 512, {-612, -100, 412}, 1, 0, -1},
        LayoutCase{"same_block_again", {{100, 50}}, {300, 50}, 1, 512, {-412, 100, 612}, 0, 0, -1},
        LayoutCase{"across_the_end_of_block_1", {{0, 50}}, {500, 50}, 1, 512, {-512, 0, 512},
                   0, 0, -1},
        // Block 0 is refilled with the frames after block 2 and holds the
        // request's second piece; the file is already positioned there.
        LayoutCase{"across_the_end_of_block_2", {{0, 50}}, {1000, 50}, 2, 512,
                   {1024, 0, 512}, 1, 0, -1},
        LayoutCase{"neighbour_before_refilled", {{1000, 50}}, {500, 50}, 0, 512,
                   {488, 1000, -24}, 1, 1, -1},
        LayoutCase{"outside_the_ring", {{0, 50}}, {2000, 50}, 1, 512, {1488, 2000, 2512}, 1, 1,
                   sound_frames},
        LayoutCase{"past_the_end", {}, {2990, 50}, 1, 512, {2478, 2990, 3502}, 1, 1,
                   sound_frames},
        LayoutCase{"wholly_beyond_the_known_end", {{2990, 50}}, {10000, 50}, 1, 512,
                   {9488, 10000, 10512}, 0, 0, sound_frames},
        LayoutCase{"range_starting_at_the_known_end", {{2990, 50}, {10000, 50}}, {3512, 50}, 1,
                   512, {3000, 3512, 4024}, 0, 0, sound_frames},
        // A seek past the end fails and bounds the end from above; a later
        // short read finds the true end.
        LayoutCase{"seek_past_the_end", {}, {5000, 50}, 1, 512, {4488, 5000, 5512}, 0, 1, 4488},
        LayoutCase{"true_end_found_later", {{5000, 50}}, {2990, 50}, 1, 512, {2478, 2990, 3502},
                   1, 1, sound_frames},
        LayoutCase{"longer_than_the_blocks", {{0, 50}}, {0, 600}, 1, 8192, {-8192, 0, 8192}, 1,
                   1, sound_frames}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Requests wander over and around the sound, near the last one (neighbour
// refills) or far away (new layouts), now and then longer than the blocks.
void wander(readsnd::FileObj& reader, const Oracle& oracle, std::int64_t frames,
            std::uint32_t seed) {
  const int channels = reader.info.channels;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::int64_t> far(-2 * frames, 3 * frames);
  std::uniform_int_distribution<std::int64_t> near(-700, 700);
  std::uniform_int_distribution<std::int64_t> short_count(1, 120);
  std::uniform_int_distribution<std::int64_t> long_count(121, 2500);
  std::uniform_int_distribution<int> pick(0, 19);
  std::int64_t start = 0;
  std::vector<float> out;
  for (int i = 0; i < 400; ++i) {
    start = pick(rng) < 4 ? far(rng) : start + near(rng);
    const std::int64_t count = pick(rng) == 0 ? long_count(rng) : short_count(rng);
    SCOPED_TRACE("request " + std::to_string(i) + ": read(" + std::to_string(start) + ", " +
                 std::to_string(count) + ")");
    out.assign(static_cast<std::size_t>(count * channels), -1.0f);
    reader.read_into(start, count, out.data());
    expect_frames(out.data(), start, count, channels, oracle);
    ASSERT_GE(reader.block_frames, count);
    ASSERT_TRUE(reader.known_end == -1 || reader.known_end >= frames) << reader.known_end;
    expect_ring(reader, oracle);
    if (testing::Test::HasFailure()) return;
  }
}

class RandomRequests : public testing::TestWithParam<int> {};

TEST_P(RandomRequests, MatchTheSoundFrameForFrame) {
  const int channels = GetParam();
  TempDir dir;
  const std::string path = dir.file("indexed.wav");
  const std::int64_t frames = 2000 + 333 * channels;
  write_indexed(path, frames, channels);
  readsnd::FileObj reader(path.c_str());
  ASSERT_NE(reader.handle, nullptr);
  ASSERT_EQ(reader.info.channels, channels);
  wander(reader, indexed_oracle(frames), frames, 7u + static_cast<std::uint32_t>(channels));
}

INSTANTIATE_TEST_SUITE_P(Channels, RandomRequests, testing::Values(1, 2, 3, 6),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "_channels";
                         });

TEST(FileObjMultichannel, CopiesInterleavedFramesWholeAcrossBlocks) {
  TempDir dir;
  const std::string path = dir.file("three.wav");
  write_indexed(path, 1200, 3);
  readsnd::FileObj reader(path.c_str());
  ASSERT_NE(reader.handle, nullptr);
  reader.read(0, 50);  // L = 512, blocks at -512, 0, 512
  std::vector<float> out(3 * 50);
  reader.read_into(1000, 50, out.data());  // 24 frames of block 2, 26 of block 0
  EXPECT_EQ(reader.block_start, (std::array<std::int64_t, 3>{1024, 0, 512}));
  expect_frames(out.data(), 1000, 50, 3, indexed_oracle(1200));
  EXPECT_EQ(out[3 * 23 + 2], indexed_value(1023, 2));
  EXPECT_EQ(out[3 * 24 + 0], indexed_value(1024, 0));
}

// A file cut inside a frame: libsndfile returns the whole frames and leaves
// the cut frame's first samples in the buffer past them. Whatever the ring
// did before, the frames from the end on must read as silence.
TEST(FileObjMultichannel, FrameCutShortAtTheEndReadsAsSilence) {
  TempDir dir;
  const std::string path = dir.file("cut.wav");
  write_indexed(path, 100, 3, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  // 44 header bytes, then 7 whole frames of 9 bytes and 2 of the next 3 samples.
  std::filesystem::resize_file(path, 44 + 7 * 9 + 2 * 3);
  // The end read into a freshly laid out ring, or into a neighbour block
  // refilled as the requests move forward (L = 512 for all of them).
  const std::vector<std::vector<std::int64_t>> earlier{{}, {-1100, -80}};
  for (const std::vector<std::int64_t>& starts : earlier) {
    SCOPED_TRACE(starts.size());
    readsnd::FileObj reader(path.c_str());
    ASSERT_NE(reader.handle, nullptr);
    ASSERT_EQ(reader.info.frames, 7);
    for (const std::int64_t start : starts) reader.read(start, 10);
    std::vector<float> out(3 * 10, -1.0f);
    reader.read_into(0, 10, out.data());
    for (std::int64_t f = 7; f < 10; ++f) {
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(out[std::size_t(3 * f + ch)], 0.0f) << f << ' ' << ch;
    }
    EXPECT_NE(out[3 * 6], 0.0f);  // the last whole frame is sound
  }
}

// Formats libsndfile decodes itself; the reader must hand out exactly what a
// plain front-to-back read of the file gives.
struct FormatCase {
  const char* name;
  const char* file;
  int format;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }


class Formats : public testing::TestWithParam<FormatCase> {};

TEST_P(Formats, RandomAccessMatchesASequentialRead) {
  const FormatCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file(c.file);
  const std::int64_t frames = 2600;
  const std::vector<float> sound =
      decaying_modes({{440.0, 0.5, 3.0}, {1234.5, 0.25, 20.0, 1.0}}, 44100.0, frames);
  write_sound(path, sound, 44100, 1, c.format);
  readsnd::FileObj reader(path.c_str());
  ASSERT_NE(reader.handle, nullptr);
  ASSERT_EQ(reader.info.frames, frames);
  wander(reader, sequential_oracle(path), frames, 11u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Formats,
    testing::Values(FormatCase{"wav_float", "s.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                    FormatCase{"wav_pcm16", "s.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                    FormatCase{"aiff_pcm24", "s.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
                    FormatCase{"au_double", "s.au", SF_FORMAT_AU | SF_FORMAT_DOUBLE},
                    FormatCase{"flac_pcm16", "s.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                    FormatCase{"ogg_vorbis", "s.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(FileObjCorpus, RecordedSoundsMatchASequentialRead) {
  const std::string corpus = corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  for (const char* name : {"real/freedesktop-bell.wav", "real/gm009_glockenspiel_n084.aiff",
                           "edge/e03_short_20ms_burst.wav"}) {
    SCOPED_TRACE(name);
    const std::string path = corpus + "/" + name;
    readsnd::FileObj reader(path.c_str());
    if (reader.handle == nullptr) continue;  // the corpus may change
    wander(reader, sequential_oracle(path), reader.info.frames, 5u);
  }
}

TEST(FileObjLongRequests, WindowFarLongerThanTheSoundGetsACappedRing) {
  TempDir dir;
  const std::string path = dir.file("short.wav");
  write_indexed(path, 300, 1);
  readsnd::FileObj reader(path.c_str());
  ASSERT_NE(reader.handle, nullptr);
  // The length rule alone asks for 2^25 frames per block (384 MiB of ring).
  const std::int64_t count = 3000000;
  std::vector<float> out(static_cast<std::size_t>(count), -1.0f);
  reader.read_into(-10, count, out.data());
  EXPECT_EQ(reader.block_frames, std::int32_t{1} << 22);
  EXPECT_EQ(reader.samples.size(), std::size_t{3} << 22);
  EXPECT_EQ(reader.known_end, 300);
  expect_frames(out.data(), -10, count, 1, indexed_oracle(300));
}

TEST(FileObjLongRequests, RefusedRequestLeavesTheRingUsable) {
  TempDir dir;
  const std::string path = dir.file("short.wav");
  write_indexed(path, 300, 1);
  readsnd::FileObj reader(path.c_str());
  ASSERT_NE(reader.handle, nullptr);
  reader.read(0, 50);
  for (const std::int64_t count :
       {(std::int64_t{1} << 30) + 1, std::int64_t{1} << 40, std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(count);
    try {
      reader.read(0, count);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("readsnd::FileObj::read: a request of ", 0), 0u)
          << e.what();
    }
  }
  EXPECT_EQ(reader.block_frames, 512);
  std::vector<float> out(50);
  reader.read_into(280, 50, out.data());
  expect_frames(out.data(), 280, 50, 1, indexed_oracle(300));
}

bool overcommit_always() {
  std::ifstream in("/proc/sys/vm/overcommit_memory");
  int mode = 0;
  return in >> mode && mode == 1;
}

TEST(FileObjLongRequests, RingThatCannotBeAllocatedIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator aborts instead of throwing";
#endif
  // Where the kernel grants any amount, the allocation would succeed and
  // zeroing it would exhaust the machine.
  if (overcommit_always()) GTEST_SKIP() << "memory overcommit is unlimited";
  TempDir dir;
  const std::string path = dir.file("wide.wav");
  write_indexed(path, 300, 16);
  readsnd::FileObj reader(path.c_str());
  ASSERT_NE(reader.handle, nullptr);
  // Capped L = 2^30: 3 x 2^30 x 16 channels x 4 bytes = 192 GiB.
  try {
    reader.read(0, std::int64_t{1} << 29);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("readsnd::FileObj::read: cannot allocate a ring of ", 0),
              0u)
        << e.what();
  }
  EXPECT_EQ(reader.block_frames, 0);
  EXPECT_TRUE(reader.samples.empty());
}

TEST(FileObjUnusable, ReadWithoutASoundThrowsInsteadOfCrashing) {
  readsnd::FileObj missing("/nonexistent/sound.wav");
  EXPECT_EQ(missing.handle, nullptr);
  EXPECT_THROW(missing.read(0, 10), std::runtime_error);

  TempDir dir;
  const std::string path = dir.file("indexed.wav");
  write_indexed(path, 300, 1);
  readsnd::FileObj reader(path.c_str());
  ASSERT_NE(reader.handle, nullptr);
  reader.info.channels = 0;  // what the driver refuses right after opening
  try {
    reader.read(0, 10);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "readsnd::FileObj::read: the sound has no channels");
  }
  std::vector<float> out(10);
  EXPECT_THROW(reader.read_into(0, 10, out.data()), std::runtime_error);
}

TEST(FileObjErrors, FailedReadAfterAShortReadThrowsTheReadErrorText) {
  TempDir dir;
  const std::string path = dir.file("indexed.wav");
  write_indexed(path, sound_frames, 1);
  readsnd::FileObj reader(path.c_str());
  ASSERT_NE(reader.handle, nullptr);
  reader.read(0, 50);  // the file stands at frame 1024
  const int fd = open_descriptor(path, O_RDONLY);
  if (fd < 0) GTEST_SKIP() << "cannot find libsndfile's descriptor";
  break_descriptor(fd);
  try {
    reader.read(1000, 50);  // refills block 0 from frame 1024 without seeking
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "readsnd::FileObj::read error \n");
  }
}

}  // namespace
