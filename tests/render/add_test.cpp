// ondrel-render playing a JSON model from its onset, and --add: a sound
// mixed into the rendering frame by frame, before the level rule. The check
// users make: a recording's model rendered with the fit's residual added
// gives the recording back.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "models/model_file.hpp"
#include "models/model_json.hpp"
#include "synthesis/model_samples.hpp"
#include "tests/render/render_test_util.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::test::CliResult;
using ondrel::test::read_sound;
using ondrel::test::run_render;
using ondrel::test::TempDir;

constexpr int rate = 44100;

struct TrueMode {
  double frequency, amplitude, bandwidth, phase;  // amplitude a: the mode is 2 a exp(-pi bw t) sin(2 pi f t + phase)
};

long double mode_at(const TrueMode& m, long double t) {
  const long double pi = std::numbers::pi_v<long double>;
  return 2.0L * m.amplitude * std::exp(-pi * m.bandwidth * t) * std::sin(2.0L * pi * m.frequency * t + m.phase);
}

// The sum of modes started at frame onset, 0 before it.
long double modes_at(const std::vector<TrueMode>& modes, std::int64_t onset, std::int64_t n) {
  if (n < onset) return 0.0L;
  const long double t = (long double)(n - onset) / (long double)rate;
  long double sum = 0.0L;
  for (const TrueMode& m : modes) sum += mode_at(m, t);
  return sum;
}

ondrel::models::JsonModel json_model(const std::vector<TrueMode>& modes, double onset_s, std::int64_t frames) {
  ondrel::models::JsonModel json;
  json.sound = ondrel::models::JsonSound{std::string("recording.wav"), double(rate), frames};
  json.onset_s = onset_s;
  for (const TrueMode& m : modes) {
    json.resonances.push_back(ondrel::models::json_resonance(m.frequency, m.amplitude, m.bandwidth));
    json.resonances.back().phase_rad = m.phase;
  }
  return json;
}

// Energy of a - b over the energy of b, in dB.
double error_db(const std::vector<float>& a, const std::vector<float>& b) {
  long double error = 0.0L, energy = 0.0L;
  for (std::size_t n = 0; n < b.size(); ++n) {
    const long double d = (long double)a[n] - (long double)b[n];
    error += d * d;
    energy += (long double)b[n] * b[n];
  }
  return double(10.0L * std::log10(error / energy));
}

class RenderAdd : public ::testing::Test {
 protected:
  // A recording of two modes that start after 0.5 s of noise, with noise
  // throughout; a model that misses them a little (frequency, amplitude,
  // bandwidth and phase off), as a fit does; and its residual, the
  // recording less the model's formula, computed here in long double.
  void SetUp() override {
    const std::vector<TrueMode> truth{{440.0, 0.2, 3.0, 0.7}, {1234.5, 0.08, 11.0, -2.1}};
    const std::vector<TrueMode> fitted{{440.02, 0.199, 3.01, 0.701}, {1234.4, 0.0805, 10.9, -2.09}};
    const std::vector<float> noise = ondrel::test::decaying_modes({}, rate, frames, 1e-4, 5);
    recording.resize(frames);
    std::vector<float> residual(frames);
    for (std::int64_t n = 0; n < frames; ++n) {
      const std::size_t k = std::size_t(n);
      recording[k] = float(modes_at(truth, onset, n) + (long double)noise[k]);
      residual[k] = float((long double)recording[k] - modes_at(fitted, onset, n));
    }
    ondrel::test::write_sound(dir.file("recording.wav"), recording, rate);
    ondrel::test::write_sound(dir.file("residual.wav"), residual, rate);
    ondrel::test::write_file(dir.file("model.json"),
                             ondrel::models::write_json_model(json_model(fitted, 0.5, frames)));
  }

  static constexpr std::int64_t frames = 66150;  // 1.5 s
  static constexpr std::int64_t onset = 22050;   // 0.5 s
  TempDir dir;
  std::vector<float> recording;
};

