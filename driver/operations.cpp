/*
 * Connects the run's virtual operations to the functions that do the work in the analysis, preset,
 * output and SDIF code. Each method forwards its arguments and keeps nothing, so results travel
 * through the reference parameters or the returned sound. The opened sound is hidden behind
 * InputSound, and build_basic_model unwraps it again through reader().
 */
#include "driver/operations.hpp"

#include "analysis/basic_model.hpp"
#include "analysis/merge.hpp"
#include "output/max_writer.hpp"
#include "output/sdif_writer.hpp"
#include "preset/preset_reader.hpp"
#include "preset/resolve_steps.hpp"
#include "sdif/library.hpp"

namespace ondrel {

namespace {

// Owns the file object for as long as the run holds the sound. The getters read its fields on each
// call instead of keeping copies.
class FileSound final : public InputSound {
 public:
  // A failed open is not reported here: it shows as a null handle, which is_open() turns into
  // false.
  explicit FileSound(const std::string& path) : file_(path.c_str()) {}
  bool is_open() const override { return file_.handle != nullptr; }
  std::int64_t frames() const override { return file_.info.frames; }
  int channels() const override { return file_.info.channels; }
  int sample_rate() const override { return file_.info.samplerate; }
  // The reference points into this object, so it must not be used after the sound is destroyed.
  readsnd::FileObj& reader() override { return file_; }

 private:
  readsnd::FileObj file_;
};

}  // namespace

std::unique_ptr<InputSound> open_input_sound(const std::string& path) {
  // The pointer is non-null even when the file could not be opened, so callers must ask is_open()
  // rather than test the pointer.
  return std::make_unique<FileSound>(path);
}

void Operations::read_preset(const char* path, AnalysisSteps& analysis, RelativeSteps& relative,
                             MergeSteps& merge, std::int32_t& default_iterations) const {
  // The ondrel:: prefix is needed here and in the methods below that share a name with the
  // function they call. Without it, name lookup stops at the member, and this call would recurse
  // without end.
  ondrel::read_preset(path, analysis, relative, merge, default_iterations);
}

std::unique_ptr<InputSound> Operations::open_sound(const std::string& path) const {
  return open_input_sound(path);
}

void Operations::resolve_steps(AnalysisSteps& analysis, const RelativeSteps& relative, MergeSteps& merge,
                               float duration, float sample_rate) const {
  ondrel::resolve_steps(analysis, relative, merge, duration, sample_rate);
}

void Operations::init_sdif(const std::string& text) const { sdif::init_library(text); }

void Operations::shutdown_sdif() const { sdif::shutdown_library(); }

void Operations::build_basic_model(InputSound& sound, const AnalysisSettings& settings, WindowCache& windows,
                                   ResonanceModel& model, std::int32_t& peaks1, std::int32_t& peaks2) const {
  // The sound must be open before this call, because reader() is valid only then. The model, the
  // window cache and both peak counts are passed on by reference, so the caller sees what the
  // analysis leaves in them.
  ondrel::build_basic_model(sound.reader(), settings, windows, model, peaks1, peaks2);
}

void Operations::merge_models(const MergeSettings& settings, ResonanceModel& basic, ResonanceModel& merged,
                              float floor_dB, float t2, float wsize) const {
  ondrel::merge_models(settings, basic, merged, floor_dB, t2, wsize);
}

void Operations::write_sdif_model(const char* path, bool filter, const ResonanceModel& model,
                                  float sample_rate, float duration) const {
  ondrel::write_sdif_model(path, filter, model, sample_rate, duration);
}

void Operations::write_lisp_model(const std::string& path, const std::string& sound_path,
                                  const AnalysisSettings& settings, const ResonanceModel& model,
                                  std::int32_t psize1, std::int32_t psize2, float sample_rate) const {
  ondrel::write_lisp_model(path, sound_path, settings, model, psize1, psize2, sample_rate);
}

void Operations::write_lisp_merged_model(const std::string& path, const std::string& sound_path,
                                         const AnalysisSteps& analysis, const MergeSteps& merge,
                                         const IterationSizesList& sizes, const ResonanceModel& model,
                                         float sample_rate) const {
  // Takes the complete analysis and merge steps and the list of sizes, where write_lisp_model
  // takes the settings and two sizes of a single analysis.
  ondrel::write_lisp_merged_model(path, sound_path, analysis, merge, sizes, model, sample_rate);
}

void Operations::write_max_model(const std::string& path, const ResonanceModel& model) const {
  ondrel::write_max_model(path, model);
}

}  // namespace ondrel
