/*
 * Formats the progress and settings reports as text lines. Each line is assembled in its own Line
 * object and handed complete to put_line, so nothing is written through the caller's stream
 * formatting. The functions keep no state between calls, and their order on the output is the
 * order in which the run calls them.
 */
#include "driver/reports.hpp"

#include <locale>
#include <sstream>
#include <string_view>

#include "cli/text_lines.hpp"
#include "preset/vocabulary.hpp"

namespace ondrel {

using cli::put_line;

namespace {

// One line built in a fresh classic-locale stream: default float format,
// no digit grouping, whatever the caller's stream carries.
class Line {
 public:
  Line() { s_.imbue(std::locale::classic()); }
  template <typename T>
  Line& operator<<(const T& v) {
    // Formatting state set here ends with this Line and cannot reach a later one.
    s_ << v;
    // Returning Line rather than the stream keeps put reachable at the end of a chain.
    return *this;
  }
  void put(std::ostream& out) const { put_line(out, s_.str()); }

 private:
  std::ostringstream s_;
};

std::string_view match_rule(bool closest) { return closest ? "closest" : "first"; }

// Counts print as unsigned 32-bit values.
std::uint32_t count(std::int32_t n) { return static_cast<std::uint32_t>(n); }
// Keeps the low 32 bits, so 4294967296 would print as 0; in the signed overload -1 would print as
// 4294967295.
std::uint32_t count(std::size_t n) { return static_cast<std::uint32_t>(n); }

}  // namespace

void report_input(std::ostream& out, const std::string& input_path) {
  (Line() << "Input: '" << input_path << "'").put(out);
}

void report_iteration(std::ostream& out, std::uint32_t iteration) {
  (Line() << "Iteration " << iteration).put(out);
}

void report_analysis_settings(std::ostream& out, const AnalysisSettings& s) {
  (Line() << "Creating basic model with options:").put(out);
  (Line() << "  First window at: " << s.t1 << "s").put(out);
  (Line() << "  Second window at: " << s.t2 << "s").put(out);
  (Line() << "  Window size: " << s.wsize << "s").put(out);
  (Line() << "  Window type: " << window_name(s.window_type)).put(out);
  (Line() << "  FFT size: " << s.fftsize << "s").put(out);
  (Line() << "  Peak extraction method: " << peak_mode_name(s.peak_mode)).put(out);
  (Line() << "  Peak width: " << static_cast<unsigned>(s.peak_width)).put(out);
  (Line() << "  Peak amplitude: " << s.peak_height).put(out);
  (Line() << "  Minimum peak amplitude in first window: " << s.left_dB_floor << "dB").put(out);
  (Line() << "  Minimum peak amplitude in second window: " << s.right_dB_floor << "dB").put(out);
  (Line() << "  Peak matching mode: " << match_rule(s.peak_match_type)).put(out);
  (Line() << "  Peak matching threshold: " << s.peak_threshold << "Hz").put(out);
}

// The caller chooses which model is counted: the run passes the merged model's size for iteration
// 0, which is built straight into it, and the basic model's size afterwards.
void report_basic_model(std::ostream& out, std::size_t resonances, std::int32_t peaks_first,
                        std::int32_t peaks_second) {
  (Line() << " " << count(peaks_first) << " peaks in first window").put(out);
  (Line() << " " << count(peaks_second) << " peaks in second window").put(out);
  (Line() << " matched into " << count(resonances) << " resonances").put(out);
  put_line(out, "");
}

void report_merge_settings(std::ostream& out, const MergeSettings& s) {
  (Line() << "Merging models with options:").put(out);
  (Line() << "  Resonance matching method: " << match_rule(s.res_match_type)).put(out);
  // A named Line, because the text grows piece by piece over the branches below before it is put
  // once.
  Line doubling;
  doubling << "  Doubling: ";
  // Zero or a negative band means off, and the minimum delta is then left out even if it is set.
  if (s.max_d_band <= 0.0f) {
    doubling << "off";
  } else {
    doubling << "max width: " << s.max_d_band << "Hz";
    if (s.min_d_reldeltaT > 0.0f) {
      // The setting is a fraction: a band of 20 with 0.25 ends the line in "max width: 20Hz min
      // delta: 25%".
      const float percent = s.min_d_reldeltaT * 100.0f;  // single-precision product
      doubling << " min delta: " << percent << "%";
    }
  }
  doubling.put(out);
  (Line() << "  Width checking: " << (s.check_mode ? "on" : "off")).put(out);
  (Line() << "  Matching threshold: " << s.res_threshold << "Hz").put(out);
}

void report_merged_model(std::ostream& out, std::size_t resonances) {
  (Line() << " merged model with " << count(resonances) << " resonances").put(out);
  put_line(out, "");
}

void report_writing(std::ostream& out, FileKind kind, const std::string& path) {
  // FIL and FOF files both show as SDIF here; only the suffix in the path tells them apart.
  const char* what = kind == FileKind::sdif ? "SDIF" : kind == FileKind::lisp ? "lisp" : "max";
  (Line() << "Writing " << what << " file '" << path << "'").put(out);
}

}  // namespace ondrel
