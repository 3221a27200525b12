// A Faust program: one input, the excitation, into a bank of two-pole mode
// filters summed to one output.
#include "export/formats.hpp"

namespace ondrel::exporting {

// Each mode is the filter r sin(w) z^-1 / (1 - 2 r cos(w) z^-1 + r^2 z^-2),
// scaled by 2 a: its response to a unit impulse at frame 0 is exactly
// 2 a r^n sin(w n) with w = 2 pi f / SR and r = exp(-pi bw / SR), which is
// 2 a exp(-pi bw t) sin(2 pi f t) at t = n / SR, the sound ondrel-render
// makes of the mode (with --phase zero). The pole angle is the model's
// frequency itself, so nothing is detuned; the coefficients follow the
// rate the program runs at.
std::string write_faust(const ExportModel& model) {
  std::string text;
  text += "// " + origin_comment(model);
  text +=
      "// One input, the excitation: a unit impulse at frame 0 gives the model's\n"
      "// sound, 2 a exp(-pi bw t) sin(2 pi f t) per mode. Build and play it with\n"
      "//   faust2sndfile model.dsp && ./model impulse.wav out.wav\n"
      "declare name \"ondrel model\";\n"
      "import(\"stdfaust.lib\");\n"
      "\n"
      "// f: frequency (Hz), bw: bandwidth (Hz), a: linear amplitude of the model.\n"
      "mode(f, bw, a) = fi.tf2(0.0, 2.0 * a * r * sin(w), 0.0, -2.0 * r * cos(w), r * r)\n"
      "with {\n"
      "  w = 2.0 * ma.PI * f / ma.SR;\n"
      "  r = exp(0.0 - ma.PI * bw / ma.SR);\n"
      "};\n"
      "\n"
      "modes = (\n";
  for (std::size_t i = 0; i < model.modes.size(); ++i) {
    const Mode& m = model.modes[i];
    text += "  mode(" + real_literal(m.frequency) + ", " + real_literal(m.bandwidth) + ", " +
            real_literal(m.amplitude) + ")" + (i + 1 < model.modes.size() ? ",\n" : "\n");
  }
  text += ");\n\nprocess = _ <: modes :> _;\n";
  return text;
}

}  // namespace ondrel::exporting
