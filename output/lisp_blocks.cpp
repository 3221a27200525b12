#include "output/lisp_blocks.hpp"
#include "preset/vocabulary.hpp"

#include <cmath>
#include <iomanip>
#include <ios>
#include <stdexcept>

#include "output/text_stream.hpp"

namespace ondrel::detail {
namespace {

// The fixed texts of this writer's failures.
constexpr const char* unexpected_peak_mode = "Unexpected peak mode";
constexpr const char* unexpected_window_type = "Unexpected window type";
constexpr const char* unexpected_doubled_value = "Unexpected Doubled value";

// The lisp name and "-c" digit of a window the analysis can use.
const WindowWords& lisp_window(std::uint32_t code) {
  if (const WindowWords* w = window_of_code(code)) return *w;
  throw std::logic_error(unexpected_window_type);
}

// Peak modes 0, 1 and 2 are written as their digit.
std::uint32_t checked_peak_mode(std::uint32_t mode) {
  if (mode > peak_mode_mean_smaller) throw std::logic_error(unexpected_peak_mode);
  return mode;
}

// Doubling states as the file shows them: single 0, first 1, second -1.
int printed_doubling(std::int32_t doubling) {
  switch (doubling) {
    case doubling_single: return 0;
    case doubling_first: return 1;
    case doubling_second: return -1;
    default: throw std::logic_error(unexpected_doubled_value);
  }
}

const char* flag_digit(bool on) { return on ? "1" : "0"; }

}  // namespace

int lisp_doubling_mode(const MergeSettings& merge) {
  const float x = 100.0f * merge.min_d_reldeltaT;  // percent, single precision
  if (merge.max_d_band <= 0.0f) return 0;
  if (x <= 0.0f) return 1;
  return 2;
}

void write_lisp_header(std::ostream& out, const std::string& sound_path, std::size_t level,
                       std::size_t resonance_count, float sample_rate, std::time_t now) {
  std::tm utc{};
  if (gmtime_r(&now, &utc) == nullptr) {
    throw std::runtime_error("Time outside the calendar for the model header");
  }

  out << "*** INFORMATION DEL MODELE ***";
  end_line(out);
  end_line(out);
  out << "numero total de resonances " << resonance_count;
  end_line(out);
  out << "model_type " << (level != 0 ? "MODELE_MERGE" : "MODELE_ELEMENTAIRE");
  end_line(out);
  out << "son " << sound_path;
  end_line(out);
  // Day names, month names and digits come from the stream's locale, which
  // the file opener sets to the classic one. The day is padded with a space,
  // not a zero, as in "Thu Dec  3 02:24:53 2026".
  out << "date " << std::put_time(&utc, "%a %b ");
  if (utc.tm_mday <= 9) out << ' ';
  out << utc.tm_mday << std::put_time(&utc, " %H:%M:%S %Y");
  // From here on every float of the header, the parameter blocks and the
  // command lines is fixed with 6 decimals.
  out << std::fixed << std::setprecision(6);
  end_line(out);
  out << "sample_rate " << sample_rate;
  end_line(out);
  out << "niveau_analyse " << level;
  end_line(out);
  end_line(out);
}

void write_lisp_parameters(std::ostream& out, std::size_t level, const AnalysisSettings& settings,
                           const MergeSettings& merge, const IterationSizes& sizes) {
  out << "niveau " << level;
  end_line(out);

  out << "  t1 " << settings.t1 << " t2 " << settings.t2 << " wsize " << settings.wsize
      << " fftsize " << settings.fftsize;
  end_line(out);

  out << "  window type ";
  out << lisp_window(settings.window_type).lisp_name;
  out << "  left_dB_floor " << settings.left_dB_floor << " right_dB_floor "
      << settings.right_dB_floor << " peak_width " << settings.peak_width << " peak_height "
      << settings.peak_height << " peak_mode ";
  out << checked_peak_mode(settings.peak_mode);
  end_line(out);

  out << "  peak_match_type " << static_cast<int>(settings.peak_match_type) << " peak_threshold "
      << settings.peak_threshold;
  end_line(out);

  // |100 * min_d_reldeltaT|: the product in single precision, then its magnitude.
  const float delta_percent = std::fabs(100.0f * merge.min_d_reldeltaT);
  out << "  double_mode " << lisp_doubling_mode(merge) << " max_d_band "
      << std::fabs(merge.max_d_band) << " min_d_reldeltaT " << delta_percent << " check_mode "
      << flag_digit(merge.check_mode) << " res_match_type " << flag_digit(merge.res_match_type)
      << " res_threshold " << merge.res_threshold;
  end_line(out);

  out << "  psize1 " << sizes.psize1 << " psize2 " << sizes.psize2 << " ele_model_size "
      << sizes.ele_model_size << " model_size " << sizes.model_size;
  end_line(out);
  end_line(out);
}

void write_lisp_command_line(std::ostream& out, const std::string& sound_path,
                             const AnalysisSettings& settings, float sample_rate) {
  out << "norVax -i" << sound_path << " -R" << sample_rate << " -t" << settings.t1 << " -T"
      << settings.t2 << " -w" << settings.wsize << " -f" << settings.fftsize << " -P";
  out << checked_peak_mode(settings.peak_mode);
  out << " -L" << settings.peak_width << " -l" << settings.peak_height << " -a"
      << settings.left_dB_floor << " -A" << settings.right_dB_floor << " -m"
      << static_cast<int>(settings.peak_match_type) << " -s" << settings.peak_threshold << " -c";
  out << lisp_window(settings.window_type).lisp_digit;
}

void write_lisp_merge_flags(std::ostream& out, const std::string& sound_path,
                            std::size_t merge_index, const MergeSettings& merge) {
  // 100 * |min_d_reldeltaT|: the magnitude first, then the single-precision
  // product (the same float as the parameter block's, negation being exact).
  const float delta_percent = 100.0f * std::fabs(merge.min_d_reldeltaT);
  out << " -p" << sound_path << '.' << (merge_index == 0 ? "e" : "m") << merge_index << " -M"
      << flag_digit(merge.res_match_type) << " -e" << lisp_doubling_mode(merge);
  if (merge.check_mode) out << " -V";
  out << " -S" << merge.res_threshold << " -b" << std::fabs(merge.max_d_band) << " -B"
      << delta_percent;
}

void write_lisp_resonances(std::ostream& out, const ResonanceModel& model) {
  out << "model_size " << model.size();
  end_line(out);

  // In printf terms: %4u %15.3f %15.3f " (" %.3f ")" %15.3g %5d "    0".
  // A width applies to the next number only.
  out << std::right << std::setfill(' ') << std::setprecision(3);
  unsigned index = 1;
  for (const Resonance& r : model) {
    out << std::setw(4) << index;
    out << std::fixed << std::setw(15) << r.frequency << std::setw(15) << r.amplitude;
    const double linear = std::exp(static_cast<double>(r.amplitude) * db_to_linear_factor);
    out << " (" << linear << ')';
    out.unsetf(std::ios::floatfield);  // general notation: 3 significant digits
    out << std::setw(15) << r.bandwidth;
    const int doubling = printed_doubling(r.doubling);
    out << std::setw(5) << doubling << "    0";
    end_line(out);
    ++index;
  }
  end_line(out);
}

}  // namespace ondrel::detail
