// The operations a run calls into the other subsystems, gathered so that the
// run's sequence, scheduling and failure handling can be exercised with
// stand-ins. A default-constructed Operations calls the real ones; only tests
// replace members.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "analysis/model.hpp"
#include "analysis/soundfile/file_obj.hpp"
#include "analysis/window_cache.hpp"
#include "output/lisp_writer.hpp"
#include "preset/settings.hpp"

namespace ondrel {

// What the run needs of the opened input sound. Destroying it closes the file.
class InputSound {
 public:
  virtual ~InputSound() = default;
  virtual bool is_open() const = 0;  // false: the file could not be opened
  virtual std::int64_t frames() const = 0;
  virtual int channels() const = 0;
  virtual int sample_rate() const = 0;  // Hz, as the sound-file library reports it
  // The frame reader the analysis draws from; only valid when is_open().
  virtual readsnd::FileObj& reader() = 0;
};

// The input sound read through readsnd::FileObj.
std::unique_ptr<InputSound> open_input_sound(const std::string& path);

struct Operations {
  std::function<void(const char* path, AnalysisSteps&, RelativeSteps&, MergeSteps&,
                     std::int32_t& default_iterations)>
      read_preset;
  std::function<std::unique_ptr<InputSound>(const std::string& path)> open_sound;
  std::function<void(AnalysisSteps&, const RelativeSteps&, MergeSteps&, float duration,
                     float sample_rate)>
      resolve_steps;
  std::function<void(const std::string& text)> init_sdif;
  std::function<void()> shutdown_sdif;
  // windows: the run's own, kept across its iterations.
  std::function<void(InputSound&, const AnalysisSettings&, WindowCache& windows, ResonanceModel&,
                     std::int32_t& peaks1, std::int32_t& peaks2)>
      build_basic_model;
  std::function<void(const MergeSettings&, ResonanceModel& basic, ResonanceModel& merged,
                     float floor_dB, float t2, float wsize)>
      merge_models;
  std::function<void(const char* path, bool filter, const ResonanceModel&, float sample_rate,
                     float duration)>
      write_sdif_model;
  std::function<void(const std::string& path, const std::string& sound_path,
                     const AnalysisSettings&, const ResonanceModel&, std::int32_t psize1,
                     std::int32_t psize2, float sample_rate)>
      write_lisp_model;
  std::function<void(const std::string& path, const std::string& sound_path,
                     const AnalysisSteps&, const MergeSteps&, const IterationSizesList&,
                     const ResonanceModel&, float sample_rate)>
      write_lisp_merged_model;
  std::function<void(const std::string& path, const ResonanceModel&)> write_max_model;

  // Every member set to the real operation.
  Operations();
};

}  // namespace ondrel
