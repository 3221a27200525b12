// The resonances of a model file that ondrel wrote, read back by the
// companions that render, draw or export it: a filter model (FIL SDIF: the
// 1RES matrix of the 1REB frame), a FOF model (FOF SDIF: the 1FOF matrix of
// the 1FOB frame), a max text file, or an ondrel-model JSON document
// (model_json.hpp).
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/model_json.hpp"

namespace ondrel::models {

// One resonance as the model files store it. amplitude is the linear value
// the writers print: half the peak amplitude of the sinusoid at time 0.
struct ModelResonance {
  double frequency;  // Hz
  double amplitude;  // linear
  double bandwidth;  // Hz; the envelope decays as exp(-pi * bandwidth * t)
};

enum class ModelKind { filter_sdif, fof_sdif, max_text, json };

struct ModelFile {
  ModelKind kind = ModelKind::max_text;
  std::vector<ModelResonance> resonances;  // in file order; empty only when read with EmptyModel::accepted
  // What the SDIF files record of the analysed sound (its SamplingRate and
  // EndTime name-values), or a JSON model (its sound's sample_rate, and
  // frames / sample_rate); a max file records neither.
  std::optional<double> sample_rate;  // Hz
  std::optional<double> duration;     // s
  // s from the sound's first frame at which the resonances start (their
  // amplitudes and phases are those there; silence before): a JSON model's
  // onset_s. SDIF and max models record none: 0.
  double onset_s = 0.0;
  // A JSON model's whole document (phases, uncertainties, the sound);
  // resonances above holds its frequencies, amplitudes and bandwidths.
  std::optional<JsonModel> json;
};

// The file cannot be opened or read.
class model_unreadable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file was read but holds no usable model: not a model at all, a
// damaged SDIF file, no model frame, no resonance, a malformed max line, a
// JSON document that breaks its schema, or a value that cannot be rendered
// (not finite, negative bandwidth or frequency).
class model_invalid : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Largest model file read: far beyond any model (a resonance takes 28 to 56
// bytes in the files ondrel writes).
inline constexpr std::size_t max_model_bytes = std::size_t(256) << 20;

// Whether a model of no resonance is refused as invalid (every program
// that plays or draws one) or read (ondrel-refine, for which a model only
// adds places to start from).
enum class EmptyModel { refused, accepted };

// Reads path. A file larger than max_model_bytes is refused as invalid. A
// file whose first four bytes are "SDIF" is read as SDIF, one whose first
// byte other than JSON white space (and a UTF-8 byte-order mark before it)
// is '{' as a JSON model, any other as max text. Throws model_unreadable or model_invalid, each with a
// one-line message naming path.
ModelFile read_model_file(const std::string& path, EmptyModel empty = EmptyModel::refused);

// The same on bytes already in memory; path only names the source in messages.
ModelFile parse_model_file(const std::string& bytes, const std::string& path,
                           EmptyModel empty = EmptyModel::refused);

const char* model_kind_name(ModelKind kind);

// The phase (rad at the onset, onset_s) of each resonance of model,
// in its order: a JSON model's phase_rad where it has one; none for the
// other kinds, which record no phases.
std::vector<std::optional<double>> model_phases(const ModelFile& model);

}  // namespace ondrel::models
