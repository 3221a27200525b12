#include "export/formats.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace ondrel::exporting {

namespace {

struct FormatInfo {
  Format format;
  const char* name;
  const char* extension;
};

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

bool plays_in_engine(Format format) {
  return format == Format::faust || format == Format::csound || format == Format::sc || format == Format::pd;
}

double decay_rate(const Mode& m) { return std::numbers::pi * m.bandwidth; }

double t60(const Mode& m) {
  if (m.bandwidth == 0.0) return std::numeric_limits<double>::infinity();
  return std::log(1000.0) / decay_rate(m);
}

double quality(const Mode& m) {
  if (m.bandwidth == 0.0) return std::numeric_limits<double>::infinity();
  return m.frequency / m.bandwidth;
}

std::string number(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string real_literal(double value) {
  std::string text = number(value);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string comment_text(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    safe.push_back(u < 0x20 || u == 0x7f ? '?' : c);
  }
  return safe;
}

std::string origin_comment(const ExportModel& model) {
  return "Resonance model " + comment_text(model.source_path) + ", exported by ondrel-export: " +
         std::to_string(model.modes.size()) + (model.modes.size() == 1 ? " mode.\n" : " modes.\n");
}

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
