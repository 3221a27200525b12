// The formats ondrel-export writes and the model they are written from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/model_json.hpp"

namespace ondrel::exporting {

enum class Format { json, csv, faust, csound, sc, pd, resonators };

// "json", "csv", ...: the names --to takes.
const char* format_name(Format format);
std::optional<Format> format_named(std::string_view name);
// The format an output name's extension tells (.json .csv .dsp .csd .scd
// .pd .txt), if any.
std::optional<Format> format_for_path(const std::string& path);
const char* format_extension(Format format);  // ".json", ".dsp", ...
// Every format, in the order --to all writes them.
std::vector<Format> all_formats();
// Formats that an engine plays (and that need a sample rate and a length).
bool plays_in_engine(Format format);
// Engine programs that name the sound they write when run as documented
// (Csound, SuperCollider without an argument, Pd); Faust's program is told
// its output on its command line.
bool names_its_sound(Format format);

// One exported resonance: the model's values, gain applied.
struct Mode {
  std::size_t index;  // in the model read
  double frequency;   // Hz
  double amplitude;   // linear, 2 a exp(-pi bw t) sin(2 pi f t) as in every ondrel file
  double bandwidth;   // Hz
  double phase = 0.0;  // rad at t = 0 (the onset): 2 a exp(-pi bw t) sin(2 pi f t + phase); 0 when the model has none
};

// Values derived from a mode, as every format states them.
double decay_rate(const Mode& m);  // pi bw, 1/s
double t60(const Mode& m);         // ln(1000) / (pi bw), s; +inf for bw 0
double quality(const Mode& m);     // f / bw; +inf for bw 0

struct ExportModel {
  std::vector<Mode> modes;        // sorted by frequency, never empty
  double sample_rate = 44100.0;   // Hz, of the engines' renderings
  double duration = 1.0;          // s, of the engines' renderings
  // s from the rendering's first frame at which the modes start (a JSON
  // model's onset_s; 0 for the others): silence before, t counted from it.
  double onset_s = 0.0;
  std::string source_path;        // the model read, for comments
  std::string output_stem;        // output file name without folder and extension
  std::optional<models::JsonModel> json;  // the model read, when it was JSON
  std::optional<double> source_sample_rate;  // what the model recorded
  double gain = 1.0;              // linear factor applied to the amplitudes
  // The sound file an engine's program writes when run as its comment
  // says (Csound, Pd and SuperCollider name it themselves; Faust's command
  // names it), as the program names it: relative to the program's folder
  // (Csound's to the folder it runs in, which its comment says is the
  // program's). Checked safe for every format.
  std::string sound_output;
  // How gain was chosen, for the programs' comments: the model's own level
  // (no gain), the automatic rule (the engines' rendering would exceed full
  // scale, so it is scaled to a -1 dBFS peak), or --gain.
  enum class GainRule { model_level, automatic, fixed } gain_rule = GainRule::model_level;
  // The peak of the model's own rendering (before gain) for the engine
  // formats, linear; 0 when not measured.
  double model_peak = 0.0;
};

// The text of each format. Throw std::invalid_argument with a one-line reason
// for a model they cannot express (a name Pd cannot hold).
std::string write_json(const ExportModel& model);
std::string write_csv(const ExportModel& model);
std::string write_resonators(const ExportModel& model);
std::string write_faust(const ExportModel& model);
std::string write_csound(const ExportModel& model);
std::string write_sc(const ExportModel& model);
std::string write_pd(const ExportModel& model);
std::string write_format(Format format, const ExportModel& model);

// Text shared by the writers.
// The shortest decimal form that reads back to the same double ("440",
// "0.25", "1e-05"), whatever the locale.
std::string number(double value);
// The same, always with a point or an exponent, for languages that tell
// integers from reals ("440.0").
std::string real_literal(double value);
// Text safe inside a one-line comment of any of the languages: control
// characters (line ends above all) become '?', so that no name can end the
// comment and put code after it.
std::string comment_text(std::string_view text);
// The first comment line of every generated program, after the language's
// comment mark: "Resonance model NAME, exported by ondrel-export: N modes.\n".
std::string origin_comment(const ExportModel& model);
// The level the engines play at, for the programs' comments (one line, no
// line end): "gain 0.5012 (-6.00 dB), applied because the model's rendering
// would peak at +5.00 dBFS", "gain 0.5012 (-6.00 dB), from --gain",
// "no gain: the model's own levels, peak -3.10 dBFS".
std::string level_comment(const ExportModel& model);
// Frames of the engines' renderings: duration x sample_rate, rounded, at
// least 1 (the rule ondrel-render follows).
std::int64_t rendering_frames(const ExportModel& model);
// The frame at which the engines' modes start: onset_s x sample_rate,
// rounded, at most rendering_frames (the rule ondrel-render follows).
std::int64_t onset_frame(const ExportModel& model);
// For the engines that compute in single precision (SuperCollider, Pd):
// throws std::invalid_argument, naming the engine, when a mode's peak 2 |a|
// or the rendering's peak (model_peak times gain) is not a finite float,
// so that no program is written that plays infinities. With the automatic
// gain the peak is at most 1; only --gain can reach this.
void check_single_precision(const ExportModel& model, const char* engine);
// text as one word for a POSIX shell, for the commands the comments show:
// as it is when it holds only letters, digits and + , - . / : = @ _, else in
// single quotes.
std::string shell_word(std::string_view text);

}  // namespace ondrel::exporting
