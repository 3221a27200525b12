#include "analysis/companion_sound/companion_sound.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/sound_channel.hpp"
#include "cli/status.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::companion_sound {
namespace {

using cli::Failure;
using cli::SoundChannel;
using cli::Status;

TEST(OpenSound, RefusesWhatCannotBeAnalysedNamingTheFile) {
  test::TempDir dir;
  const std::string mono = dir.file("mono.wav");
  test::write_sound(mono, std::vector<float>(100, 0.25f), 44100);
  const std::string stereo = dir.file("stereo.wav");
  test::write_sound(stereo, std::vector<float>(200, 0.25f), 44100, 2);
  const std::string empty = dir.file("empty.wav");
  test::write_sound(empty, {}, 44100);
  const std::string empty_stereo = dir.file("empty-stereo.wav");
  test::write_sound(empty_stereo, {}, 44100, 2);
  const std::string text = dir.file("text.wav");
  test::write_file(text, "not a sound\n");

  EXPECT_EQ(open_sound(mono, std::nullopt).reader->info.frames, 100);
  const SoundChannel second{false, 2};
  const struct {
    std::string path;
    std::optional<SoundChannel> channel;
    Status status;
    std::string message;
  } cases[] = {
      {dir.file("missing.wav"), std::nullopt, Status::input_unreadable,
       "cannot open sound '" + dir.file("missing.wav") + "': No such file or directory"},
      {text, std::nullopt, Status::input_unreadable, "cannot open sound '" + text + "'"},
      {empty, std::nullopt, Status::input_unusable, "sound '" + empty + "' holds no frames"},
      {empty_stereo, second, Status::input_unusable, "sound '" + empty_stereo + "' holds no frames"},
      {stereo, std::nullopt, Status::input_unusable,
       "sound '" + stereo + "' has 2 channels; choose one with --channel N (1 to 2) or --channel mix"},
      {stereo, SoundChannel{false, 3}, Status::usage,
       "sound '" + stereo + "' has 2 channels; there is no channel 3 (--channel 1 to 2, or mix)"},
      {mono, second, Status::usage, "sound '" + mono + "' has 1 channel; there is no channel 2 (--channel 1, or mix)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      open_sound(c.path, c.channel);
      ADD_FAILURE() << "no error";
    } catch (const Failure& e) {
      EXPECT_EQ(e.status(), c.status);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// A mono sound is read from its own file whatever --channel says (1 and mix
// both name its channel), so the analysis sees exactly what ondrel sees.
TEST(OpenSound, AMonoSoundIsReadFromItsOwnFile) {
  test::TempDir dir;
  const std::string mono = dir.file("mono.wav");
  test::write_sound(mono, test::decaying_modes({{440.0, 0.5, 3.0}}, 8000.0, 1000), 8000, 1,
                    SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  for (const std::optional<SoundChannel> channel :
       {std::optional<SoundChannel>{}, std::optional(SoundChannel{false, 1}), std::optional(SoundChannel{true, 0})}) {
    const CompanionSound s = open_sound(mono, channel);
    EXPECT_EQ(s.reader->info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(s.reader->info.frames, 1000);
    EXPECT_EQ(s.channel_note, "");
  }
}

// Every sample of a whole file, interleaved, as libsndfile delivers them.
std::vector<float> samples_of(const std::string& path, int& channels) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<float> x(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(f, x.data(), info.frames);
  sf_close(f);
  channels = info.channels;
  return x;
}

struct ChannelCase {
  const char* name;
  int format;       // of the multichannel file
  int channels;     // its count
  std::optional<int> pick;  // 1-based; none: mix
  std::int64_t frames;
};

class ChannelCopy : public testing::TestWithParam<ChannelCase> {};

// Each channel holds its own decaying sinusoid; the copy holds the chosen
// one, or the mean, sample for sample as the file's reader delivers them
// (16-bit samples too: a float holds each exactly), at the file's rate and
// length, across the copy's chunks.
TEST_P(ChannelCopy, HoldsTheChosenChannelSampleForSample) {
  const ChannelCase& c = GetParam();
  test::TempDir dir;
  constexpr int rate = 22050;
  std::vector<std::vector<float>> channels;
  for (int k = 0; k < c.channels; ++k) {
    channels.push_back(test::decaying_modes({{300.0 * (k + 1), 0.4, 2.0 + k, 0.5 * k}}, rate, c.frames));
  }
  const std::string path = dir.file("multi");
  test::write_sound(path, test::interleaved(channels), rate, c.channels, c.format);

  int count = 0;
  const std::vector<float> file = samples_of(path, count);
  ASSERT_EQ(count, c.channels);
  std::vector<std::vector<float>> read(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < file.size(); ++i) read[i % std::size_t(count)].push_back(file[i]);
  const std::vector<float> expected = c.pick ? read[std::size_t(*c.pick - 1)] : test::channel_mean(read);

  const SoundChannel choice = c.pick ? SoundChannel{false, *c.pick} : SoundChannel{true, 0};
  const CompanionSound s = open_sound(path, choice);
  ASSERT_EQ(s.reader->info.channels, 1);
  EXPECT_EQ(s.reader->info.samplerate, rate);
  ASSERT_EQ(s.reader->info.frames, c.frames);
  std::vector<float> got(static_cast<std::size_t>(c.frames) + 10, -1.0f);
  s.reader->read_into(0, c.frames + 10, got.data());
  for (std::int64_t f = 0; f < c.frames; ++f) {
    ASSERT_EQ(got[std::size_t(f)], expected[std::size_t(f)]) << "frame " << f;
  }
  for (std::int64_t f = c.frames; f < c.frames + 10; ++f) EXPECT_EQ(got[std::size_t(f)], 0.0f);
  EXPECT_EQ(s.channel_note, c.pick ? ", channel " + std::to_string(*c.pick)
                                   : ", mix of " + std::to_string(c.channels) + " channels");
  // The chosen channel is the sinusoid that was put there.
  if (c.pick && c.format == (SF_FORMAT_WAV | SF_FORMAT_FLOAT)) {
    EXPECT_EQ(got[100], channels[std::size_t(*c.pick - 1)][100]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelCopy,
    testing::Values(ChannelCase{"float_first", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 1, 5000},
                    ChannelCase{"float_second", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 2, 5000},
                    ChannelCase{"float_mix", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, std::nullopt, 5000},
                    ChannelCase{"pcm16_second", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 2, 5000},
                    ChannelCase{"pcm16_mix", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, std::nullopt, 5000},
                    ChannelCase{"flac24_third_of_three_over_chunks", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 3, 3, 70001},
                    ChannelCase{"aiff_mix_of_three_over_chunks", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 3, std::nullopt,
                                70001}),
    [](const testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ondrel::companion_sound

namespace ondrel::companion_sound {
namespace {

// The rates every companion serves, and what lies outside them, refused
// from the header before any sample is read.
TEST(OpenSound, ServesTheRatesRenderWrites) {
  test::TempDir dir;
  const struct {
    int rate;
    bool served;
  } cases[] = {{999, false}, {1000, true}, {768000, true}, {768001, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::string path = dir.file("r" + std::to_string(c.rate) + ".wav");
    test::write_sound(path, std::vector<float>(64, 0.25f), c.rate);
    if (c.served) {
      EXPECT_EQ(open_sound(path, std::nullopt).reader->info.samplerate, c.rate);
      continue;
    }
    try {
      open_sound(path, std::nullopt);
      ADD_FAILURE() << "no error";
    } catch (const cli::Failure& e) {
      EXPECT_EQ(e.status(), cli::Status::input_unusable);
      EXPECT_EQ(std::string(e.what()), "sound '" + path + "' has a sample rate of " + std::to_string(c.rate) +
                                           " Hz; the companions read sounds of 1000 to 768000 Hz");
    }
  }
}

// A stereo 16-bit file of 2^29 + 1 frames, sparse on disk: its channel's
// copy and the caller's whole copy would hold one sample per frame each,
// 2^30 + 2 in all; refused from the header, before the copy is made. With
// no whole copy of the caller's, the bound is not reached.
TEST(OpenSound, RefusesMoreSamplesAtOnceThanTheBound) {
  test::TempDir dir;
  const std::string path = dir.file("long.wav");
  test::write_sound(path, std::vector<float>(2, 0.0f), 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::int64_t frames = (std::int64_t{1} << 29) + 1;
  const std::uint32_t data_bytes = std::uint32_t(frames * 4);
  {
    // The RIFF and data sizes of the canonical 44-byte header.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::uint32_t riff = data_bytes + 36;
    f.seekp(4);
    f.write(reinterpret_cast<const char*>(&riff), 4);
    f.seekp(40);
    f.write(reinterpret_cast<const char*>(&data_bytes), 4);
  }
  std::filesystem::resize_file(path, 44 + std::uintmax_t(data_bytes));
  try {
    open_sound(path, SoundChannel{false, 1}, SoundUse{1});
    ADD_FAILURE() << "no error";
  } catch (const cli::Failure& e) {
    EXPECT_EQ(e.status(), cli::Status::input_unusable);
    EXPECT_EQ(std::string(e.what()), "sound '" + path + "' would hold 1073741826 samples at once, more than the "
                                     "1073741824 allowed (sample rate 44100 Hz, 536870913 frames)");
  }
}

}  // namespace
}  // namespace ondrel::companion_sound
