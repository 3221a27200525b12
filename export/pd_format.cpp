// A Pd patch of vanilla objects: per mode an [osc~] started at the mode's
// phase, times its exponential envelope computed by [expr~] from a time
// ramp of one [vline~]; the sum is recorded into an array by [tabwrite~]
// and written by [soundfiler], and Pd quits. Not streamed by [writesf~]: in
// batch mode Pd computes faster than that object's disk thread writes, and
// on a busy machine its buffer overflows and the file comes out short or
// empty.
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string_view>

#include "cli/quoted_text.hpp"
#include "export/formats.hpp"

namespace ondrel::exporting {

namespace {

// The sound file's name goes into a message box as one Pd atom. Pd splits
// atoms at white space and treats ',', ';', '$' and '\' as syntax, braces
// upset its editor, and soundfiler would read a leading '-' as a flag: such
// a name cannot be written safely, and is refused rather than mangled.
bool pd_safe_name(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f || c == ',' || c == ';' || c == '$' || c == '\\' || c == '{' || c == '}')
      return false;
  }
  return true;
}

// Text for a Pd comment: ',', ';', '$' and '\' escaped as Pd writes them,
// control characters (and braces, which upset its editor) made '?'.
std::string pd_comment(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == ',' || c == ';')
      out += std::string(" \\") + c;
    else if (c == '$' || c == '\\')
      out += std::string("\\") + c;
    else if (u < 0x20 || u == 0x7f || c == '{' || c == '}')
      out += '?';
    else
      out += c;
  }
  return out;
}

// A number inside an [expr~] formula, parenthesised so that a sign never
// meets an operator.
std::string term(double value) { return "(" + number(value) + ")"; }

// [osc~] is a cosine, its phase set in cycles: sin(x + p) = cos(x + p - pi/2).
double cosine_phase(const Mode& m) {
  const double cycles = (m.phase - std::numbers::pi / 2.0) / (2.0 * std::numbers::pi);
  return cycles - std::floor(cycles);
}

// The same for an oscillator that runs from frame 0 and must pass frame
// onset at the mode's phase: the cycles it makes by then taken off, each
// frame's step as [osc~] takes it at rate (the float frequency times the
// float 512 / SR, rounded to float, in table points), summed in double as
// [osc~] sums it.
double cosine_phase_at(const Mode& m, double rate, std::int64_t onset) {
  const float conv = 512.0f / float(rate);
  const float step = float(m.frequency) * conv;
  double cycles = double(onset) * (double(step) / 512.0);
  cycles -= std::floor(cycles);
  const double start = cosine_phase(m) - cycles;
  return start - std::floor(start);
}

}  // namespace

