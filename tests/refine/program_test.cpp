// ondrel-refine end to end, in process: arguments in; status, messages and
// files out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/status.hpp"
#include "models/model_file.hpp"
#include "models/model_json.hpp"
#include "refine/run.hpp"
#include "refine/selection.hpp"
#include "synthesis/model_samples.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::cli::Status;
using ondrel::test::TempDir;

struct Result {
  int status;
  std::string out, err;
};

// Runs the program's entry point in this process, with its name put in front as argv[0]. The
// pointers in argv refer to the strings in args, so args must not change once they are taken. Both
// streams are captured separately, which lets tests tell reports from error messages.
Result refine(std::vector<std::string> args) {
  args.insert(args.begin(), "ondrel-refine");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status = ondrel::refine::run(int(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}


// Two modes, 1.5 s at 44.1 kHz, and a max model of them as the analysis
// would leave it: slightly off, with a noise peak.
struct Fixture {
  // Declared first because the paths below are made from it during construction; members are
  // initialised in declaration order.
  TempDir dir;
  std::string sound = dir.file("two.wav");
  std::string model = dir.file("two.max");
  Fixture() {
    const std::vector<float> x =
        ondrel::test::decaying_modes({{440.0, 0.4, 1.5, 0.3}, {1210.0, 0.2, 4.0, 1.0}}, 44100.0, 66150, 1e-4, 2);
    ondrel::test::write_sound(sound, x, 44100);
    // Each line holds an index, then frequency, amplitude and bandwidth. The first two miss the
    // true modes by 0.3 and 0.4 Hz and have bandwidths that are too wide; the third, at 3333.3 Hz,
    // matches no mode in the sound.
    ondrel::test::write_file(model, "0, 440.3 0.18 2.1;\n1, 1209.6 0.09 5.2;\n2, 3333.3 0.00001 1.0;\n");
  }
};

// Sorted, so that a directory's content can be compared with a fixed list.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file the codes ask for, in ondrel's layouts; the JSON file holds the
// refined values with their deviations, and the noise peak is gone.
TEST(RefineProgram, WritesEveryOutputOfTheRefinedModel) {
  Fixture f;
  const std::string base = f.dir.file("out");
  const Result r = refine({"-S", f.sound, "-M", f.model, "-O", "iomj", base});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("refined 3 resonances"), std::string::npos) << r.out;
  for (const char* suffix : {".FIL.sdif", ".FOF.sdif", ".max"}) {
    SCOPED_TRACE(suffix);
    const ondrel::models::ModelFile m = ondrel::models::read_model_file(base + suffix);
    ASSERT_EQ(m.resonances.size(), 2u);
    EXPECT_NEAR(m.resonances[0].frequency, 440.0, 0.01);
    EXPECT_NEAR(m.resonances[1].frequency, 1210.0, 0.01);
  }
  const ondrel::models::JsonModel j =
      ondrel::models::parse_json_model(ondrel::test::read_file(base + ".json"), base + ".json");
  ASSERT_EQ(j.resonances.size(), 2u);
  ASSERT_TRUE(j.sound && j.sound->sample_rate);
  EXPECT_EQ(*j.sound->sample_rate, 44100.0);
  EXPECT_EQ(j.sound->frames, std::optional<std::int64_t>(66150));
  ASSERT_TRUE(j.noise_rms);
  EXPECT_NEAR(*j.noise_rms / 1e-4, 1.0, 0.2);
  // decaying_modes takes the peak amplitude 2 a. The values are the modes'
  // at the onset, where the attack ends: within the first milliseconds of
  // a sound that starts at its first frame.
  const double onset = j.onset_s;
  EXPECT_GE(onset, 0.0);
  EXPECT_LT(onset, 0.005);
  const double truth[2][4] = {{440.0, 0.2, 1.5, 0.3}, {1210.0, 0.1, 4.0, 0.0}};
  for (std::size_t k = 0; k < 2; ++k) {
    const ondrel::models::JsonResonance& x = j.resonances[k];
    ASSERT_TRUE(x.frequency_std_hz && x.bandwidth_std_hz && x.amplitude_std && x.phase_rad);
    EXPECT_NEAR(x.frequency_hz, truth[k][0], 5.0 * *x.frequency_std_hz);
    EXPECT_NEAR(x.amplitude, truth[k][1] * std::exp(-M_PI * truth[k][2] * onset), 5.0 * *x.amplitude_std);
    EXPECT_NEAR(x.bandwidth_hz, truth[k][2], 5.0 * *x.bandwidth_std_hz);
    EXPECT_FALSE(x.split_from.has_value());
  }
  EXPECT_NEAR(std::remainder(*j.resonances[0].phase_rad - (0.3 + 2.0 * M_PI * 440.0 * onset), 2.0 * M_PI), 0.0, 0.01);
  // The fit leaves noise alone: its residual stands at the noise's level.
  ASSERT_TRUE(j.fit);
  EXPECT_NEAR(j.fit->residual_over_noise, 1.0, 0.3);
  EXPECT_FALSE(j.fit->bands.empty());
}

// --residual writes the sound less the model as the model plays (its
// phases, from its onset): added back to the model's samples it gives the
// sound to float precision, and over the decay it holds the noise alone,
// before the onset everything the sound holds there. Without -M or -P the
// sound's own seeds are fitted, and --attack writes the strike's
// components (none in a sound of free decays) as a JSON document.
TEST(RefineProgram, TheResidualIsTheSoundLessTheModel) {
  TempDir dir;
  const std::string sound = dir.file("late.wav");
  // 0.25 s of silence, then two modes.
  std::vector<float> x(11025, 0.0f);
  const std::vector<float> modes =
      ondrel::test::decaying_modes({{440.0, 0.4, 1.5, 0.3}, {1210.0, 0.2, 4.0, 1.0}}, 44100.0, 66150, 1e-4, 2);
  x.insert(x.end(), modes.begin(), modes.end());
  ondrel::test::write_sound(sound, x, 44100);
  const std::string base = dir.file("fit");
  for (const std::vector<std::string>& seeded : {std::vector<std::string>{"-M", dir.file("m.max")}, std::vector<std::string>{}}) {
    ondrel::test::write_file(dir.file("m.max"), "0, 440.3 0.18 2.1;\n1, 1209.6 0.09 5.2;\n");
    std::vector<std::string> args{"-q", "-S", sound, "-O", "j", "--residual", dir.file("r.wav"), "--attack", dir.file("a.json")};
    args.insert(args.end(), seeded.begin(), seeded.end());
    args.push_back(base);
    const Result r = refine(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const ondrel::models::ModelFile model = ondrel::models::read_model_file(base + ".json");
    ASSERT_TRUE(model.json);
    EXPECT_NEAR(model.onset_s, 0.25, 0.002);
    const ondrel::test::Sound residual = ondrel::test::read_sound(dir.file("r.wav"));
    ASSERT_EQ(residual.samples.size(), x.size());
    const std::vector<double> played =
        ondrel::synthesis::render_model_samples(model, 44100.0, x.size(), ondrel::synthesis::PhaseMode::model, 1, 1);
    double worst = 0.0, decay_power = 0.0;
    std::size_t decay_frames = 0;
    const std::size_t onset = std::size_t(std::llround(model.onset_s * 44100.0));
    for (std::size_t k = 0; k < x.size(); ++k) {
      worst = std::max(worst, std::abs(played[k] + double(residual.samples[k]) - double(x[k])));
      if (k < onset) {
        EXPECT_EQ(residual.samples[k], x[k]) << k;
      } else {
        decay_power += double(residual.samples[k]) * double(residual.samples[k]);
        ++decay_frames;
      }
    }
    EXPECT_LT(worst, 0.4 * 0x1p-24);  // the residual's rounding to float, at most
    const double residual_rms = std::sqrt(decay_power / double(decay_frames));
    EXPECT_NEAR(residual_rms / 1e-4, 1.0, 0.2);
    const ondrel::models::JsonModel attack =
        ondrel::models::parse_json_model(ondrel::test::read_file(dir.file("a.json")), "a.json");
    EXPECT_TRUE(attack.resonances.empty());
    EXPECT_EQ(attack.onset_s, model.onset_s);
  }
}

// A model of no resonance (an analysis that found nothing) is no error:
// the sound's own modes are found without it.
TEST(RefineProgram, AnEmptyModelLeavesTheSoundsOwnModes) {
  Fixture f;
  ondrel::test::write_file(f.dir.file("empty.max"), "");
  const std::string base = f.dir.file("o");
  const Result r = refine({"-q", "-S", f.sound, "-M", f.dir.file("empty.max"), "-O", "j", base});
  ASSERT_EQ(r.status, 0) << r.err;
  const ondrel::models::JsonModel j = ondrel::models::parse_json_model(ondrel::test::read_file(base + ".json"), "o");
  ASSERT_GE(j.resonances.size(), 2u);
  for (const double f0 : {440.0, 1210.0}) {
    EXPECT_TRUE(std::any_of(j.resonances.begin(), j.resonances.end(), [&](const ondrel::models::JsonResonance& x) {
      return x.frequency_std_hz && std::abs(x.frequency_hz - f0) <= 5.0 * *x.frequency_std_hz + 1e-6;
    })) << f0;
  }
}

// Sounds far from a sum of decaying modes, and rates at the ends of the
// range: a model, or a clear message. A model never holds a value that is
// not finite, and played from its onset it never stands above the
// recording's own peak (1 dB spared for a model's smoother attack).
struct DifficultSound {
  const char* name;
  int rate;
  std::vector<float> (*make)(int rate);
};

std::vector<float> silence(int rate) { return std::vector<float>(std::size_t(rate), 0.0f); }
std::vector<float> dc(int rate) { return std::vector<float>(std::size_t(rate), 0.5f); }
std::vector<float> click(int rate) {
  std::vector<float> x(std::size_t(rate), 0.0f);
  x[std::size_t(rate / 10)] = 0.9f;
  return x;
}
std::vector<float> loud_noise(int rate) {
  std::vector<float> x(static_cast<std::size_t>(rate));
  std::uint32_t state = 12345;
  for (float& v : x) {
    state = state * 1664525u + 1013904223u;
    v = float(double(state) / 2147483648.0 - 1.0);
  }
  return x;
}
std::vector<float> clipped(int rate) {
  std::vector<float> x = ondrel::test::decaying_modes({{440.0, 3.0, 1.0, 0.2}, {1320.0, 1.0, 3.0, 0.0}}, double(rate),
                                                      rate, 1e-4, 4);
  for (float& v : x) v = std::clamp(v, -1.0f, 1.0f);
  return x;
}
std::vector<float> modes(int rate) {
  return ondrel::test::decaying_modes({{440.0, 0.4, 2.0, 0.3}, {0.3 * rate, 0.2, 6.0, 1.0}}, double(rate), rate / 2,
                                      1e-4, 5);
}
std::vector<float> nine_ms(int rate) {
  return ondrel::test::decaying_modes({{2000.0, 0.5, 50.0, 0.3}}, double(rate), rate * 9 / 1000, 1e-4, 6);
}

class DifficultSounds : public ::testing::TestWithParam<DifficultSound> {};

TEST_P(DifficultSounds, GiveAModelNoLouderThanTheRecordingOrAClearMessage) {
  const DifficultSound& c = GetParam();
  TempDir dir;
  const std::vector<float> x = c.make(c.rate);
  ondrel::test::write_sound(dir.file("s.wav"), x, c.rate);
  const std::string base = dir.file("o");
  const Result r = refine({"-q", "-S", dir.file("s.wav"), "-O", "j", base});
  if (r.status != 0) {
    EXPECT_EQ(r.status, ondrel::cli::code(Status::input_unusable)) << r.err;
    EXPECT_EQ(r.err.rfind("ondrel-refine: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(entries(dir.path().string()) == std::vector<std::string>{"s.wav"});
    return;
  }
  const ondrel::models::ModelFile model = ondrel::models::read_model_file(base + ".json");
  for (const ondrel::models::ModelResonance& m : model.resonances) {
    EXPECT_TRUE(std::isfinite(m.frequency) && std::isfinite(m.amplitude) && std::isfinite(m.bandwidth));
  }
  const std::vector<double> played =
      ondrel::synthesis::render_model_samples(model, double(c.rate), x.size(), ondrel::synthesis::PhaseMode::model, 1, 1);
  double recorded = 0.0, rendered = 0.0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    recorded = std::max(recorded, double(std::abs(x[k])));
    rendered = std::max(rendered, std::abs(played[k]));
  }
  EXPECT_LE(rendered, recorded * std::pow(10.0, 1.0 / 20.0)) << model.resonances.size() << " resonances";
}

INSTANTIATE_TEST_SUITE_P(Rows, DifficultSounds,
                         ::testing::Values(DifficultSound{"silence", 44100, silence}, DifficultSound{"dc", 44100, dc},
                                           DifficultSound{"click", 44100, click},
                                           DifficultSound{"full_scale_noise", 44100, loud_noise},
                                           DifficultSound{"clipped", 44100, clipped},
                                           DifficultSound{"at_8_khz", 8000, modes},
                                           DifficultSound{"at_384_khz", 384000, modes},
                                           DifficultSound{"nine_ms", 44100, nine_ms}),
                         [](const ::testing::TestParamInfo<DifficultSound>& i) { return std::string(i.param.name); });

// -P runs ondrel's analysis first, with the preset's iterations or -i of
// them; --max-resonances cuts the result.
TEST(RefineProgram, AnalysesWithAPresetFirst) {
  Fixture f;
  const std::string preset = std::string(ONDREL_SOURCE_DIR) + "/examples/bell.preset";
  const std::string base = f.dir.file("p");
  // The cut to one must leave the 440 Hz mode, whose amplitude is twice that of the one at 1210
  // Hz. With -q a successful run prints nothing to standard output.
  Result r = refine({"-S", f.sound, "-P", preset, "-i", "1", "-O", "m", "--max-resonances", "1", "-q", base});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  const ondrel::models::ModelFile m = ondrel::models::read_model_file(base + ".max");
  ASSERT_EQ(m.resonances.size(), 1u);
  EXPECT_NEAR(m.resonances[0].frequency, 440.0, 0.01);
  // The arguments are well formed and only the preset's own iteration count makes 9 too many, so
  // the status is that of unusable input and not of usage.
  r = refine({"-S", f.sound, "-P", preset, "-i", "9", "-O", "m", base});
  EXPECT_EQ(r.status, ondrel::cli::code(Status::input_unusable));
  EXPECT_NE(r.err.find("-i 9 asks for more"), std::string::npos) << r.err;
}

// A stereo sound whose channel 2 holds the fixture's two modes refines, with
// --channel 2, byte for byte as the mono sound of that channel, from a model
// and from ondrel's analysis in process; --channel mix as the mono sound of
// the mean. Channel 1 holds a mode of its own, which the mix keeps.
TEST(RefineProgram, AChannelOfASoundRefinesAsItsMonoSound) {
  Fixture f;
  const std::vector<float> two =
      ondrel::test::decaying_modes({{440.0, 0.4, 1.5, 0.3}, {1210.0, 0.2, 4.0, 1.0}}, 44100.0, 66150, 1e-4, 2);
  const std::vector<float> other = ondrel::test::decaying_modes({{3000.0, 0.3, 6.0, 0.7}}, 44100.0, 66150, 1e-4, 3);
  const std::string stereo = f.dir.file("stereo.wav");
  ondrel::test::write_sound(stereo, ondrel::test::interleaved({other, two}), 44100, 2);
  const std::string mean = f.dir.file("mean.wav");
  ondrel::test::write_sound(mean, ondrel::test::channel_mean({other, two}), 44100);
  const std::string preset = std::string(ONDREL_SOURCE_DIR) + "/examples/bell.preset";
  struct Case {
    const char* channel;
    std::string mono;
    std::vector<std::string> start;  // -M or -P
  };
  const Case cases[] = {
      {"2", f.sound, {"-M", f.model}},
      {"2", f.sound, {"-P", preset, "-i", "1"}},
      {"mix", mean, {"-P", preset, "-i", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " " + c.start[0]);
    std::vector<std::string> picked = {"-S", stereo, "--channel", c.channel, "-O", "m", f.dir.file("picked")};
    std::vector<std::string> alone = {"-S", c.mono, "-O", "m", f.dir.file("alone")};
    picked.insert(picked.begin(), c.start.begin(), c.start.end());
    alone.insert(alone.begin(), c.start.begin(), c.start.end());
    const Result p = refine(picked);
    ASSERT_EQ(p.status, 0) << p.err;
    ASSERT_EQ(refine(alone).status, 0);
    EXPECT_NE(p.out.find("against '" + stereo + "'" + (c.channel == std::string("mix") ? ", mix of 2 channels" : ", channel 2")),
              std::string::npos)
        << p.out;
    const std::string max = ondrel::test::read_file(f.dir.file("picked.max"));
    EXPECT_EQ(max, ondrel::test::read_file(f.dir.file("alone.max")));
    const ondrel::models::ModelFile m = ondrel::models::read_model_file(f.dir.file("picked.max"));
    ASSERT_FALSE(m.resonances.empty());
    bool has_440 = false, has_3000 = false;
    for (const ondrel::models::ModelResonance& r : m.resonances) {
      has_440 = has_440 || std::abs(r.frequency - 440.0) < 0.01;
      has_3000 = has_3000 || std::abs(r.frequency - 3000.0) < 0.01;
    }
    EXPECT_TRUE(has_440);
    EXPECT_EQ(has_3000, c.channel == std::string("mix"));
  }
  const Result beyond = refine({"-S", stereo, "--channel", "3", "-M", f.model, "-O", "m", f.dir.file("x")});
  EXPECT_EQ(beyond.status, ondrel::cli::code(Status::usage));
  EXPECT_NE(beyond.err.find("has 2 channels; there is no channel 3 (--channel 1 to 2, or mix)"), std::string::npos)
      << beyond.err;
  const Result refused = refine({"-S", stereo, "-M", f.model, "-O", "m", f.dir.file("x")});
  EXPECT_EQ(refused.status, ondrel::cli::code(Status::input_unusable));
  EXPECT_NE(refused.err.find("choose one with --channel N (1 to 2) or --channel mix"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("x.max")));
}

// -l and -n cut the refined model: the 1210 Hz mode lies 6 dB below the
// 440 Hz one, so -l -3 keeps 440 Hz alone, -l -60 both, and -n 1 the
// stronger.
TEST(RefineProgram, CutsByLevelAndCount) {
  Fixture f;
  const struct {
    std::vector<std::string> cut;
    std::size_t kept;
  } cases[] = {{{"-l", "-3"}, 1}, {{"--min-level=-60"}, 2}, {{"-l", "0"}, 1}, {{"-n", "1"}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut[0]);
    std::vector<std::string> args = {"-S", f.sound, "-M", f.model, "-O", "m", "-q", f.dir.file("cut")};
    args.insert(args.begin(), c.cut.begin(), c.cut.end());
    const Result r = refine(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const ondrel::models::ModelFile m = ondrel::models::read_model_file(f.dir.file("cut.max"));
    ASSERT_EQ(m.resonances.size(), c.kept);
    EXPECT_NEAR(m.resonances[0].frequency, 440.0, 0.01);
  }
}

// Usage errors name the problem and point at --help; nothing is written.
TEST(RefineProgram, UsageErrors) {
  Fixture f;
  const std::string out = f.dir.file("o");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"-M", f.model, "-O", "m", out}, "a sound is needed (-S)"},
      {{"-S", f.sound, "-M", f.model, "-P", f.model, "-O", "m", out}, "give a model (-M) or a preset (-P), not both"},
      {{"-S", f.sound, "-M", f.model, out}, "no output asked for"},
      {{"-S", f.sound, "-M", f.model, "-O", "mx", out}, "invalid value 'mx' for option --outputs"},
      {{"-S", f.sound, "-M", f.model, "-i", "2", "-O", "m", out}, "-i counts a preset's iterations and needs -P"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", "--max-resonances", "0", out}, "invalid value '0'"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", "--min-level", "3", out},
       "invalid value '3' for option --min-level (dB relative to the strongest, 0 or less: --min-level -60)"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", "-l", "inf", out}, "invalid value 'inf' for option --min-level"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", "-j", "many", out}, "invalid value 'many' for option --jobs"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", out, "second"}, "expected one output name"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", "--frobnicate", out}, "unknown option '--frobnicate'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = refine(c.args);
    EXPECT_EQ(r.status, ondrel::cli::code(Status::usage));
    EXPECT_EQ(r.err.rfind("ondrel-refine: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'ondrel-refine --help'"), std::string::npos);
  }
  EXPECT_EQ(entries(f.dir.path().string()), (std::vector<std::string>{"two.max", "two.wav"}));
  EXPECT_EQ(refine({"--help"}).status, 0);
  EXPECT_NE(refine({"--version"}).out.find("ondrel-refine (ondrel)"), std::string::npos);
}

