// Stand-in operations for exercising the run in-process: a scripted preset,
// a sound that exists only in memory, and writers that record what they are
// given. Every call is logged in order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/operations.hpp"
#include "driver/options.hpp"

namespace ondrel::test {

// What a lisp merged-model writer was handed.
struct MergedLispCall {
  std::string path;
  std::size_t analysis_entries;
  std::size_t merge_entries;
  std::vector<IterationSizes> sizes;
  std::vector<float> analysis_t1;  // identifies the steps, in order
};

struct FakeRun {
  // The preset: steps with t1 = 0.01 * k (k = 0 .. steps - 1), count from Step_End.
  std::size_t steps = 3;
  std::int32_t default_iterations = 0;
  std::function<void()> preset_throws;  // when set, read_preset calls it

  // The sound: in memory unless open_sound is set, which then opens it.
  std::function<std::unique_ptr<InputSound>(const std::string& path)> open_sound;
  bool sound_opens = true;
  std::int64_t frames = 44100;
  int channels = 1;
  int sample_rate = 44100;
  bool sound_closed = false;
  bool sound_created = false;

  // The analysis: iteration k's basic model holds resonances_per_iteration[k]
  // resonances (1 by default) and the peak counts 10 + k and 20 + k.
  std::vector<std::size_t> resonances_per_iteration;
  // A writer given this path throws std::runtime_error("disk full").
  std::string failing_path;
  // The build of this iteration throws std::runtime_error("only mono sound files are supported").
  int failing_build = -1;

  // What the run did.
  std::vector<std::string> log;
  float resolved_duration = -1.0f;
  float resolved_sample_rate = -1.0f;
  std::size_t resolved_sizes[3] = {0, 0, 0};
  std::vector<MergedLispCall> merged_lisp_calls;
  std::vector<std::vector<Resonance>> written_models;  // model of every file written
  std::string merge_arguments;  // of the last merge: floor, t2, wsize
  int build_calls = 0;
};

// The stand-in operations of a FakeRun: every one logs its call and plays
// its part of the script.
class FakeOperations final : public Operations {
 public:
  explicit FakeOperations(FakeRun& run) : f_(run) {}

  void read_preset(const char* path, AnalysisSteps&, RelativeSteps&, MergeSteps&,
                   std::int32_t& default_iterations) const override;
  std::unique_ptr<InputSound> open_sound(const std::string& path) const override;
  void resolve_steps(AnalysisSteps&, const RelativeSteps&, MergeSteps&, float duration,
                     float sample_rate) const override;
  void init_sdif(const std::string& text) const override;
  void shutdown_sdif() const override;
  void build_basic_model(InputSound&, const AnalysisSettings&, WindowCache&, ResonanceModel&,
                         std::int32_t& peaks1, std::int32_t& peaks2) const override;
  void merge_models(const MergeSettings&, ResonanceModel& basic, ResonanceModel& merged,
                    float floor_dB, float t2, float wsize) const override;
  void write_sdif_model(const char* path, bool filter, const ResonanceModel&, float sample_rate,
                        float duration) const override;
  void write_lisp_model(const std::string& path, const std::string& sound_path,
                        const AnalysisSettings&, const ResonanceModel&, std::int32_t psize1,
                        std::int32_t psize2, float sample_rate) const override;
  void write_lisp_merged_model(const std::string& path, const std::string& sound_path,
                               const AnalysisSteps&, const MergeSteps&, const IterationSizesList&,
                               const ResonanceModel&, float sample_rate) const override;
  void write_max_model(const std::string& path, const ResonanceModel&) const override;

 private:
  void wrote(const std::string& entry, const std::string& path, const ResonanceModel& model) const;

  FakeRun& f_;
};

struct RunResult {
  int status;
  std::string out;
  std::string err;
};

RunOptions options(const std::string& codes, std::uint32_t iterations = 0,
                   Verbosity verbosity = Verbosity::normal, const std::string& input = "in.wav",
                   const std::string& output = "out");

RunResult run_fake(const RunOptions& opts, FakeRun& fake);

}  // namespace ondrel::test