// Each mode is [osc~ f], its phase set before the first block, times
// 2 a exp(-pi bw t) from [expr~], t the time in s of each frame from
// [vline~], whose ramp starts at 0 with the first recorded frame:
// 2 a exp(-pi bw t) sin(2 pi f t + p), the model's mode. The frequency and
// the ramp do not depend on the rate, and the array's length follows it,
// so the patch is right at any rate; pd -r RATE gives the model's. A float
// two-pole recursion ([biquad~]) would drift on low, narrow modes: a 50 Hz
// mode of 0.2 Hz bandwidth is off by -19 dB over 4 s.
//
// Precision: Pd computes in single precision. [osc~] accumulates its phase
// in double, but steps it by the float product of the float frequency and
// the float 512 / SR: a relative frequency error of at most 3 2^-24, so
// df = 3 2^-24 f (1.8e-3 Hz at 10 kHz). The phase error 2 pi df t weighted
// by the mode's energy gives, for a mode of bandwidth bw over T s, an error
// energy of at most
//   (2 pi df)^2 min(T^2 / 3, 1 / (2 (pi bw)^2))
// of the mode's: -32 dB for an undamped 10 kHz mode over 4 s, -58 dB for
// one of 2 Hz bandwidth; an undamped 50 Hz mode stays below -70 dB. (The
// three roundings rarely add up: the tests measure -55 dB for an undamped
// 5 kHz mode over 4 s, whose bound is -38 dB.) The 512-point cosine table,
// linearly interpolated, adds about -100 dB; [vline~] keeps its ramp in
// double, and the float time's rounding moves the envelope by less than
// 1e-6.
//
// Onset: a model that starts at frame N > 0 has each envelope gated by the
// ramp: 0 before the frame where t reaches (N - 1/2) / SR, t - onset (at
// least 0, so that no envelope grows) in the envelope from it, and each
// oscillator's phase set so that it passes frame N at the mode's phase. The
// ramp's floats tell frames apart near the onset only up to about 2^22
// frames of it (95 s at 44.1 kHz); a later onset is refused. At a rate
// other than the model's the onset keeps its time, and the phases miss by
// the oscillators' different steps to it.
//
// Length: the array holds the model's frame count at its rate, and
// round(duration x rate) frames at another; Pd's numbers are floats, exact
// for counts up to 2^24 (over six minutes at 44.1 kHz).
std::string write_pd(const ExportModel& model) {
  const std::string& wav = model.sound_output;
  if (!pd_safe_name(wav))
    throw std::invalid_argument("Pd cannot name the sound file " + cli::quoted(wav) +
                                " in a patch (white space, control characters, ',', ';', '$', '\\', braces and a "
                                "leading '-' are not allowed); choose another name");
  check_single_precision(model, "Pd");
  // Pd's numbers are floats: an array length beyond 2^24 frames is no
  // longer exact, and the rendering would not have the model's length.
  if (rendering_frames(model) > (std::int64_t(1) << 24))
    throw std::invalid_argument("a Pd array holds at most 16777216 frames exactly, not " +
                                std::to_string(rendering_frames(model)) + "; shorten it with --duration");
  const std::int64_t frames = rendering_frames(model);
  const std::int64_t onset = onset_frame(model);
  if (onset > (std::int64_t(1) << 22))
    throw std::invalid_argument("a Pd patch tells the onset's frame exactly up to 4194304 frames, not " +
                                std::to_string(onset) + "; it cannot start the modes at this onset");
  const std::string rate = std::to_string(std::lround(model.sample_rate));
  const double seconds = double(frames) / model.sample_rate;
  const double onset_s = double(onset) / model.sample_rate;
  const std::string patch = model.output_stem + ".pd";
  const std::string patch_word = pd_safe_name(patch) ? pd_comment(shell_word(patch)) : "PATCH.pd";

  std::string text = "#N canvas 0 50 900 " + std::to_string(420 + 30 * model.modes.size()) + " 12;\n";
  const auto object = [&](int x, int y, const std::string& body) {
    text += "#X obj " + std::to_string(x) + " " + std::to_string(y) + " " + body + ";\n";
  };
  const auto message = [&](int x, int y, const std::string& body) {
    text += "#X msg " + std::to_string(x) + " " + std::to_string(y) + " " + body + ";\n";
  };
  const auto comment = [&](int x, int y, const std::string& body) {
    text += "#X text " + std::to_string(x) + " " + std::to_string(y) + " " + body + ";\n";
  };
  comment(20, 10, "Resonance model " + pd_comment(model.source_path) + " \\, exported by ondrel-export: " +
                      std::to_string(model.modes.size()) + (model.modes.size() == 1 ? " mode" : " modes") +
                      ". Render it with: pd -r " + rate + " -noaudio -nogui -batch -open " + patch_word +
                      " which writes " + pd_comment(wav) + " (relative to the patch's folder) and quits: " + rate +
                      " Hz \\, " + std::to_string(frames) + " frames \\, float samples." +
                      (onset > 0 ? " The modes start at frame " + std::to_string(onset) +
                                       " \\, the model's onset \\, silent before it."
                                 : std::string()));  // 0
  comment(20, 100, "Level: " + pd_comment(level_comment(model)) + ".");                        // 1
  object(20, 150, "loadbang");                                                                  // 2
  object(20, 180, "t b b b b b");                                                               // 3
  object(20, 240, "samplerate~");                                                               // 4
  // The model's frame count at its rate; duration x rate, rounded, at another.
  object(20, 270, "expr if(\\$f1 == " + rate + " \\, " + std::to_string(frames) + " \\, int(\\$f1*" +
                      term(seconds) + " + 0.5))");                                              // 5
  message(20, 300, "\\; ondrel-out resize \\$1");                                               // 6
  object(20, 330, "array define ondrel-out 1");                                                 // 7
  // [vline~] gives each frame the ramp's value at the frame's end: started
  // one frame early, at -1 / SR, it gives frame n the time n / SR. It runs
  // at 1 s per s to a second past the end.
  object(300, 240, "expr -1/\\$f1 \\; " + term(seconds + 1.0) + " - 1/\\$f1");                    // 8
  object(300, 270, "pack 0 0");                                                                 // 9
  message(300, 300, "\\$1 \\, \\$2 " + number((seconds + 1.0) * 1000.0));                          // 10
  object(300, 330, "vline~");                                                                   // 11
  message(500, 240, "\\; pd dsp 1");                                                            // 12
  object(20, 390 + 30 * int(model.modes.size()), "tabwrite~ ondrel-out");                       // 13
  // Past the last block at any rate of 1000 Hz or more.
  object(600, 150, "delay " + number(seconds * 1000.0 + 200.0));                                // 14
  message(600, 180, "write -bytes 4 " + wav + " ondrel-out \\; pd quit");                       // 15
  object(600, 210, "soundfiler");                                                               // 16
  // The comments are objects 0 and 1; the fixed objects 2 to 16 as
  // numbered. [t b b b b b] fires right to left, all at logical time 0,
  // before the first block: the sample rate (the array's length, the time
  // ramp), DSP on, the oscillators' phases, the recording, and the delay to
  // the file's writing and quitting.
  std::string connections =
      "#X connect 2 0 3 0;\n#X connect 3 4 4 0;\n#X connect 4 0 5 0;\n#X connect 5 0 6 0;\n"
      "#X connect 4 0 8 0;\n#X connect 8 1 9 1;\n#X connect 8 0 9 0;\n#X connect 9 0 10 0;\n"
      "#X connect 10 0 11 0;\n#X connect 3 3 12 0;\n#X connect 3 1 13 0;\n#X connect 3 0 14 0;\n"
      "#X connect 14 0 15 0;\n#X connect 15 0 16 0;\n";
  for (std::size_t i = 0; i < model.modes.size(); ++i) {
    const Mode& m = model.modes[i];
    const int y = 360 + 30 * int(i);
    // The phase's message, the oscillator and the envelope, in that order
    // (objects e, e + 1 and e + 2 below).
    if (onset == 0) {
      message(20, y, number(cosine_phase(m)));
      object(200, y, "osc~ " + number(m.frequency));
      object(400, y, "expr~ \\$v1*" + term(2.0 * m.amplitude) + "*exp(" + term(-decay_rate(m)) + "*\\$v2)");
    } else {
      message(20, y, number(cosine_phase_at(m, model.sample_rate, onset)));
      object(200, y, "osc~ " + number(m.frequency));
      object(400, y, "expr~ \\$v1*" + term(2.0 * m.amplitude) + "*exp(" + term(-decay_rate(m)) + "*max(\\$v2-" +
                         term(onset_s) + " \\, 0))*(\\$v2>" + term((double(onset) - 0.5) / model.sample_rate) + ")");
    }
    const std::size_t e = 17 + 3 * i;
    const std::string ms = std::to_string(e), os = std::to_string(e + 1), xs = std::to_string(e + 2);
    connections += "#X connect 3 2 " + ms + " 0;\n#X connect " + ms + " 0 " + os + " 1;\n";
    connections += "#X connect " + os + " 0 " + xs + " 0;\n#X connect 11 0 " + xs + " 1;\n";
    connections += "#X connect " + xs + " 0 13 0;\n";
  }
  return text + connections;
}

}  // namespace ondrel::exporting
