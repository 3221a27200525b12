// Files that are not sounds, or sounds cut short: either the file does not
// open, or it reads as far as its data goes and silence after.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/soundfile/file_obj.hpp"
#include "tests/analysis/soundfile/indexed_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace ondrel::test;
using namespace ondrel::test::soundfile;

constexpr std::int64_t sound_frames = 400;

// Bytes of the file, made from those of a whole indexed float WAV and the
// offset of its sample data.
struct DamageCase {
  const char* name;
  std::function<std::string(const std::string& wav, std::size_t data_at)> make;
  bool may_open;  // whether libsndfile could reasonably open what is left
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }


class Damaged : public testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, NeverCrashesAndNeverInventsFrames) {
  const DamageCase& c = GetParam();
  TempDir dir;
  const std::string whole = dir.file("whole.wav");
  write_indexed(whole, sound_frames, 1);
  const std::string wav = read_file(whole);
  const std::size_t data_tag = wav.find("data");
  ASSERT_NE(data_tag, std::string::npos);
  const std::string path = dir.file("damaged.wav");
  write_file(path, c.make(wav, data_tag + 8));

  readsnd::FileObj reader(path.c_str());
  if (reader.handle == nullptr) return;  // refused at opening: the driver reports it
  EXPECT_TRUE(c.may_open) << "opened with " << reader.info.frames << " frames";
  ASSERT_EQ(reader.info.channels, 1);
  ASSERT_LE(reader.info.frames, sound_frames);
  // Whatever the file still delivers is the sound's beginning; the rest is silence.
  const Oracle oracle = indexed_oracle(reader.info.frames);
  const std::vector<std::pair<std::int64_t, std::int64_t>> requests = {
      {-100, 50}, {0, 60}, {300, 200}, {150, 4410}, {1000, 50}, {0, 60}};
  for (const auto& [start, count] : requests) {
    SCOPED_TRACE("read(" + std::to_string(start) + ", " + std::to_string(count) + ")");
    std::vector<float> out(static_cast<std::size_t>(count), -1.0f);
    reader.read_into(start, count, out.data());
    expect_frames(out.data(), start, count, 1, oracle);
    expect_ring(reader, oracle);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged,
    testing::Values(
        DamageCase{"empty", [](const std::string&, std::size_t) { return std::string(); }, false},
        DamageCase{"text", [](const std::string&, std::size_t) {
                     return std::string("Spectral_Estimation\nFirst_Window_Begining 0.1\n");
                   }, false},
        DamageCase{"png_like", [](const std::string&, std::size_t) {
                     std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
                     png.append(200, '\x7f');
                     return png;
                   }, false},
        DamageCase{"riff_tag_only", [](const std::string& wav, std::size_t) {
                     return wav.substr(0, 12);
                   }, false},
        DamageCase{"cut_inside_the_header", [](const std::string& wav, std::size_t data_at) {
                     return wav.substr(0, data_at / 2);
                   }, false},
        DamageCase{"cut_after_the_header", [](const std::string& wav, std::size_t data_at) {
                     return wav.substr(0, data_at);
                   }, true},
        DamageCase{"cut_mid_frame", [](const std::string& wav, std::size_t data_at) {
                     return wav.substr(0, data_at + 4 * 150 + 2);
                   }, true},
        DamageCase{"cut_mid_data", [](const std::string& wav, std::size_t data_at) {
                     return wav.substr(0, data_at + 4 * 333);
                   }, true},
        DamageCase{"garbage_after_the_data", [](const std::string& wav, std::size_t) {
                     return wav + std::string(1000, '\x55');
                   }, true}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

}  // namespace
