// A Pd patch of vanilla objects: per mode a [biquad~] whose coefficients
// [expr] computes from the running sample rate, all excited by one sample
// of 1 from [tabplay~], recorded into an array by [tabwrite~] and written
// beside the patch by [soundfiler]. Not streamed by [writesf~]: in batch
// mode Pd computes faster than that object's disk thread writes, and on a
// busy machine its buffer overflows and the file comes out short or empty.
#include <stdexcept>
#include <string_view>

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

// A number inside an [expr] formula, parenthesised so that a sign never
// meets an operator.
std::string term(double value) { return "(" + number(value) + ")"; }

}  // namespace

// [biquad~] computes w[n] = x[n] + fb1 w[n-1] + fb2 w[n-2] and
// y[n] = ff1 w[n] + ff2 w[n-1] + ff3 w[n-2]. With fb1 = 2 r cos(w),
// fb2 = -r^2, ff2 = 2 a r sin(w) and ff1 = ff3 = 0 its response to a unit
// impulse is 2 a r^n sin(w n), w = 2 pi f / SR, r = exp(-pi bw / SR):
// the model's 2 a exp(-pi bw t) sin(2 pi f t) at the frequency itself.
// Pd computes in single precision, which keeps a 1 Hz bandwidth at
// 44.1 kHz to 0.1 %.
std::string write_pd(const ExportModel& model) {
  const std::string wav = model.output_stem + ".wav";
  if (!pd_safe_name(wav))
    throw std::invalid_argument("Pd cannot name the sound file '" + wav +
                                "' in a patch (white space, control characters, ',', ';', '$', '\\', braces and a "
                                "leading '-' are not allowed); choose another output name");
  const std::string pi = "3.141592653589793";
  std::string text = "#N canvas 0 50 760 " + std::to_string(260 + 30 * model.modes.size()) + " 12;\n";
  const auto object = [&](int x, int y, const std::string& body) {
    text += "#X obj " + std::to_string(x) + " " + std::to_string(y) + " " + body + ";\n";
  };
  const auto message = [&](int x, int y, const std::string& body) {
    text += "#X msg " + std::to_string(x) + " " + std::to_string(y) + " " + body + ";\n";
  };
  text += "#X text 20 10 Resonance model " + std::to_string(model.modes.size()) +
          " modes exported by ondrel-export. Play it with pd -nogui -batch -open " + model.output_stem +
          ".pd \\, which writes " + wav + " beside the patch and quits.;\n";
  object(20, 60, "loadbang");                                                    // 1
  object(20, 90, "t b b b b b");                                                 // 2
  object(20, 180, "samplerate~");                                                // 3
  object(20, 140 + 30 * int(model.modes.size()) + 100, "tabwrite~ ondrel-out");  // 4
  object(420, 60, "array define ondrel-impulse 1");                              // 5
  message(420, 90, "\\; ondrel-impulse 0 1 \\; pd dsp 1");                       // 6
  object(420, 120, "array define ondrel-out 1");                                 // 7
  object(420, 150, "tabplay~ ondrel-impulse");                                   // 8
  // Past the last block the array holds, so that every sample is in it.
  object(620, 60, "delay " + number(model.duration * 1000.0 + 10.0));            // 9
  message(620, 90, "write -bytes 4 " + wav + " ondrel-out \\; pd quit");          // 10
  object(620, 120, "soundfiler");                                                // 11
  object(220, 180, "expr ceil(\\$f1*" + term(model.duration) + ")");            // 12
  message(220, 210, "\\; ondrel-out resize \\$1");                               // 13
  // The text comment is object 0; the fixed objects are 1 to 13 as numbered.
  // [t b b b b b] fires right to left: the sample rate (coefficients, the
  // array's length), the impulse and DSP on, the recording, the impulse's
  // playing, and the delay to the file's writing and quitting.
  std::string connections =
      "#X connect 1 0 2 0;\n#X connect 2 4 3 0;\n#X connect 2 3 6 0;\n#X connect 2 2 4 0;\n"
      "#X connect 2 1 8 0;\n#X connect 2 0 9 0;\n#X connect 9 0 10 0;\n#X connect 10 0 11 0;\n"
      "#X connect 3 0 12 0;\n#X connect 12 0 13 0;\n";
  for (std::size_t i = 0; i < model.modes.size(); ++i) {
    const Mode& m = model.modes[i];
    const int y = 220 + 30 * int(i);
    const std::string r = "exp(-" + pi + "*" + term(m.bandwidth) + "/\\$f1)";
    const std::string w = "2*" + pi + "*" + term(m.frequency) + "/\\$f1";
    object(20, y, "expr 2*" + r + "*cos(" + w + ") \\; -" + r + "*" + r + " \\; 2*" + term(m.amplitude) + "*" + r +
                      "*sin(" + w + ")");
    object(560, y, "pack 0 0 0 0 0");
    object(660, y, "biquad~");
    const std::size_t e = 14 + 3 * i;
    const std::string es = std::to_string(e), ps = std::to_string(e + 1), bs = std::to_string(e + 2);
    connections += "#X connect 3 0 " + es + " 0;\n";
    connections += "#X connect " + es + " 0 " + ps + " 0;\n#X connect " + es + " 1 " + ps + " 1;\n";
    connections += "#X connect " + es + " 2 " + ps + " 3;\n#X connect " + ps + " 0 " + bs + " 0;\n";
    connections += "#X connect 8 0 " + bs + " 0;\n#X connect " + bs + " 0 4 0;\n";
  }
  return text + connections;
}

}  // namespace ondrel::exporting
