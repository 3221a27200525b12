#include "models/model_file.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "models/model_messages.hpp"
#include "sdif/reader.hpp"
#include "sdif/signature.hpp"

namespace ondrel::models {

namespace {

constexpr sdif::SdifSignature filter_frame = sdif::signature_of("1REB");
constexpr sdif::SdifSignature filter_matrix = sdif::signature_of("1RES");
constexpr sdif::SdifSignature fof_frame = sdif::signature_of("1FOB");
constexpr sdif::SdifSignature fof_matrix = sdif::signature_of("1FOF");

// Rows of 1RES are [frequency, amplitude, bandwidth, 0, 1] and rows of 1FOF
// [frequency, amplitude, bandwidth, 0.002, attenuation start, attenuation
// duration, 0]; both begin with the three values we render, so a matrix with
// at least three columns is accepted and the further columns are ignored.
constexpr unsigned model_columns = 3;

// Values a renderer can use: all finite, frequency and bandwidth not negative
// (a negative bandwidth would grow without bound).
void check_values(const ModelResonance& r, std::size_t index, const std::string& path) {
  if (!std::isfinite(r.frequency) || !std::isfinite(r.amplitude) || !std::isfinite(r.bandwidth))
    throw model_invalid(message::bad_value(path, index, "a value that is not finite"));
  if (r.frequency < 0.0) throw model_invalid(message::bad_value(path, index, "a negative frequency"));
  if (r.bandwidth < 0.0) throw model_invalid(message::bad_value(path, index, "a negative bandwidth"));
}

// A positive finite number written as the whole of a name-value's text.
std::optional<double> positive_value(const sdif::SdifFileData& data, std::string_view name) {
  for (const sdif::NameValueTable& table : data.name_value_tables) {
    const std::string* text = table.find(name);
    if (text == nullptr) continue;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec == std::errc() && end == text->data() + text->size() && std::isfinite(value) && value > 0.0) {
      return value;
    }
  }
  return std::nullopt;
}

ModelFile from_sdif(const std::string& bytes, const std::string& path, EmptyModel empty) {
  sdif::SdifFileData data;
  try {
    data = sdif::parse_sdif(bytes);
  } catch (const sdif::read_error& e) {
    throw model_invalid(message::bad_sdif(path, e.detail() + " at byte " + std::to_string(e.offset())));
  }
  // The first model frame wins; ondrel writes exactly one per file.
  for (const sdif::FrameData& frame : data.frames) {
    const bool filter = frame.signature == filter_frame;
    if (!filter && frame.signature != fof_frame) continue;
    const sdif::MatrixData* matrix = frame.find_matrix(filter ? filter_matrix : fof_matrix);
    if (matrix == nullptr || matrix->values.size() != std::size_t(matrix->rows) * matrix->columns) continue;
    if (matrix->rows > 0 && matrix->columns < model_columns)
      throw model_invalid(message::too_few_columns(path, filter ? "1RES" : "1FOF", matrix->columns));
    ModelFile model;
    model.kind = filter ? ModelKind::filter_sdif : ModelKind::fof_sdif;
    model.sample_rate = positive_value(data, "SamplingRate");
    model.duration = positive_value(data, "EndTime");
    model.resonances.reserve(matrix->rows);
    for (std::uint32_t row = 0; row < matrix->rows; ++row) {
      const ModelResonance r{matrix->at(row, 0), matrix->at(row, 1), matrix->at(row, 2)};
      check_values(r, row, path);
      model.resonances.push_back(r);
    }
    if (model.resonances.empty() && empty == EmptyModel::refused) throw model_invalid(message::empty_model(path));
    return model;
  }
  throw model_invalid(message::no_model_frame(path));
}

// Parses one number of a max line and moves text past it. from_chars is
// locale-independent; max files always use '.' as the decimal point.
bool take_number(std::string_view& text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return false;
  text.remove_prefix(std::size_t(end - text.data()));
  return true;
}

bool take(std::string_view& text, std::string_view literal) {
  if (!text.starts_with(literal)) return false;
  text.remove_prefix(literal.size());
  return true;
}

// "index, frequency amplitude bandwidth;" as the max writer prints it: an
// unsigned index, a comma and a space, three numbers separated by single
// spaces, a semicolon. A trailing carriage return is tolerated.
bool parse_max_line(std::string_view line, ModelResonance& r) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  unsigned long long index = 0;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), index);
  if (ec != std::errc() || end == line.data()) return false;
  line.remove_prefix(std::size_t(end - line.data()));
  return take(line, ", ") && take_number(line, r.frequency) && take(line, " ") && take_number(line, r.amplitude) &&
         take(line, " ") && take_number(line, r.bandwidth) && take(line, ";") && line.empty();
}

