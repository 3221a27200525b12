#include "plot/iteration_analysis.hpp"

#include <stdexcept>

#include "analysis/basic_model.hpp"
#include "analysis/merge.hpp"
#include "analysis/peaks.hpp"
#include "analysis/spectrum.hpp"

namespace ondrel::plot {

namespace {

IterationAnalysis analyse(readsnd::FileObj& reader, const AnalysisSettings& settings, WindowCache& windows) {
  IterationAnalysis a;
  a.settings = settings;
  // The model first: it makes every check the analyser makes (mono sound,
  // window within the FFT, at least two samples) before anything is drawn
  // from the same settings below.
  std::int32_t peaks1 = 0;
  std::int32_t peaks2 = 0;
  build_basic_model(reader, settings, windows, a.model, peaks1, peaks2);

  a.sample_rate = static_cast<float>(reader.info.samplerate);
  a.window_samples = samples_in(settings.wsize, a.sample_rate);
  a.fft_size = samples_in(settings.fftsize, a.sample_rate);
  const matmtl::Vector& window = windows.unit_sum_window(settings.window_type, a.window_samples);

  const float starts[2] = {settings.t1, settings.t2};
  const float floors[2] = {settings.left_dB_floor, settings.right_dB_floor};
  for (int w = 0; w < 2; ++w) {
    WindowAnalysis& out = a.windows[w];
    out.start = starts[w];
    out.floor_dB = floors[w];
    const matmtl::Vector levels =
        compute_db_spectrum(reader, window, a.fft_size, a.sample_rate, out.start);
    out.levels.assign(levels.data(), levels.data() + levels.size());
    extract_peaks(reader, settings, window, out.peaks, a.sample_rate, out.start, out.floor_dB);
  }
  // The same reader, settings and window: the peaks cannot differ from the
  // ones the model was paired from.
  if (static_cast<std::int32_t>(a.windows[0].peaks.size()) != peaks1 ||
      static_cast<std::int32_t>(a.windows[1].peaks.size()) != peaks2) {
    throw std::logic_error("peak counts differ from the basic model's");
  }
  return a;
}

}  // namespace

IterationAnalysis analyse_iteration(readsnd::FileObj& reader, const AnalysisSettings& settings) {
  WindowCache windows;  // the model's window serves the drawing too
  IterationAnalysis a = analyse(reader, settings, windows);
  a.merged = a.model;
  return a;
}

IterationAnalysis analyse_run(readsnd::FileObj& reader, const AnalysisSteps& analysis, const MergeSteps& merge) {
  if (analysis.empty() || merge.size() + 1 != analysis.size()) {
    throw std::logic_error("inconsistent step lists for a run");
  }
  WindowCache windows;
  ResonanceModel merged;
  auto step = analysis.begin();
  auto m = merge.begin();
  const std::uint32_t last = static_cast<std::uint32_t>(analysis.size() - 1);
  // The iterations before the drawn one leave only their share of the model.
  for (std::uint32_t i = 0; i < last; ++i, ++step) {
    ResonanceModel basic;
    std::int32_t peaks1 = 0;
    std::int32_t peaks2 = 0;
    build_basic_model(reader, *step, windows, i == 0 ? merged : basic, peaks1, peaks2);
    if (i > 0) merge_models(*m++, basic, merged, step->right_dB_floor, step->t2, step->wsize);
  }
  IterationAnalysis a = analyse(reader, *step, windows);
  a.iteration = last;
  if (last == 0) {
    a.merged = a.model;
  } else {
    // The merge consumes what it is given; the drawing keeps its own copy.
    ResonanceModel basic = a.model;
    merge_models(*m, basic, merged, step->right_dB_floor, step->t2, step->wsize);
    a.merged = std::move(merged);
  }
  return a;
}

}  // namespace ondrel::plot
