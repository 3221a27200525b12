#include "plot/iteration_analysis.hpp"

#include <stdexcept>

#include "analysis/iterations.hpp"
#include "analysis/peaks.hpp"
#include "analysis/spectrum.hpp"

namespace ondrel::plot {

namespace {

// Keeps what the drawing needs of one iteration of a run: its settings, its
// basic model before the merge takes it, the dB spectra and peaks of its two
// windows, and the run's model after it.
class DrawnIteration final : public IterationListener {
 public:
  DrawnIteration(readsnd::FileObj& reader, std::uint32_t drawn) : reader_(reader) { a_.iteration = drawn; }

  void starting(std::uint32_t i, const AnalysisSettings& step) override {
    if (i == a_.iteration) a_.settings = step;
  }

  // After the model: building it made every check the analyser makes (mono
  // sound, window within the FFT, at least two samples) before anything is
  // drawn from the same settings here.
  void built(std::uint32_t i, const ResonanceModel& basic, std::int32_t peaks1, std::int32_t peaks2,
             WindowCache& windows) override {
    if (i != a_.iteration) return;
    a_.model = basic;  // the merge consumes the run's copy
    const AnalysisSettings& settings = a_.settings;
    a_.sample_rate = static_cast<float>(reader_.info.samplerate);
    a_.window_samples = samples_in(settings.wsize, a_.sample_rate);
    a_.fft_size = samples_in(settings.fftsize, a_.sample_rate);
    // The window the model was built with, from the run's cache.
    const matmtl::Vector& window = windows.unit_sum_window(settings.window_type, a_.window_samples);

    const float starts[2] = {settings.t1, settings.t2};
    const float floors[2] = {settings.left_dB_floor, settings.right_dB_floor};
    for (int w = 0; w < 2; ++w) {
      WindowAnalysis& out = a_.windows[w];
      out.start = starts[w];
      out.floor_dB = floors[w];
      const matmtl::Vector levels =
          compute_db_spectrum(reader_, window, a_.fft_size, a_.sample_rate, out.start);
      out.levels.assign(levels.data(), levels.data() + levels.size());
      extract_peaks(reader_, settings, window, out.peaks, a_.sample_rate, out.start, out.floor_dB);
    }
    // The same reader, settings and window: the peaks cannot differ from the
    // ones the model was paired from.
    if (static_cast<std::int32_t>(a_.windows[0].peaks.size()) != peaks1 ||
        static_cast<std::int32_t>(a_.windows[1].peaks.size()) != peaks2) {
      throw std::logic_error("peak counts differ from the basic model's");
    }
  }

  void finished(std::uint32_t i, const ResonanceModel& merged) override {
    if (i == a_.iteration) a_.merged = merged;
  }

  IterationAnalysis take() { return std::move(a_); }

 private:
  readsnd::FileObj& reader_;
  IterationAnalysis a_;
};

}  // namespace

IterationAnalysis analyse_iteration(readsnd::FileObj& reader, const AnalysisSettings& settings) {
  return analyse_run(reader, AnalysisSteps{settings}, MergeSteps{});
}

IterationAnalysis analyse_run(readsnd::FileObj& reader, const AnalysisSteps& analysis, const MergeSteps& merge) {
  if (analysis.empty() || merge.size() + 1 != analysis.size()) {
    throw std::logic_error("inconsistent step lists for a run");
  }
  // The last iteration is drawn; the ones before it leave only their share
  // of the model.
  DrawnIteration drawn(reader, static_cast<std::uint32_t>(analysis.size() - 1));
  run_iterations(SoundAnalyser(reader), analysis, merge, drawn);
  return drawn.take();
}

}  // namespace ondrel::plot