TEST_F(RenderAdd, TheModelWithItsResidualGivesBackTheRecording) {
  const CliResult r = run_render({"--phase", "model", "--normalize", "never", "--add", dir.file("residual.wav"),
                                  dir.file("model.json"), dir.file("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("the resonances start at the model's onset, 0.500 s (frame 22050)\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("added '" + dir.file("residual.wav") + "': 66150 frames\n"), std::string::npos) << r.out;
  const ondrel::test::Sound out = read_sound(dir.file("out.wav"));
  EXPECT_EQ(out.sample_rate, rate);
  ASSERT_EQ(out.samples.size(), recording.size());
  const double db = error_db(out.samples, recording);
  RecordProperty("error_db", std::to_string(db));
  EXPECT_LT(db, -90.0);
  // The floats' rounding is all that is left: well below -90 dB.
  EXPECT_LT(db, -120.0) << "measured " << db << " dB";
  // Before the onset the output is the residual alone: the recording's noise.
  for (std::int64_t n = 0; n < onset; ++n) ASSERT_EQ(out.samples[std::size_t(n)], recording[std::size_t(n)]) << n;
}

// Without --add, the model alone: exactly silent before its onset, the
// modes from it (the recording less its noise and the fit's misses).
TEST_F(RenderAdd, AJsonModelSoundsFromItsOnset) {
  ASSERT_EQ(run_render({"-q", "--normalize", "never", dir.file("model.json"), dir.file("model.wav")}).status, 0);
  const std::vector<float> model = read_sound(dir.file("model.wav")).samples;
  ASSERT_EQ(model.size(), recording.size());
  for (std::int64_t n = 0; n < onset; ++n) ASSERT_EQ(model[std::size_t(n)], 0.0f) << n;
  EXPECT_NE(model[std::size_t(onset) + 1], 0.0f);
  EXPECT_LT(error_db(model, recording), -30.0);
  // What render_model_samples promises a caller (refine's residual): these
  // samples before the rounding, bit for bit.
  const std::vector<double> samples = ondrel::synthesis::render_model_samples(
      ondrel::models::read_model_file(dir.file("model.json")), rate, std::size_t(frames),
      ondrel::synthesis::PhaseMode::model, 1);
  for (std::size_t n = 0; n < samples.size(); ++n) ASSERT_EQ(float(samples[n]), model[n]) << n;

  // A rendering that ends at the onset is silent, and says why.
  const CliResult r = run_render({"-q", "-d", "0.5", dir.file("model.json"), dir.file("short.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "ondrel-render: note: the onset of '" + dir.file("model.json") +
                       "' (0.5 s) lies at or beyond the rendering's end (0.500 s); its resonances are silent\n");
  const std::vector<float> silent = read_sound(dir.file("short.wav")).samples;
  EXPECT_EQ(silent, std::vector<float>(22050, 0.0f));
}

// The level rule measures the mixed sound: a quiet model with a loud added
// sound is scaled so that the mix peaks at -1 dBFS.
TEST_F(RenderAdd, TheLevelRuleSeesTheMix) {
  std::vector<float> loud(std::size_t(frames), 0.0f);
  loud[100] = 3.0f;
  ondrel::test::write_sound(dir.file("loud.wav"), loud, rate);
  const CliResult r = run_render({"-q", "--add", dir.file("loud.wav"), dir.file("model.json"), dir.file("out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<float> out = read_sound(dir.file("out.wav")).samples;
  EXPECT_FLOAT_EQ(out[100], float(0.8912509381337456));
  double peak = 0.0;
  for (const float x : out) peak = std::max(peak, double(std::abs(x)));
  EXPECT_FLOAT_EQ(float(peak), float(0.8912509381337456));
}

// A longer sound is cut at the rendering's end, with a note; a shorter one
// simply ends.
TEST_F(RenderAdd, AnAddedSoundLongerThanTheRenderingIsCutAShorterOneEnds) {
  ondrel::test::write_sound(dir.file("long.wav"), std::vector<float>(std::size_t(frames) + 10, 0.25f), rate);
  CliResult r = run_render({"-q", "-p", "zero", "--normalize", "never", "--add", dir.file("long.wav"), "-d", "1",
                            dir.file("model.json"), dir.file("long_out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "ondrel-render: note: sound '" + dir.file("long.wav") +
                       "' (--add) is 22060 frames longer than the rendering (44100 frames); they are left out\n");
  std::vector<float> out = read_sound(dir.file("long_out.wav")).samples;
  ASSERT_EQ(out.size(), 44100u);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + onset, [](float x) { return x == 0.25f; }));
  EXPECT_NE(out[std::size_t(onset) + 1], 0.25f);

  ondrel::test::write_sound(dir.file("short.wav"), std::vector<float>(100, 0.25f), rate);
  r = run_render({"-q", "-p", "zero", "--normalize", "never", "--add", dir.file("short.wav"), "-d", "1",
                  dir.file("model.json"), dir.file("short_out.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  out = read_sound(dir.file("short_out.wav")).samples;
  ASSERT_EQ(out.size(), 44100u);
  EXPECT_EQ(out[99], 0.25f);
  EXPECT_EQ(out[100], 0.0f);
}

TEST_F(RenderAdd, ASoundOfSeveralChannelsAddsTheChosenOne) {
  std::vector<float> left(1000, 0.5f), right(1000, -0.25f);
  ondrel::test::write_sound(dir.file("stereo.wav"), ondrel::test::interleaved({left, right}), rate, 2);
  for (const auto& [channel, value] : {std::pair{"1", 0.5f}, std::pair{"2", -0.25f}, std::pair{"mix", 0.125f}}) {
    SCOPED_TRACE(channel);
    const CliResult r = run_render({"-p", "zero", "--normalize", "never", "-d", "0.1", "--add",
                                    dir.file("stereo.wav"), "--channel", channel, dir.file("model.json"),
                                    dir.file("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string note = std::string(channel) == "mix" ? ", mix of 2 channels" : std::string(", channel ") + channel;
    EXPECT_NE(r.out.find("added '" + dir.file("stereo.wav") + "'" + note + ": 1000 frames\n"), std::string::npos)
        << r.out;
    const std::vector<float> out = read_sound(dir.file("out.wav")).samples;
    EXPECT_EQ(out[999], value);
  }
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;  // before the model and the output; "@" is the folder
  int status;
  std::string message;  // "@" is the folder
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RenderAddRefuses : public ::testing::TestWithParam<Refusal> {
 protected:
  TempDir dir;
};

std::string in_folder(std::string text, const std::string& folder) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
    text.replace(at, 1, folder);
  return text;
}

TEST_P(RenderAddRefuses, WithItsMessageAndWritesNothing) {
  const std::string folder = dir.file("");
  ondrel::test::write_sound(dir.file("r48.wav"), std::vector<float>(100, 0.1f), 48000);
  ondrel::test::write_sound(dir.file("stereo.wav"), std::vector<float>(200, 0.1f), rate, 2);
  ondrel::test::write_sound(dir.file("out.wav"), std::vector<float>(100, 0.1f), rate);
  ondrel::test::write_file(dir.file("model.json"),
                           ondrel::models::write_json_model(json_model({{440.0, 0.1, 3.0, 0.0}}, 0.05, 4410)));
  std::vector<std::string> args;
  for (const std::string& a : GetParam().args) args.push_back(in_folder(a, folder));
  args.push_back(dir.file("model.json"));
  args.push_back(dir.file(GetParam().status == 4 ? "out.wav" : "new.wav"));
  const CliResult r = run_render(args);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.err, in_folder(GetParam().message, folder));
  EXPECT_EQ(read_sound(dir.file("out.wav")).samples, std::vector<float>(100, 0.1f));
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.wav")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderAddRefuses,
    ::testing::Values(
        Refusal{"AnotherRate", {"--add", "@r48.wav"}, 3,
                "ondrel-render: sound '@r48.wav' (--add) has a sample rate of 48000 Hz, the rendering's is 44100 Hz; "
                "its frames would not line up (give -r, or resample the sound)\n"},
        Refusal{"SeveralChannelsWithoutAChoice", {"--add", "@stereo.wav"}, 3,
                "ondrel-render: sound '@stereo.wav' has 2 channels; choose one with --channel N (1 to 2) or "
                "--channel mix\n"},
        Refusal{"NoSuchChannel", {"--add", "@stereo.wav", "--channel", "3"}, 1,
                "ondrel-render: sound '@stereo.wav' has 2 channels; there is no channel 3 (--channel 1 to 2, or "
                "mix)\n"},
        Refusal{"NoSuchSound", {"--add", "@none.wav"}, 2,
                "ondrel-render: cannot open sound '@none.wav': No such file or directory\n"},
        Refusal{"TheOutput", {"--add", "@out.wav"}, 4,
                "ondrel-render: cannot write '@out.wav': it is the sound given with --add\n"},
        Refusal{"AChannelWithoutASound", {"--channel", "1"}, 1,
                "ondrel-render: --channel needs --add (it chooses the added sound's channel)\n"
                "Try 'ondrel-render --help' for more information.\n"},
        Refusal{"AnEmptyName", {"--add", ""}, 1,
                "ondrel-render: invalid value '' for option --add (a sound file)\n"
                "Try 'ondrel-render --help' for more information.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