// Bad input: a clear message naming the file, the status of the table, and
// no output file, partial or whole.
TEST(RefineProgram, BadInputLeavesNoFile) {
  Fixture f;
  const std::string out = f.dir.file("o");
  const std::string stereo = f.dir.file("stereo.wav");
  ondrel::test::write_sound(stereo, std::vector<float>(2000, 0.1f), 44100, 2);
  const std::string high = f.dir.file("high.max");
  ondrel::test::write_file(high, "0, 30000 0.1 1;\n1, 25000 0.1 1;\n");
  const std::string junk = f.dir.file("junk.max");
  ondrel::test::write_file(junk, "not a model\n");
  // The bell preset's three iterations with a Step_End that asks for six,
  // which ondrel refuses.
  const std::string beyond = f.dir.file("beyond.preset");
  ondrel::test::write_file(beyond, ondrel::test::read_file(std::string(ONDREL_SOURCE_DIR) + "/examples/bell.preset") +
                                       "\nAnalysis\nStep_End 5\n");
  struct Case {
    std::vector<std::string> args;
    Status status;
    const char* message;
  };
  const Case cases[] = {
      {{"-S", f.dir.file("none.wav"), "-M", f.model, "-O", "m", out}, Status::input_unreadable, "none.wav"},
      {{"-S", stereo, "-M", f.model, "-O", "m", out}, Status::input_unusable, "has 2 channels"},
      {{"-S", f.sound, "-M", f.dir.file("none.max"), "-O", "m", out}, Status::input_unreadable, "none.max"},
      {{"-S", f.sound, "-M", junk, "-O", "m", out}, Status::input_unusable, "junk.max"},
      {{"-S", f.sound, "-M", high, "-O", "m", out}, Status::input_unusable, "Nyquist frequency (22050 Hz)"},
      {{"-S", f.sound, "-P", beyond, "-O", "m", out}, Status::input_unusable,
       "defines 3 iterations; its Step_End 5 asks for 6 (-i 3 or fewer runs it)"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", f.dir.file("two")}, Status::output_not_written, "it is the model"},
      {{"-S", f.sound, "-M", f.model, "-O", "m", f.dir.file("nodir/o")}, Status::output_not_written, "nodir/o.max"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = refine(c.args);
    EXPECT_EQ(r.status, ondrel::cli::code(c.status)) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("ondrel-refine: ", 0), 0u) << r.err;
  }
  EXPECT_EQ(entries(f.dir.path().string()),
            (std::vector<std::string>{"beyond.preset", "high.max", "junk.max", "stereo.wav", "two.max", "two.wav"}));
}

// Every output or none: a .json that cannot be written, whether its name
// is refused when the files are created (a directory) or its bytes fail at
// the end (a full device), leaves no .max, no SDIF file and no temporary
// file, and an earlier .max of that name as it was.
struct UnwritableJson {
  const char* name;
  const char* reason;
  void (*make)(const std::string& path);
};
void PrintTo(const UnwritableJson& c, std::ostream* out) { *out << c.name; }

class RefineOutputs : public ::testing::TestWithParam<UnwritableJson> {};

TEST_P(RefineOutputs, AJsonThatCannotBeWrittenLeavesNoOtherOutput) {
  if (std::string(GetParam().name) == "FullDevice" && !std::filesystem::exists("/dev/full")) GTEST_SKIP();
  Fixture f;
  const std::string base = f.dir.file("o");
  ondrel::test::write_file(base + ".max", "0, 1.0 1.0 1.0;\n");
  GetParam().make(base + ".json");
  const Result r = refine({"-S", f.sound, "-M", f.model, "-O", "iomj", base});
  EXPECT_EQ(r.status, ondrel::cli::code(Status::output_not_written)) << r.err;
  EXPECT_EQ(r.err, "ondrel-refine: cannot write '" + base + ".json': " + GetParam().reason + "\n");
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(entries(f.dir.path().string()), (std::vector<std::string>{"o.json", "o.max", "two.max", "two.wav"}));
  EXPECT_EQ(ondrel::test::read_file(base + ".max"), "0, 1.0 1.0 1.0;\n");
}

const UnwritableJson unwritable_jsons[] = {
    {"Directory", "Is a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
    {"FullDevice", "No space left on device",
     [](const std::string& p) { std::filesystem::create_symlink("/dev/full", p); }},
};

INSTANTIATE_TEST_SUITE_P(Json, RefineOutputs, ::testing::ValuesIn(unwritable_jsons),
                         [](const ::testing::TestParamInfo<UnwritableJson>& info) { return std::string(info.param.name); });

// A seed the sound cannot fit keeps its values and says so: in 0.3 s, the
// 10 Hz band a 0.1 Hz bandwidth asks for (its filter alone 0.55 s long) is
// too short to fit, while the wide 440 Hz mode fits. The JSON marks each,
// the report counts both, -v names the band.
TEST(RefineProgram, ASeedItCannotFitKeepsItsValuesAndSaysSo) {
  TempDir dir;
  const std::string sound = dir.file("short.wav");
  // decaying_modes takes the peak 2 a; a file's amplitude is a.
  ondrel::test::write_sound(
      sound, ondrel::test::decaying_modes({{440.0, 0.4, 20.0}, {3000.0, 0.3, 0.1}}, 44100.0, 13230, 1e-4, 3), 44100);
  const std::string model = dir.file("short.max");
  ondrel::test::write_file(model, "0, 441 0.19 21;\n1, 3000.2 0.14 0.1;\n");
  const std::string base = dir.file("o");
  const Result r = refine({"-v", "--no-split", "-S", sound, "-M", model, "-O", "mj", base});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(": 2 kept (1 fitted, 1 unfitted (kept as seeded), "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("ondrel-refine: note: band at 3000.2 Hz: too short a span to fit; its resonances are kept as "
                       "they were\n"),
            std::string::npos)
      << r.err;
  const ondrel::models::JsonModel j =
      ondrel::models::parse_json_model(ondrel::test::read_file(base + ".json"), base + ".json");
  ASSERT_EQ(j.resonances.size(), 2u);
  const ondrel::models::JsonResonance& fitted = j.resonances[0];
  EXPECT_EQ(fitted.refined, true);
  ASSERT_TRUE(fitted.frequency_std_hz && fitted.amplitude_std && fitted.bandwidth_std_hz);
  EXPECT_NEAR(fitted.frequency_hz, 440.0, 5.0 * *fitted.frequency_std_hz);
  EXPECT_NEAR(fitted.amplitude, 0.2 * std::exp(-M_PI * 20.0 * j.onset_s), 5.0 * *fitted.amplitude_std);
  EXPECT_NEAR(fitted.bandwidth_hz, 20.0, 5.0 * *fitted.bandwidth_std_hz);
  const ondrel::models::JsonResonance& seed = j.resonances[1];
  EXPECT_EQ(seed.refined, false);
  EXPECT_EQ(seed.frequency_hz, 3000.2);
  // The seed's amplitude (at the first frame), at the onset.
  EXPECT_DOUBLE_EQ(seed.amplitude, 0.14 * std::exp(-M_PI * 0.1 * j.onset_s));
  EXPECT_EQ(seed.bandwidth_hz, 0.1);
  EXPECT_FALSE(seed.frequency_std_hz || seed.amplitude_std || seed.bandwidth_std_hz);
  EXPECT_EQ(seed.phase_rad, std::optional<double>(0.0));  // it starts from 0
  // The .max file, which has no such key, holds the same seed values.
  const ondrel::models::ModelFile m = ondrel::models::read_model_file(base + ".max");
  ASSERT_EQ(m.resonances.size(), 2u);
  EXPECT_NEAR(m.resonances[1].frequency, 3000.2, 1e-3);
}

// A full device under any output: one line naming the file and the
// system's reason, and no file of the others.
class RefineFullDevice : public ::testing::TestWithParam<const char*> {};

TEST_P(RefineFullDevice, SaysSoOnOneLine) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP();
  Fixture f;
  const std::string base = f.dir.file("o");
  const std::string suffix = GetParam();
  std::filesystem::create_symlink("/dev/full", base + suffix);
  const Result r = refine({"-S", f.sound, "-M", f.model, "-O", "iomj", base});
  EXPECT_EQ(r.status, ondrel::cli::code(Status::output_not_written));
  EXPECT_EQ(r.err, "ondrel-refine: cannot write '" + base + suffix + "': No space left on device\n");
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(entries(f.dir.path().string()), (std::vector<std::string>{"o" + suffix, "two.max", "two.wav"}));
}

INSTANTIATE_TEST_SUITE_P(Outputs, RefineFullDevice, ::testing::Values(".FIL.sdif", ".FOF.sdif", ".max", ".json"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = std::string(info.param).substr(1);
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// The user's cut: levels relative to the strongest (-20 dB keeps 0.1 of 1.0,
// the floor itself; 0 dB only the strongest), then the strongest N, order
// kept.
TEST(Selection, CutsByLevelThenCount) {
  using ondrel::refine::RefinedResonance;
  std::vector<RefinedResonance> r(4);
  const double amplitudes[] = {0.1, 1.0, 0.01, 0.5};
  for (std::size_t k = 0; k < 4; ++k) {
    r[k].frequency = 100.0 * double(k + 1);
    r[k].amplitude = amplitudes[k];
  }
  const auto frequencies = [](const std::vector<RefinedResonance>& v) {
    std::vector<double> f;
    for (const RefinedResonance& x : v) f.push_back(x.frequency);
    return f;
  };
  using ondrel::refine::select_resonances;
  EXPECT_EQ(frequencies(select_resonances(r, std::nullopt, -20.0)), (std::vector<double>{100, 200, 400}));
  EXPECT_EQ(frequencies(select_resonances(r, 2, std::nullopt)), (std::vector<double>{200, 400}));
  EXPECT_EQ(frequencies(select_resonances(r, 1, -7.0)), (std::vector<double>{200}));
  EXPECT_EQ(frequencies(select_resonances(r, 3, -7.0)), (std::vector<double>{200, 400}));
  EXPECT_EQ(frequencies(select_resonances(r, 10, 0.0)), (std::vector<double>{200}));
}

}  // namespace
