/*
 * Turns resolved analysis steps into a text table, one column per iteration. settings_rows first
 * lays down the labels, then builds each iteration's cells as one column and deals them out to the
 * rows by position. The order of the cells must therefore follow the order of the labels exactly.
 * print_table works only on finished rows: it measures every column before it writes the first
 * line.
 */
#include "presets/settings_table.hpp"

#include <algorithm>

#include "preset/resolve_steps.hpp"
#include "preset/vocabulary.hpp"
#include "presets/numbers_text.hpp"

namespace ondrel::presets {

namespace {

std::string samples(float t, float rate) { return std::to_string(samples_spanned(t, rate)); }

std::string rule(bool closest) { return closest ? "closest" : "first"; }

}  // namespace

std::vector<TableRow> settings_rows(const ResolvedSteps& steps, float rate) {
  std::vector<TableRow> rows = {
      {"first window start (s)", {}},     {"first window start (samples)", {}},
      {"second window start (s)", {}},    {"second window start (samples)", {}},
      {"window length (s)", {}},          {"window length (samples)", {}},
      {"window type", {}},                {"FFT size (s)", {}},
      {"FFT size (samples)", {}},         {"bin width (Hz)", {}},
      {"peak extraction", {}},            {"peak width (bins)", {}},
      {"peak height (dB)", {}},           {"first window floor (dB)", {}},
      {"second window floor (dB)", {}},   {"peak matching", {}},
      {"peak matching threshold (Hz)", {}}, {"merge matching", {}},
      {"merge matching threshold (Hz)", {}}, {"doubling", {}},
      {"doubling max width (Hz)", {}},    {"doubling min delta (%)", {}},
      {"width check", {}},
  };
  for (std::size_t i = 0; i < steps.analysis.size(); ++i) {
    const AnalysisSettings& a = steps.analysis[i];
    const std::int64_t points = samples_spanned(a.fftsize, rate);
    // A code the vocabulary does not know comes back as a null pointer and is shown as "?", so the
    // column keeps its place.
    const std::string peak_word =
        peak_mode_of_code(a.peak_mode) != nullptr ? std::string(peak_mode_of_code(a.peak_mode)->preset_word) : "?";
    const std::string window_word =
        window_of_code(a.window_type) != nullptr ? std::string(window_of_code(a.window_type)->preset_word) : "?";
    // The first 17 cells, in label order. The bin width is the rate over the FFT points: 48000 Hz
    // and 65536 points give about 0.73 Hz. An FFT of no points shows 0 instead of dividing by
    // zero.
    std::vector<std::string> cells = {
        number(a.t1), samples(a.t1, rate), number(a.t2), samples(a.t2, rate), number(a.wsize), samples(a.wsize, rate),
        window_word, number(a.fftsize), std::to_string(points),
        number(points > 0 ? rate / static_cast<float>(points) : 0.0f), peak_word,
        std::to_string(static_cast<unsigned>(a.peak_width)), number(a.peak_height), number(a.left_dB_floor),
        number(a.right_dB_floor), rule(a.peak_match_type), number(a.peak_threshold)};
    if (i == 0) {
      // Iteration 0 has no earlier model to merge into, so its six merge cells are dashes, which
      // keeps all columns at 23 cells.
      cells.insert(cells.end(), 6, "-");
    } else {
      // Merge settings start at iteration 1, hence the shift by one; steps.merge needs an entry
      // for each iteration after the first.
      const MergeSettings& m = steps.merge[i - 1];
      const bool doubling = m.max_d_band > 0.0f;
      // The minimum test counts only while doubling is on. A max_d_band of 12 with a
      // min_d_reldeltaT of 0.05 shows "min&max", 12 and 5; with 0 for the latter it shows "max",
      // 12 and a dash.
      const bool min_test = doubling && m.min_d_reldeltaT > 0.0f;
      cells.push_back(rule(m.res_match_type));
      cells.push_back(number(m.res_threshold));
      cells.push_back(!doubling ? "off" : min_test ? "min&max" : "max");
      cells.push_back(doubling ? number(m.max_d_band) : "-");
      cells.push_back(min_test ? number(m.min_d_reldeltaT * 100.0f) : "-");  // single-precision product, as -v
      cells.push_back(m.check_mode ? "on" : "off");
    }
    // A new label needs a cell at the same position in both branches above, since this loop
    // indexes cells by row.
    for (std::size_t r = 0; r < rows.size(); ++r) rows[r].cells.push_back(cells[r]);
  }
  return rows;
}

void print_table(std::ostream& out, const std::vector<TableRow>& rows, std::size_t iterations) {
  std::size_t label_width = 0;
  for (const TableRow& r : rows) label_width = std::max(label_width, r.label.size());
  std::vector<std::string> heads;
  for (std::size_t i = 0; i < iterations; ++i) heads.push_back("iteration " + std::to_string(i));
  std::vector<std::size_t> widths;
  for (std::size_t i = 0; i < iterations; ++i) {
    std::size_t w = heads[i].size();
    // Each row must hold at least as many cells as there are iterations.
    for (const TableRow& r : rows) w = std::max(w, r.cells[i].size());
    widths.push_back(w);
  }
  const auto line = [&](const std::string& label, const std::vector<std::string>& cells) {
    std::string text = label + std::string(label_width - label.size(), ' ');
    for (std::size_t i = 0; i < cells.size(); ++i) {
      text += "  " + cells[i];
      // The last column is not padded, so lines carry no trailing blanks.
      if (i + 1 < cells.size()) text += std::string(widths[i] - cells[i].size(), ' ');
    }
    out << text << '\n';
  };
  line("", heads);
  for (const TableRow& r : rows) line(r.label, r.cells);
  out.flush();
}

}  // namespace ondrel::presets
