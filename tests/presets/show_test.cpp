// ondrel-preset show agrees with what ondrel -v reports it uses, for every
// corpus preset against sounds of several lengths and rates.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "preset/vocabulary.hpp"
#include "tests/presets/preset_test_util.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::test {
namespace {

// The settings of each iteration as "label: value" lines in -v's words.
using Settings = std::vector<std::vector<std::string>>;

// The header line opens a new iteration and each line indented by two spaces goes to the latest
// one, without its indent. Other lines are skipped and do not close the iteration, so an indented
// block further down still lands in it. Indented lines before the first header are dropped.
Settings from_verbose(const std::string& out) {
  Settings s;
  for (const std::string& line : lines_of(out)) {
    if (line == "Creating basic model with options:") {
      s.emplace_back();
    } else if (line.rfind("  ", 0) == 0 && !s.empty()) {
      s.back().push_back(line.substr(2));
    }
  }
  return s;
}

// The same lines built from show's table.
Settings from_table(const std::string& out) {
  std::map<std::string, std::vector<std::string>> rows;
  // The head row is the second line; at() throws on shorter output, which fails the test instead
  // of reading past the end.
  const std::vector<std::string> lines = lines_of(out);
  // The label column ends where "iteration 0" starts in the head row.
  const std::size_t cells_at = lines.at(1).find("iteration 0");
  for (std::size_t i = 2; i < lines.size(); ++i) {
    std::string label = lines[i].substr(0, cells_at);
    // Strips the padding after the label; for an all-blank label find_last_not_of gives npos, and
    // npos + 1 wraps to 0, which empties it.
    label.erase(label.find_last_not_of(' ') + 1);
    std::istringstream cells(lines[i].substr(cells_at));
    // Cells are split at white space, so a value must be a single word to stay in its iteration's
    // column.
    for (std::string c; cells >> c;) rows[label].push_back(c);
  }
  Settings s;
  // Any row with one cell per iteration could give the count; this one is required, as at() throws
  // without it.
  const std::size_t n = rows.at("window type").size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto cell = [&](const char* label) { return rows.at(label).at(i); };
    // The vectors are compared element by element, so these lines must keep the order and the
    // exact wording of -v. The table shows the window and peak extraction as preset words, which
    // are looked up to get the names -v prints; an unknown word has no entry to dereference.
    std::vector<std::string> v = {
        "First window at: " + cell("first window start (s)") + "s",
        "Second window at: " + cell("second window start (s)") + "s",
        "Window size: " + cell("window length (s)") + "s",
        "Window type: " + std::string(window_of_word(cell("window type"))->name),
        "FFT size: " + cell("FFT size (s)") + "s",
        "Peak extraction method: " + std::string(peak_mode_of_word(cell("peak extraction"))->name),
        "Peak width: " + cell("peak width (bins)"),
        "Peak amplitude: " + cell("peak height (dB)"),
        "Minimum peak amplitude in first window: " + cell("first window floor (dB)") + "dB",
        "Minimum peak amplitude in second window: " + cell("second window floor (dB)") + "dB",
        "Peak matching mode: " + cell("peak matching"),
        "Peak matching threshold: " + cell("peak matching threshold (Hz)") + "Hz"};
    // The first iteration has no earlier model to merge with, so the merge lines start at the
    // second.
    if (i > 0) {
      const std::string d = cell("doubling");
      // With doubling "min&max", a width of 5 and a delta of 10, the line reads "Doubling: max
      // width: 5Hz min delta: 10%"; other words except "off" give the width alone.
      std::string doubling = d == "off" ? "off" : "max width: " + cell("doubling max width (Hz)") + "Hz";
      if (d == "min&max") doubling += " min delta: " + cell("doubling min delta (%)") + "%";
      v.insert(v.end(), {"Resonance matching method: " + cell("merge matching"), "Doubling: " + doubling,
                         "Width checking: " + cell("width check"),
                         "Matching threshold: " + cell("merge matching threshold (Hz)") + "Hz"});
    }
    s.push_back(v);
  }
  return s;
}

TEST(ShowCorpus, AgreesWithOndrelVerboseForEveryPresetAndSoundLength) {
  ASSERT_FALSE(corpus_dir().empty());
  TempDir dir;
  const std::string scratch = dir.path().string();
  struct Length {
    double seconds;
    int rate;
  };
  // Settings given in seconds resolve differently with length and rate, from 400 frames (0.05 s at
  // 8000 Hz) to 1920000 (20 s at 96000 Hz).
  for (const Length len : {Length{0.3, 44100}, Length{3.0, 44100}, Length{7.77, 48000}, Length{0.05, 8000},
                           Length{20.0, 96000}}) {
    // The length is part of the name because two of the sounds share the rate 44100.
    const std::string sound = dir.file("s" + std::to_string(len.rate) + "_" + std::to_string(len.seconds) + ".wav");
    write_sound(sound, decaying_modes({{440.0, 0.5, 3.0}}, len.rate, static_cast<std::int64_t>(len.seconds * len.rate)),
                len.rate);
    for (const std::string& preset : run_presets()) {
      const ProcessResult v = run_process(ondrel_binary(), {"-S", sound, "-P", preset, "-O", "m", "-v", scratch + "/m"}, scratch);
      ASSERT_EQ(v.status, 0) << v.err;
      // The merge settings, reported after the basic model, join their iteration.
      const Settings verbose = from_verbose(v.out);
      const ProcessResult s = run_process(preset_binary(), {"show", preset, "-S", sound}, scratch);
      ASSERT_EQ(s.status, 0) << s.err;
      EXPECT_EQ(from_table(s.out), verbose) << preset << " on " << sound << "\n" << s.out;
    }
  }
}

TEST(ShowCorpus, DurationResolvesAsTheSoundOfThatLengthWould) {
  ASSERT_FALSE(corpus_dir().empty());
  TempDir dir;
  const std::string scratch = dir.path().string();
  const std::string sound = dir.file("s.wav");
  write_sound(sound, decaying_modes({{440.0, 0.5, 3.0}}, 48000, 48000 * 2), 48000);
  const std::string preset = run_presets()[1];
  const ProcessResult a = run_process(preset_binary(), {"show", preset, "-S", sound}, scratch);
  const ProcessResult b = run_process(preset_binary(), {"show", preset, "--duration", "2", "--rate", "48000"}, scratch);
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  // from_table ignores rows whose label it does not ask for; the line count catches a row that
  // only one of the outputs has.
  EXPECT_EQ(lines_of(a.out).size(), lines_of(b.out).size());
  EXPECT_EQ(from_table(a.out), from_table(b.out));
}

}  // namespace
}  // namespace ondrel::test
