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

class FileSound final : public InputSound {
 public:
  explicit FileSound(const std::string& path) : file_(path.c_str()) {}
  bool is_open() const override { return file_.handle != nullptr; }
  std::int64_t frames() const override { return file_.info.frames; }
  int channels() const override { return file_.info.channels; }
  int sample_rate() const override { return file_.info.samplerate; }
  readsnd::FileObj& reader() override { return file_; }

 private:
  readsnd::FileObj file_;
};

}  // namespace

std::unique_ptr<InputSound> open_input_sound(const std::string& path) {
  return std::make_unique<FileSound>(path);
}

Operations::Operations()
    : read_preset(ondrel::read_preset),
      open_sound(open_input_sound),
      resolve_steps(ondrel::resolve_steps),
      init_sdif(sdif::init_library),
      shutdown_sdif(sdif::shutdown_library),
      build_basic_model([](InputSound& sound, const AnalysisSettings& settings, WindowCache& windows,
                           ResonanceModel& model, std::int32_t& peaks1, std::int32_t& peaks2) {
        ondrel::build_basic_model(sound.reader(), settings, windows, model, peaks1, peaks2);
      }),
      merge_models(ondrel::merge_models),
      write_sdif_model(ondrel::write_sdif_model),
      write_lisp_model([](const std::string& path, const std::string& sound_path,
                          const AnalysisSettings& settings, const ResonanceModel& model,
                          std::int32_t psize1, std::int32_t psize2, float sample_rate) {
        ondrel::write_lisp_model(path, sound_path, settings, model, psize1, psize2, sample_rate);
      }),
      write_lisp_merged_model([](const std::string& path, const std::string& sound_path,
                                 const AnalysisSteps& analysis, const MergeSteps& merge,
                                 const IterationSizesList& sizes, const ResonanceModel& model,
                                 float sample_rate) {
        ondrel::write_lisp_merged_model(path, sound_path, analysis, merge, sizes, model,
                                        sample_rate);
      }),
      write_max_model(ondrel::write_max_model) {}

}  // namespace ondrel
