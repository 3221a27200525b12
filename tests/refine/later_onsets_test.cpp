#include "refine/later_onsets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tests/refine/synthetic_sound.hpp"

namespace ondrel::refine {
namespace {

using testing_support::Mode;
constexpr double rate = 44100.0;
constexpr double pi = std::numbers::pi;
constexpr double noise_sd = 3e-5;  // a 16-bit file's step

// Six modes of a struck bar, their phases as given.
std::vector<Mode> bar(double level, double phase) {
  return {{196.0, 0.10 * level, 0.3, phase},       {392.5, 0.06 * level, 0.5, phase + 1.0},
          {601.0, 0.05 * level, 0.8, phase + 2.0}, {833.0, 0.03 * level, 1.2, phase + 3.0},
          {1288.0, 0.02 * level, 2.0, phase},      {2010.0, 0.015 * level, 3.0, phase + 0.5}};
}

struct Note {
  double at_s;
  double level;
  double phase;      // rad, of the lowest mode
  double attack_s;   // a linear rise over this long (0: struck)
};

// The notes in noise, each ringing on under the ones after it.
std::vector<float> take(const std::vector<Note>& notes, double seconds, std::uint32_t seed) {
  std::vector<float> x = testing_support::synthetic_sound({}, rate, std::size_t(seconds * rate), noise_sd, seed);
  for (const Note& n : notes) {
    const std::size_t start = std::size_t(std::llround(n.at_s * rate));
    const std::vector<float> note = testing_support::synthetic_sound(bar(n.level, n.phase), rate, x.size() - start, 0.0, 1);
    for (std::size_t k = 0; k < note.size(); ++k) {
      const double t = double(k) / rate;
      const double rise = n.attack_s > 0.0 ? std::min(1.0, t / n.attack_s) : 1.0;
      x[start + k] = float(double(x[start + k]) + rise * double(note[k]));
    }
  }
  return x;
}

struct OnsetCase {
  const char* name;
  std::vector<Note> notes;  // the first is the first note
  double within_s;          // early or late
  double late_s;            // late at most
};

class LaterOnsets : public testing::TestWithParam<OnsetCase> {};

// Every note after the first is found where it starts: a strike within a
// millisecond, never later (the fit must not reach into it), a soft attack
// within a few; the first note's own attack is none.
TEST_P(LaterOnsets, AreFoundWhereTheNotesStart) {
  const OnsetCase& c = GetParam();
  const std::vector<float> x = take(c.notes, c.notes.back().at_s + 3.0, 7);
  const std::size_t first = std::size_t(std::llround(c.notes[0].at_s * rate));
  const std::vector<std::size_t> found = later_onsets(x, rate, first, noise_sd * noise_sd);
  ASSERT_EQ(found.size(), c.notes.size() - 1);
  for (std::size_t k = 1; k < c.notes.size(); ++k) {
    SCOPED_TRACE(k);
    const double at = double(found[k - 1]) / rate;
    EXPECT_NEAR(at, c.notes[k].at_s, c.within_s);
    EXPECT_LE(at, c.notes[k].at_s + c.late_s);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaterOnsets,
    testing::Values(
        // Every 2 s, the last note still 16 dB down; every second, 8 dB.
        OnsetCase{"strikes_every_two_seconds", {{0.1, 1, 0, 0}, {2.1, 1, 1, 0}, {4.1, 1, 2, 0}, {6.1, 1, 3, 0}}, 0.0015, 0.0005},
        OnsetCase{"strikes_every_second", {{0.1, 1, 0, 0}, {1.1, 1, 1, 0}, {2.1, 1, 2, 0}, {3.1, 1, 3, 0}}, 0.0015, 0.001},
        // A strike in antiphase to the first, and one three times as loud
        // 60 ms after it.
        OnsetCase{"uneven_times_and_phases", {{0.05, 1, 0, 0}, {2.73, 1, pi, 0}, {2.79, 3, 0.3, 0}, {5.4, 1, 5, 0}}, 0.0015, 0.001},
        // 20 and 30 dB quieter, once the notes before have rung out.
        OnsetCase{"quieter_notes", {{0.1, 1, 0, 0}, {8.0, 0.1, 1, 0}, {12.0, 0.03, 2, 0}}, 0.0015, 0.0005},
        // Mallet-like rises of 5 and 10 ms.
        OnsetCase{"soft_attacks", {{0.1, 1, 0, 0.01}, {2.0, 1, 1, 0.005}, {5.0, 1, 2, 0.01}}, 0.005, 0.005}),
    [](const testing::TestParamInfo<OnsetCase>& i) { return std::string(i.param.name); });

struct QuietCase {
  const char* name;
  std::vector<float> (*make)();
};

class NoLaterOnsets : public testing::TestWithParam<QuietCase> {};

// A note that decays, two modes beating, noise that swells, and a tick far
// below the note start nothing.
TEST_P(NoLaterOnsets, InASoundOfOneNote) {
  const std::vector<float> x = GetParam().make();
  EXPECT_TRUE(later_onsets(x, rate, 0, noise_sd * noise_sd).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoLaterOnsets,
    testing::Values(
        // Rings 10 s, into the noise after 7.
        QuietCase{"one_decaying_note", [] { return take({{0.0, 1, 0, 0}}, 10.0, 3); }},
        // Equal amplitudes 1.5 Hz apart: the sum falls to the noise at
        // every beat's null and rises again over 330 ms.
        QuietCase{"slowly_beating_pair",
                  [] {
                    return testing_support::synthetic_sound({{440.0, 0.1, 0.05, 0.0}, {441.5, 0.1, 0.05, 1.0}}, rate,
                                                            std::size_t(8 * rate), noise_sd, 5);
                  }},
        // White noise rising 60 dB over 4 s.
        QuietCase{"crescendo_of_noise",
                  [] {
                    std::mt19937 engine(9);
                    std::normal_distribution<double> normal(0.0, 1.0);
                    std::vector<float> x(std::size_t(5 * rate));
                    for (std::size_t k = 0; k < x.size(); ++k) {
                      const double t = std::min(4.0, double(k) / rate);
                      x[k] = float(1e-4 * std::pow(10.0, 60.0 * t / 4.0 / 20.0) * normal(engine));
                    }
                    return x;
                  }},
        // A click 50 dB below the note's peak, 2 s into its decay.
        QuietCase{"tick_far_below",
                  [] {
                    std::vector<float> x = take({{0.0, 1, 0, 0}}, 4.0, 4);
                    for (std::size_t k = 0; k < 20; ++k) x[std::size_t(2 * rate) + k] += 0.3f * 0.0032f;
                    return x;
                  }}),
    [](const testing::TestParamInfo<QuietCase>& i) { return std::string(i.param.name); });

// The note names the onsets, five at most, and where the model ends.
TEST(LaterOnsets, NoteNamesThem) {
  EXPECT_EQ(later_onsets_note({5.0}),
            "the sound has 1 more onset (at 5.000 s); the model describes the first note, up to 5.000 s");
  EXPECT_EQ(later_onsets_note({5.0, 10.0, 15.0, 20.0, 25.0, 30.0, 35.5}),
            "the sound has 7 more onsets (at 5.000 s, 10.000 s, 15.000 s, 20.000 s, 25.000 s, …); the model "
            "describes the first note, up to 5.000 s");
}

}  // namespace
}  // namespace ondrel::refine
