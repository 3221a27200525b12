// The ondrel-model JSON document: a resonance model with what is known of
// the sound it came from and of its uncertainties, as ondrel-refine writes
// it and every companion reads it. The README's "The ondrel-model JSON
// schema" section documents it for users; this is its one reader and writer.
//
//   {"format": "ondrel-model", "version": 1,
//    "sound": {"path": ..., "sample_rate": ..., "frames": ...} or null,
//    "span_s": [start, end] or null, "noise_rms": ... or null,
//    "resonances": [{"frequency_hz", "amplitude", "bandwidth_hz", "phase_rad",
//                    "level_db", "frequency_std_hz", "amplitude_std",
//                    "bandwidth_std_hz", "split_from", "refined"}, ...]}
//
// Amplitudes follow every ondrel file: a resonance sounds as
// 2 a exp(-pi bw t) sin(2 pi f t + phase), t in s from the sound's first
// frame, and level_db = 20 log10(a).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::models {

inline constexpr const char* json_model_format = "ondrel-model";
inline constexpr int json_model_version = 1;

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
  std::optional<double> phase_rad;  // at the sound's first frame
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

struct JsonModel {
  std::optional<JsonSound> sound;
  std::optional<std::array<double, 2>> span_s;  // s, the part of the sound analysed
  std::optional<double> noise_rms;              // linear, >= 0
  std::vector<JsonResonance> resonances;        // sorted by frequency
};

// 20 log10(amplitude), the dB value ondrel's files carry for the same linear
// amplitude; null for an amplitude that has none (0, negative).
std::optional<double> level_db_of(double amplitude);

// The resonance of frequency f, linear amplitude a and bandwidth bw, with
// its level and nothing else known.
JsonResonance json_resonance(double frequency_hz, double amplitude, double bandwidth_hz);

// The document text: keys in the schema's order, every field present
// (unknown ones null), one resonance per line, numbers in the shortest form
// that reads back to the same double, strings escaped (UTF-8 kept, bytes that
// are not UTF-8 replaced by U+FFFD), "\n" line ends. Throws
// std::invalid_argument, naming the field, for a value the reader would
// refuse (so that whatever is written reads back).
std::string write_json_model(const JsonModel& model);

// Parses a document; path only names the source in messages. A UTF-8
// byte-order mark before it is skipped; after it only JSON white space may
// follow. An empty "resonances" array is accepted here (read_model_file
// refuses it). Unknown keys are ignored; a key given twice keeps its last
// value. A count or an index (frames, split_from) may be written as any
// JSON number whose value is whole (88200, 88200.0, 8.82e4). Throws
// model_invalid (model_file.hpp) with a one-line message naming path for
// text that is not JSON (a NUL byte, text after the document, nesting
// deeper than 32), a wrong "format" or "version", a missing required key, a
// wrong type, or a value out of range (not finite, negative frequency,
// bandwidth or uncertainty, a count or an index too large); text of the
// file quoted in it is cut to an excerpt (text_excerpt.hpp). Time and
// memory are linear in the text's length: the resonances are read as the
// parser reaches them, never held as a tree.
JsonModel parse_json_model(const std::string& text, const std::string& path);

}  // namespace ondrel::models
