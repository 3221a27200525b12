// Every preset of the shared corpus read and resolved against the records
// that an independent reading of the format gives (its .expected.json).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "preset/preset_reader.hpp"
#include "preset/resolve_steps.hpp"
#include "tests/preset/json_value.hpp"
#include "tests/preset/read_text.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::test {
namespace {

namespace fs = std::filesystem;

// Floats in the JSON are float32 values written as doubles: equal exactly.
void expect_float(float actual, const JsonValue& expected, const char* name) {
  // Widening a float to double is exact, so no tolerance is needed. A NaN would never compare
  // equal.
  EXPECT_EQ(double(actual), expected.number) << name;
}

// A key missing from the record throws in operator[], so an incomplete record fails the test
// instead of being compared with a default.
void expect_analysis(const AnalysisSettings& a, const JsonValue& e) {
  expect_float(a.wsize, e["wsize"], "wsize");
  expect_float(a.fftsize, e["fftsize"], "fftsize");
  expect_float(a.t1, e["t1"], "t1");
  expect_float(a.t2, e["t2"], "t2");
  expect_float(a.left_dB_floor, e["left_dB_floor"], "left_dB_floor");
  expect_float(a.right_dB_floor, e["right_dB_floor"], "right_dB_floor");
  expect_float(a.peak_height, e["peak_height"], "peak_height");
  expect_float(a.peak_threshold, e["peak_threshold"], "peak_threshold");
  // JsonValue keeps every number as a double, so these fields are converted to double before
  // comparing.
  EXPECT_EQ(double(a.peak_width), e["peak_width"].number);
  EXPECT_EQ(double(a.window_type), e["window_type"].number);
  EXPECT_EQ(double(a.peak_mode), e["peak_mode"].number);
  EXPECT_EQ(a.peak_match_type, e["peak_match_type"].boolean);
}

void expect_relative(const RelativeSettings& r, const JsonValue& e) {
  expect_float(r.t1_rel, e["t1_rel"], "t1_rel");
  expect_float(r.t2_rel, e["t2_rel"], "t2_rel");
  expect_float(r.wsize_rel, e["wsize_rel"], "wsize_rel");
  expect_float(r.peak_coef, e["peak_coef"], "peak_coef");
  expect_float(r.res_coef, e["res_coef"], "res_coef");
}

void expect_merge(const MergeSettings& m, const JsonValue& e) {
  expect_float(m.res_threshold, e["res_threshold"], "res_threshold");
  expect_float(m.max_d_band, e["max_d_band"], "max_d_band");
  expect_float(m.min_d_reldeltaT, e["min_d_reldeltaT"], "min_d_reldeltaT");
  EXPECT_EQ(m.res_match_type, e["res_match_type"].boolean);
  EXPECT_EQ(m.check_mode, e["check_mode"].boolean);
}

// Both sides are walked in step, and check gets one entry with its record. The size has to be
// asserted first because expected.array is indexed without a range check. The assertion leaves
// only this function, so the caller goes on with its next list.
template <typename T, typename Check>
void expect_list(const std::list<T>& list, const JsonValue& expected, Check check) {
  ASSERT_EQ(list.size(), expected.array.size());
  std::size_t i = 0;
  for (const T& entry : list) {
    SCOPED_TRACE("entry " + std::to_string(i));
    check(entry, expected.array[i++]);
  }
}

TEST(CorpusPresets, ReadAndResolveAsExpected) {
  const std::string corpus = corpus_dir();
  // Without a corpus the test is skipped, not passed, and the same goes for a corpus without
  // presets below.
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  std::vector<fs::path> presets;
  for (const auto& entry : fs::directory_iterator(fs::path(corpus) / "presets")) {
    if (entry.path().extension() == ".preset") presets.push_back(entry.path());
  }
  if (presets.empty()) GTEST_SKIP() << "no corpus presets";

  for (const fs::path& preset : presets) {
    SCOPED_TRACE(preset.filename().string());
    fs::path json_path = preset;
    // Only the last extension is replaced: "bell.preset" becomes "bell.expected.json".
    json_path.replace_extension(".expected.json");
    const std::string json_text = read_file(json_path.string());
    // Stops with the path in the message, where parsing an empty text would only throw "unexpected
    // end".
    ASSERT_FALSE(json_text.empty()) << json_path;
    const JsonValue expected = parse_json(json_text);

    PresetRead read;
    read_preset(preset.string().c_str(), read.analysis, read.relative, read.merge,
                read.default_iterations);
    expect_valid_reading(read);
    EXPECT_EQ(double(read.default_iterations), expected["default_iterations"].number);
    // The number of steps the preset defines is compared apart from the default number of
    // iterations.
    EXPECT_EQ(double(read.analysis.size()), expected["iterations_defined"].number);
    expect_list(read.analysis, expected["analysis_steps"], expect_analysis);
    expect_list(read.relative, expected["relative_steps"], expect_relative);
    expect_list(read.merge, expected["merge_steps"], expect_merge);

    for (const JsonValue& resolved : expected["resolved"].array) {
      const auto duration = static_cast<float>(resolved["duration_s"].number);
      const auto sample_rate = static_cast<float>(resolved["sample_rate"].number);
      SCOPED_TRACE("resolved for " + std::to_string(duration) + " s");
      // resolve_steps writes its results into the lists it is given, so each duration starts from
      // fresh copies. Otherwise the second one would be resolved from the values of the first.
      AnalysisSteps analysis = read.analysis;
      MergeSteps merge = read.merge;
      resolve_steps(analysis, read.relative, merge, duration, sample_rate);
      expect_list(analysis, resolved["analysis_steps"], [&](const AnalysisSettings& a,
                                                            const JsonValue& e) {
        expect_analysis(a, e);
        // fftsize is a time in seconds, so times the sample rate it gives samples: 0.25 s at 48000
        // Hz is 12000. The product is formed in double to add no float rounding before lround.
        // This check needs a sample rate, which is why only the resolved steps have it.
        EXPECT_EQ(double(std::lround(double(a.fftsize) * double(sample_rate))),
                  e["fft_samples"].number);
      });
      expect_list(merge, resolved["merge_steps"], expect_merge);
    }
  }
}

}  // namespace
}  // namespace ondrel::test