ModelFile from_max(std::string_view text, const std::string& path, EmptyModel empty) {
  ModelFile model;
  model.kind = ModelKind::max_text;
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t eol = text.find('\n');
    const std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ModelResonance r{};
    if (!parse_max_line(line, r)) {
      // A first line that is not a max line means the file is no model at
      // all (a sound, a lisp model, anything else); later, a damaged line.
      if (line_number == 1) throw model_invalid(message::not_a_model(path));
      throw model_invalid(message::malformed_max_line(path, line_number));
    }
    check_values(r, line_number - 1, path);
    model.resonances.push_back(r);
  }
  if (model.resonances.empty() && empty == EmptyModel::refused) throw model_invalid(message::empty_model(path));
  return model;
}

// A JSON document opens with '{' after an optional UTF-8 byte-order mark
// (which editors on Windows put first) and optional white space (space,
// tab, line feed, carriage return); no max line or SDIF file does.
bool looks_like_json(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::size_t first = bytes.find_first_not_of(" \t\n\r");
  return first != std::string_view::npos && bytes[first] == '{';
}

ModelFile from_json(const std::string& bytes, const std::string& path, EmptyModel empty) {
  ModelFile model;
  model.kind = ModelKind::json;
  JsonModel json = parse_json_model(bytes, path);
  if (json.resonances.empty() && empty == EmptyModel::refused) throw model_invalid(message::empty_model(path));
  model.resonances.reserve(json.resonances.size());
  for (const JsonResonance& r : json.resonances) {
    model.resonances.push_back(ModelResonance{r.frequency_hz, r.amplitude, r.bandwidth_hz});
  }
  if (json.sound && json.sound->sample_rate) {
    model.sample_rate = json.sound->sample_rate;
    if (json.sound->frames && *json.sound->frames > 0)
      model.duration = double(*json.sound->frames) / *json.sound->sample_rate;
  }
  model.onset_s = json.onset_s;
  model.json = std::move(json);
  return model;
}

}  // namespace

ModelFile parse_model_file(const std::string& bytes, const std::string& path, EmptyModel empty) {
  if (bytes.starts_with("SDIF")) return from_sdif(bytes, path, empty);
  if (looks_like_json(bytes)) return from_json(bytes, path, empty);
  return from_max(bytes, path, empty);
}

ModelFile read_model_file(const std::string& path, EmptyModel empty) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw model_unreadable(message::cannot_read(path, "it is a directory"));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw model_unreadable(message::cannot_read(path, std::strerror(errno)));
  // Read in pieces up to a limit, so that an endless stream (a device, a
  // pipe) named by mistake is refused instead of filling the memory.
  std::string bytes;
  std::vector<char> piece(1 << 16);
  while (in) {
    in.read(piece.data(), std::streamsize(piece.size()));
    bytes.append(piece.data(), std::size_t(in.gcount()));
    if (bytes.size() > max_model_bytes) throw model_invalid(message::model_too_large(path));
  }
  if (in.bad()) throw model_unreadable(message::cannot_read(path, "read error"));
  return parse_model_file(bytes, path, empty);
}

const char* model_kind_name(ModelKind kind) {
  switch (kind) {
    case ModelKind::filter_sdif:
      return "FIL SDIF";
    case ModelKind::fof_sdif:
      return "FOF SDIF";
    case ModelKind::max_text:
      return "max";
    case ModelKind::json:
      return "JSON";
  }
  return "unknown";
}

std::vector<std::optional<double>> model_phases(const ModelFile& model) {
  std::vector<std::optional<double>> phases(model.resonances.size());
  if (model.json && model.json->resonances.size() == phases.size()) {
    for (std::size_t i = 0; i < phases.size(); ++i) phases[i] = model.json->resonances[i].phase_rad;
  }
  return phases;
}

}  // namespace ondrel::models
