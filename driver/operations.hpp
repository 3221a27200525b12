// The operations a run calls into the other subsystems, gathered so that the
// run's sequence, scheduling and failure handling can be exercised with
// stand-ins. Operations itself calls the real ones; only tests derive from it.
#pragma once

#include <cstdint>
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

// The defaults are the real operations; a stand-in overrides those it
// replaces. Every call is const: an operation keeps no state of the run.
class Operations {
 public:
  virtual ~Operations() = default;

  virtual void read_preset(const char* path, AnalysisSteps&, RelativeSteps&, MergeSteps&,
                           std::int32_t& default_iterations) const;
  virtual std::unique_ptr<InputSound> open_sound(const std::string& path) const;
  virtual void resolve_steps(AnalysisSteps&, const RelativeSteps&, MergeSteps&, float duration,
                             float sample_rate) const;
  virtual void init_sdif(const std::string& text) const;
  virtual void shutdown_sdif() const;
  // windows: the run's own, kept across its iterations.
  virtual void build_basic_model(InputSound&, const AnalysisSettings&, WindowCache& windows,
                                 ResonanceModel&, std::int32_t& peaks1, std::int32_t& peaks2) const;
  virtual void merge_models(const MergeSettings&, ResonanceModel& basic, ResonanceModel& merged,
                            float floor_dB, float t2, float wsize) const;
  virtual void write_sdif_model(const char* path, bool filter, const ResonanceModel&,
                                float sample_rate, float duration) const;
  virtual void write_lisp_model(const std::string& path, const std::string& sound_path,
                                const AnalysisSettings&, const ResonanceModel&, std::int32_t psize1,
                                std::int32_t psize2, float sample_rate) const;
  virtual void write_lisp_merged_model(const std::string& path, const std::string& sound_path,
                                       const AnalysisSteps&, const MergeSteps&,
                                       const IterationSizesList&, const ResonanceModel&,
                                       float sample_rate) const;
  virtual void write_max_model(const std::string& path, const ResonanceModel&) const;
};

}  // namespace ondrel
