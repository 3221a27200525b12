// A sound that arrives through a named pipe cannot seek: the reader skips
// forward by reading, and what lies behind the stream's position is silence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis/soundfile/file_obj.hpp"
#include "tests/analysis/soundfile/indexed_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace ondrel::test;
using namespace ondrel::test::soundfile;

constexpr std::int64_t sound_frames = 6000;

// Writes the bytes of a file into a named pipe from a thread of its own.
class PipeFeeder {
 public:
  PipeFeeder(std::string fifo, std::string bytes) : fifo_(std::move(fifo)) {
    // A reader that closes early must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    writer_ = std::thread([this, data = std::move(bytes)] {
      const int fd = open(fifo_.c_str(), O_WRONLY);  // waits for the reader
      if (fd < 0) return;
      for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(fd);
    });
  }
  ~PipeFeeder() {
    // Should no reader have opened the pipe, open one so the writer returns.
    const int fd = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    writer_.join();
    if (fd >= 0) close(fd);
  }
  PipeFeeder(const PipeFeeder&) = delete;
  PipeFeeder& operator=(const PipeFeeder&) = delete;

 private:
  std::string fifo_;
  std::thread writer_;
};

class Stream : public testing::Test {
 protected:
  void SetUp() override {
    const std::string source = dir.file("source.wav");
    write_indexed(source, sound_frames, 1);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    feeder = std::make_unique<PipeFeeder>(fifo, read_file(source));
    reader = std::make_unique<readsnd::FileObj>(fifo.c_str());
    ASSERT_NE(reader->handle, nullptr);
    ASSERT_EQ(reader->info.seekable, 0);
  }
  void TearDown() override {
    reader.reset();  // closes the read end before the writer is joined
    feeder.reset();
  }

  std::vector<float> read(std::int64_t start, std::int64_t count) {
    std::vector<float> out(static_cast<std::size_t>(count), -1.0f);
    reader->read_into(start, count, out.data());
    return out;
  }

  TempDir dir;
  std::string fifo = dir.file("sound.fifo");
  std::unique_ptr<PipeFeeder> feeder;
  std::unique_ptr<readsnd::FileObj> reader;
  Oracle oracle = indexed_oracle(sound_frames);
};

TEST_F(Stream, ForwardSkipsReadAndBackwardRequestsAreSilent) {
  expect_frames(read(0, 50).data(), 0, 50, 1, oracle);  // frames -512 .. 1023
  EXPECT_EQ(reader->file_pos, 1024);

  // New layout from 1488: 464 frames skipped 100 at a time, then 1536 read.
  const std::int64_t reads = reader->readf_calls;
  expect_frames(read(2000, 50).data(), 2000, 50, 1, oracle);
  EXPECT_EQ(reader->readf_calls - reads, 5 + 1);
  EXPECT_EQ(reader->seek_calls, 0);
  EXPECT_EQ(reader->file_pos, 3024);

  // Behind the stream's position: silence, but the data has not ended.
  const std::vector<float> behind = read(100, 50);
  EXPECT_EQ(behind, std::vector<float>(50, 0.0f));
  EXPECT_EQ(reader->known_end, -1);

  // So frames further on still come from the stream.
  expect_frames(read(4000, 50).data(), 4000, 50, 1, oracle);
  EXPECT_EQ(reader->known_end, -1);
}

TEST_F(Stream, SkipPastTheEndOfTheStreamIsSilence) {
  expect_frames(read(5000, 50).data(), 5000, 50, 1, oracle);  // reads up to the end
  EXPECT_EQ(reader->known_end, sound_frames);
  EXPECT_EQ(read(9000, 50), std::vector<float>(50, 0.0f));
  // Nothing is read at or beyond the end once it is known.
  EXPECT_EQ(reader->known_end, sound_frames);
}

TEST_F(Stream, SkipThatRunsOutSetsTheEndWhereTheRangeBegan) {
  expect_frames(read(0, 50).data(), 0, 50, 1, oracle);
  // The range of the new layout begins at 8488; the skip from 1024 comes
  // short at 6000 and the range is silence.
  EXPECT_EQ(read(9000, 50), std::vector<float>(50, 0.0f));
  EXPECT_EQ(reader->known_end, 8488);
  EXPECT_EQ(reader->file_pos, sound_frames);
}

TEST_F(Stream, SeekDirectlyReportsFailureBackwardAndPastTheEnd) {
  EXPECT_EQ(reader->seek(0), 0);
  EXPECT_EQ(reader->seek(250), 0);
  EXPECT_EQ(reader->file_pos, 250);
  EXPECT_EQ(reader->seek(100), -1);
  EXPECT_EQ(reader->file_pos, 250);
  EXPECT_EQ(reader->seek(7000), -1);
  EXPECT_EQ(reader->file_pos, sound_frames);
}

TEST_F(Stream, FailedReadWhileSkippingThrowsTheSeekErrorText) {
  expect_frames(read(0, 50).data(), 0, 50, 1, oracle);
  const int fd = open_descriptor(fifo, O_RDONLY);
  if (fd < 0) GTEST_SKIP() << "cannot find libsndfile's descriptor";
  break_descriptor(fd);
  try {
    read(4000, 50);  // skips from 1024 to 3488
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "readsnd::FileObj::seek error \n");
  }
}

}  // namespace
