/*
 * Answers what a format is called, which extension it takes and whether an engine plays it, and
 * passes a model to the writer of its format. The lookups scan one table; the predicates and the
 * dispatch name formats by hand, so a new format must be considered in each. The other functions
 * turn a model's numbers and names into text or frame counts for the writers, and refuse levels
 * beyond single precision. No state is kept between calls, but a model must arrive with the gain
 * already in its amplitudes.
 */
#include "export/formats.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "synthesis/synthesis.hpp"

namespace ondrel::exporting {

namespace {

struct FormatInfo {
  Format format;
  const char* name;
  const char* extension;
};

// Row order is the order all_formats returns.
constexpr FormatInfo format_table[] = {
    {Format::json, "json", ".json"},   {Format::csv, "csv", ".csv"},    {Format::faust, "faust", ".dsp"},
    {Format::csound, "csound", ".csd"}, {Format::sc, "sc", ".scd"},      {Format::pd, "pd", ".pd"},
    {Format::resonators, "resonators", ".txt"},
};

}  // namespace

const char* format_name(Format format) {
  for (const FormatInfo& f : format_table)
    if (f.format == format) return f.name;
  return "unknown";
}

std::optional<Format> format_named(std::string_view name) {
  for (const FormatInfo& f : format_table)
    if (name == f.name) return f.format;
  return std::nullopt;
}

std::optional<Format> format_for_path(const std::string& path) {
  for (const FormatInfo& f : format_table) {
    const std::string_view ext = f.extension;
    // The strict comparison refuses a path that is nothing but an extension: ".csv" has no format,
    // "a.csv" has one. Case counts, so "a.CSV" has none.
    if (path.size() > ext.size() && path.ends_with(ext)) return f.format;
  }
  return std::nullopt;
}

const char* format_extension(Format format) {
  for (const FormatInfo& f : format_table)
    if (f.format == format) return f.extension;
  return "";
}

std::vector<Format> all_formats() {
  std::vector<Format> formats;
  for (const FormatInfo& f : format_table) formats.push_back(f.format);
  return formats;
}

bool names_its_sound(Format format) { return format == Format::csound || format == Format::sc || format == Format::pd; }

// run.cpp gives these formats the modes below the Nyquist frequency, with onset, duration and
// level worked out; the others get every selected mode and keep the default duration and onset.
bool plays_in_engine(Format format) {
  return format == Format::faust || format == Format::csound || format == Format::sc || format == Format::pd;
}

double decay_rate(const Mode& m) { return std::numbers::pi * m.bandwidth; }

// A bandwidth of 2 Hz decays at 6.283 per second, so t60 is 6.908 / 6.283, about 1.1 s.
double t60(const Mode& m) {
  if (m.bandwidth == 0.0) return std::numeric_limits<double>::infinity();
  return std::log(1000.0) / decay_rate(m);
}

double quality(const Mode& m) {
  // Without this test a mode with both values 0 would give NaN.
  if (m.bandwidth == 0.0) return std::numeric_limits<double>::infinity();
  return m.frequency / m.bandwidth;
}

std::string number(double value) {
  // The shortest form of a double takes at most 24 characters, so the conversion cannot run out of
  // room. to_chars writes no terminator; result.ptr marks the end.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string real_literal(double value) {
  std::string text = number(value);
  // Infinity and NaN have no digits to extend, so they keep their plain text instead of becoming
  // "inf.0".
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string comment_text(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would pass for control
    // characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    safe.push_back(u < 0x20 || u == 0x7f ? '?' : c);
  }
  return safe;
}

std::string origin_comment(const ExportModel& model) {
  return "Resonance model " + comment_text(model.source_path) + ", exported by ondrel-export: " +
         std::to_string(model.modes.size()) + (model.modes.size() == 1 ? " mode.\n" : " modes.\n");
}

namespace {

// value with digits after the point, whatever the locale.
std::string fixed(double value, int digits, bool sign = false) {
  // Callers pass decibels, at most a few thousand in size, so 64 characters are enough.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
  std::string out(text, result.ptr);
  return sign && value >= 0.0 ? "+" + out : out;
}

std::string gain_text(double gain) {
  char text[64];
  // Four significant digits without trailing zeros: a gain of 0.5 gives "gain 0.5 (-6.02 dB)".
  const auto result = std::to_chars(text, text + sizeof text, gain, std::chars_format::general, 4);
  return "gain " + std::string(text, result.ptr) + " (" + fixed(20.0 * std::log10(std::abs(gain)), 2) + " dB)";
}

}  // namespace

std::string level_comment(const ExportModel& model) {
  // A peak of 0 or a non-finite one has no usable decibel value, so the texts below do without it.
  const bool measured = model.model_peak > 0.0 && std::isfinite(model.model_peak);
  const std::string peak = measured ? fixed(20.0 * std::log10(model.model_peak), 2, true) + " dBFS" : "";
  switch (model.gain_rule) {
    case ExportModel::GainRule::automatic:
      return gain_text(model.gain) + ", applied because the model's rendering would peak at " +
             (measured ? peak : "full scale or above");
    case ExportModel::GainRule::fixed:
      return gain_text(model.gain) + ", from --gain" +
             (measured ? "; the model's own rendering peaks at " + peak : std::string());
    case ExportModel::GainRule::model_level:
      break;
  }
  if (model.gain != 1.0) return gain_text(model.gain);
  return "no gain: the model's own levels" + (measured ? ", peak " + peak : std::string());
}

void check_single_precision(const ExportModel& model, const char* engine) {
  const double largest = double(std::numeric_limits<float>::max());
  for (const Mode& m : model.modes) {
    // Amplitudes already carry the gain. The negated comparison also catches NaN. An amplitude of
    // 2e38 fits a float, but its peak of 4e38 does not and is refused.
    if (!(2.0 * std::abs(m.amplitude) < largest))
      throw std::invalid_argument(std::string(engine) + " computes in single precision, where resonance " +
                                  std::to_string(m.index) + "'s peak " + number(2.0 * m.amplitude) +
                                  " is not a finite number (at most " + number(largest) + "); lower --gain");
  }
  // model_peak is from before the gain, hence the product. The modes are tested one by one as
  // well, because large ones can cancel in the sum.
  if (!(model.model_peak * model.gain < largest))
    throw std::invalid_argument(std::string(engine) + " computes in single precision, where the rendering's peak " +
                                number(model.model_peak * model.gain) + " is not a finite number (at most " +
                                number(largest) + "); lower --gain");
}

std::int64_t rendering_frames(const ExportModel& model) {
  return synthesis::frame_count(model.duration, model.sample_rate);
}

std::int64_t onset_frame(const ExportModel& model) {
  // An onset past the end is capped to the frame count, the equality run.cpp looks for before it
  // warns.
  return synthesis::onset_frame_at(model.onset_s, model.sample_rate, rendering_frames(model));
}

std::string shell_word(std::string_view text) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("+,-./:=@_").find(c) != std::string_view::npos;
  };
  // An empty text must be quoted, or the shell would see no word at all.
  if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) return std::string(text);
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // added and the quoting reopened: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A writer's std::invalid_argument passes through; run.cpp collects every text before writing, so
// a refusal leaves no file.
std::string write_format(Format format, const ExportModel& model) {
  switch (format) {
    case Format::json:
      return write_json(model);
    case Format::csv:
      return write_csv(model);
    case Format::resonators:
      return write_resonators(model);
    case Format::faust:
      return write_faust(model);
    case Format::csound:
      return write_csound(model);
    case Format::sc:
      return write_sc(model);
    case Format::pd:
      return write_pd(model);
  }
  return {};
}

}  // namespace ondrel::exporting
