// A Faust program that plays the model by itself: a unit impulse at frame 0
// into a bank of two-pole mode filters summed to one output. It has no
// input, so faust2sndfile builds a program that renders a given number of
// frames at a given rate into a file.
#include <climits>
#include <cmath>
#include <stdexcept>

#include "export/formats.hpp"

namespace ondrel::exporting {

// Each mode is the filter (b0 + b1 z^-1) / (1 - 2 r cos(w) z^-1 + r^2 z^-2)
// with b0 = 2 a sin(p), b1 = 2 a r sin(w - p), w = 2 pi f / SR and
// r = exp(-pi bw / SR). Its response to a unit impulse is exactly
// 2 a r^n sin(w n + p): it starts at y0 = 2 a sin(p) and
// y1 = b1 + 2 r cos(w) y0 = 2 a r sin(w + p), and the poles carry it on. At
// t = n / SR that is the model's 2 a exp(-pi bw t) sin(2 pi f t + p), the
// pole angle being the frequency itself.
//
// Precision: compiled with -double, coefficients and recursion are in
// double. The pole coefficient 2 r cos(w) is then within 2^-52 of its
// value, which moves a mode by at most 2^-53 / sin(w) rad per frame
// (2.5e-6 rad over an hour at 50 Hz and 44.1 kHz), and the recursion's
// rounding stays far below a float's resolution; the samples leave the
// program as floats, then 32-bit integers. The rendering agrees with the
// model's to the floats' rounding, about -150 dB of its energy (-152 dB
// measured, at 44.1, 48 and 384 kHz); -40 dB is the bound the tests hold it
// to. Compiled without -double (Faust's default), the float recursion
// drifts on low, narrow modes (a 50 Hz mode of 0.2 Hz bandwidth is off by
// -19 dB over 4 s); compiled with fast-math, as faust2sndfile does, GCC 12
// vectorised some banks wrongly (see the comment written below).
//
// Length and rate: the program renders exactly the frames and at the rate
// its command gives; its own rate stands in for ma.SR, which Faust's
// library caps at 192 kHz.
//
// Onset: a model that starts at frame N > 0 is excited by a unit impulse
// at frame N instead, ba.time == N (Faust's integer frame counter, exact
// over the int frame counts the program renders): the filters rest at
// exactly 0 before it and answer 2 a r^(n - N) sin(w (n - N) + p) from it,
// the model's mode with t counted from the onset. No delay line, so no
// memory grows with the onset.
std::string write_faust(const ExportModel& model) {
  const std::int64_t frames = rendering_frames(model);
  // The compiled program reads its frame count as an int.
  if (frames > INT_MAX)
    throw std::invalid_argument("a Faust program renders at most " + std::to_string(INT_MAX) + " frames, not " +
                                std::to_string(frames) + "; shorten --duration or lower --rate");
  const std::string program = model.output_stem;
  const std::string rate = std::to_string(std::lround(model.sample_rate));
  const std::int64_t onset = onset_frame(model);
  const std::string at = onset > 0 ? "frame " + std::to_string(onset) + ", the model's onset," : std::string("frame 0");
  std::string text;
  text += "// " + origin_comment(model);
  text +=
      "// No input: a unit impulse at " + at + " excites every mode, so the program\n"
      "// plays the model's sound, 2 a exp(-pi bw t) sin(2 pi f t + phase) per mode" +
      (onset > 0 ? ",\n// t counted from the onset, silence before it.\n" : ".\n") +
      "// It renders " + std::to_string(frames) + " frames at " + rate + " Hz, built in double precision\n"
      "// (-double) and without fast-math (faust2sndfile compiles with -Ofast,\n"
      "// whose reassociated, vectorised arithmetic made GCC 12 on an AVX2\n"
      "// machine compute some banks wrongly from the second block on).\n"
      "// Render it with: CXXFLAGS=-fno-fast-math faust2sndfile -double " +
      comment_text(shell_word(program + ".dsp")) + " && " +
      comment_text(shell_word("./" + program)) + " -sr " + rate + " -s " + std::to_string(frames) + " -bd 32 " +
      comment_text(shell_word(model.sound_output)) + "\n"
      "// -bd 32 writes 32-bit samples (the default is 16-bit). They are integers,\n"
      "// which libsndfile would wrap around from +1 to -1: the program clips its\n"
      "// output to [-1, 1) instead.\n"
      "// Level: " + comment_text(level_comment(model)) + ".\n"
      "declare name \"ondrel model\";\n"
      "import(\"stdfaust.lib\");\n"
      "\n"
      "// The running rate in Hz (ma.SR stops at 192 kHz).\n"
      "rate = max(1.0, fconstant(int fSamplingFreq, <math.h>));\n"
      "\n"
      "// f: frequency (Hz), bw: bandwidth (Hz), a: linear amplitude of the model,\n"
      "// p: phase (rad) at t = 0.\n"
      "mode(f, bw, a, p) = fi.tf2(2.0 * a * sin(p), 2.0 * a * r * sin(w - p), 0.0, -2.0 * r * cos(w), r * r)\n"
      "with {\n"
      "  w = 2.0 * ma.PI * f / rate;\n"
      "  r = exp(0.0 - ma.PI * bw / rate);\n"
      "};\n"
      "\n"
      "modes = (\n";
  for (std::size_t i = 0; i < model.modes.size(); ++i) {
    const Mode& m = model.modes[i];
    text += "  mode(" + real_literal(m.frequency) + ", " + real_literal(m.bandwidth) + ", " +
            real_literal(m.amplitude) + ", " + real_literal(m.phase) + ")" +
            (i + 1 < model.modes.size() ? ",\n" : "\n");
  }
  if (onset == 0) {
    text +=
        ");\n\n"
        "// 1 - 1': 1 at frame 0, 0 after it. 1 - 2^-24, the largest float below 1,\n"
        "// is the largest sample a 32-bit integer holds.\n"
        "process = 1 - 1' <: modes :> max(-1.0) : min(0.99999994);\n";
    return text;
  }
  text +=
      ");\n\n"
      "// 1 at the onset's frame (ba.time counts frames from 0), 0 elsewhere.\n"
      "// 1 - 2^-24, the largest float below 1, is the largest sample a 32-bit\n"
      "// integer holds.\n"
      "process = (ba.time == " + std::to_string(onset) + ") <: modes :> max(-1.0) : min(0.99999994);\n";
  return text;
}

}  // namespace ondrel::exporting
