// The ondrel-model JSON document: a resonance model with what is known of
// the sound it came from and of its uncertainties, as ondrel-refine writes
// it and every companion reads it. The README's "The ondrel-model JSON
// schema" section documents it for users; this is its one reader and writer.
//
//   {"format": "ondrel-model", "version": 2,
//    "sound": {"path": ..., "sample_rate": ..., "frames": ...} or null,
//    "span_s": [start, end] or null, "noise_rms": ... or null,
//    "onset_s": ...,
//    "fit": {"residual_over_noise": ...,
//            "bands": [{"low_hz", "high_hz", "residual_over_noise"}, ...]} or null,
//    "resonances": [{"frequency_hz", "amplitude", "bandwidth_hz", "phase_rad",
//                    "level_db", "frequency_std_hz", "amplitude_std",
//                    "bandwidth_std_hz", "split_from", "refined"}, ...]}
//
// Amplitudes follow every ondrel file: a resonance sounds as
// 2 a exp(-pi bw t) sin(2 pi f t + phase) with t = time - onset_s, in s, for
// time >= onset_s (time counted from the sound's first frame), and is
// silent before; level_db = 20 log10(a). Version 1 documents, which have
// no onset_s or fit keys of their own, are read with onset 0:
// their t counts from the first frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::models {

inline constexpr const char* json_model_format = "ondrel-model";
// The version written; versions 1 and 2 are read.
inline constexpr int json_model_version = 2;
inline constexpr int oldest_json_model_version = 1;

// What is known of the analysed sound; any field may be unknown (null).
struct JsonSound {
  std::optional<std::string> path;
  std::optional<double> sample_rate;  // Hz, > 0
  std::optional<std::int64_t> frames;  // >= 0
};

struct JsonResonance {
  double frequency_hz = 0.0;  // >= 0
  double amplitude = 0.0;     // linear, as in every ondrel file
  double bandwidth_hz = 0.0;  // >= 0; the envelope decays as exp(-pi bw t)
  std::optional<double> phase_rad;  // at the onset (JsonModel::onset_s)
  std::optional<double> level_db;   // 20 log10(amplitude); null when a <= 0
  // One standard deviation of each estimate, >= 0; null when not estimated.
  std::optional<double> frequency_std_hz;
  std::optional<double> amplitude_std;
  std::optional<double> bandwidth_std_hz;
  // Index into the input model of a resonance found to be two, else null.
  std::optional<std::size_t> split_from;
  // Whether a refinement fitted it (true) or kept its seed's values because
  // it could not (false); null when nobody said, as in a document written
  // before the key existed.
  std::optional<bool> refined;
};

// How far the model misses the recording in one band of frequencies: the
// RMS of the residual (recording minus model) over the noise's RMS there.
struct JsonFitBand {
  double low_hz = 0.0;   // >= 0
  double high_hz = 0.0;  // >= low_hz
  double residual_over_noise = 0.0;  // >= 0; about 1 when the model leaves only noise
};

struct JsonFit {
  double residual_over_noise = 0.0;  // >= 0, over the whole sound analysed
  std::vector<JsonFitBand> bands;    // in the order written
};

struct JsonModel {
  std::optional<JsonSound> sound;
  std::optional<std::array<double, 2>> span_s;  // s, the part of the sound analysed
  std::optional<double> noise_rms;              // linear, >= 0
  // s from the sound's first frame at which every resonance starts, >= 0
  // and finite; the amplitudes and phases are those at this time.
  double onset_s = 0.0;
  std::optional<JsonFit> fit;             // null: not measured
  std::vector<JsonResonance> resonances;  // sorted by frequency
};

// 20 log10(amplitude), the dB value ondrel's files carry for the same linear
// amplitude; null for an amplitude that has none (0, negative).
std::optional<double> level_db_of(double amplitude);

// The resonance of frequency f, linear amplitude a and bandwidth bw, with
// its level and nothing else known.
JsonResonance json_resonance(double frequency_hz, double amplitude, double bandwidth_hz);

// The document text, version json_model_version: keys in the schema's
// order, every field present (unknown ones null), one resonance and one fit
// band per line, numbers in the shortest form
// that reads back to the same double, strings escaped (UTF-8 kept, bytes that
// are not UTF-8 replaced by U+FFFD), "\n" line ends. Throws
// std::invalid_argument, naming the field, for a value the reader would
// refuse (so that whatever is written reads back).
std::string write_json_model(const JsonModel& model);

// Parses a document; path only names the source in messages. A UTF-8
// byte-order mark before it is skipped; after it only JSON white space may
// follow. Versions 1 and 2 are read; a version 1 document's onset_s and fit
// keys, which that version does not have, are ignored (onset 0, no fit). In
// version 2 a missing or null onset_s is 0, and a fit object needs both its
// keys. An empty "resonances" array is accepted here (read_model_file
// refuses it). Unknown keys are ignored; a key given twice keeps its last
// value. A count or an index (frames, split_from) may be written as any
// JSON number whose value is whole (88200, 88200.0, 8.82e4). Throws
// model_invalid (model_file.hpp) with a one-line message naming path for
// text that is not JSON (a NUL byte, text after the document, nesting
// deeper than 32), a wrong "format" or "version", a missing required key, a
// wrong type, or a value out of range (not finite, negative frequency,
// bandwidth or uncertainty, a negative onset or fit value, a band whose low
// edge lies above its high one, a count or an index too large); text of
// the file quoted in it is cut to an excerpt (text_excerpt.hpp). Time and
// memory are linear in the text's length: the resonances and the fit's
// bands are read as the parser reaches them, never held as a tree.
JsonModel parse_json_model(const std::string& text, const std::string& path);

}  // namespace ondrel::models
