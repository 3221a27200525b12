// A Csound orchestra and score: one instrument instance per mode, each
// exciting its own two-pole filter with an impulse at time 0.
#include <cmath>

#include "export/formats.hpp"

namespace ondrel::exporting {

// biquad with the coefficients below has the impulse response
// 2 a r^n sin(w n), w = 2 pi f / sr, r = exp(-pi bw / sr): exactly the
// model's 2 a exp(-pi bw t) sin(2 pi f t). The pole angle is the model's
// frequency, so the frequencies are kept (the mode opcode, by contrast,
// detunes upper modes: 3000 Hz sounds near 3023 Hz). 0dbfs = 1 keeps the
// model's linear scale, and -f writes float samples, so nothing clips.
std::string write_csound(const ExportModel& model) {
  const long rate = std::lround(model.sample_rate);
  std::string text =
      "<CsoundSynthesizer>\n"
      "; " + origin_comment(model) +
      "; Play it with: csound --nodisplays -o out.wav model.csd\n"
      "<CsOptions>\n"
      "-f\n"
      "</CsOptions>\n"
      "<CsInstruments>\n"
      "sr = " + std::to_string(rate) + "\n" +
      "ksmps = 32\n"
      "nchnls = 1\n"
      "0dbfs = 1\n"
      "\n"
      "; p4 frequency (Hz), p5 linear amplitude of the model, p6 bandwidth (Hz)\n"
      "instr 1\n"
      "  iw = 2 * $M_PI * p4 / sr\n"
      "  ir = exp(-$M_PI * p6 / sr)\n"
      "  aexc mpulse 1, 0\n"
      "  ares biquad aexc, 0, 2 * p5 * ir * sin(iw), 0, 1, -2 * ir * cos(iw), ir * ir\n"
      "  out ares\n"
      "endin\n"
      "</CsInstruments>\n"
      "<CsScore>\n"
      "; instrument, start (s), duration (s), frequency (Hz), amplitude, bandwidth (Hz)\n";
  const std::string duration = number(model.duration);
  for (const Mode& m : model.modes) {
    text += "i 1 0 " + duration + " " + number(m.frequency) + " " + number(m.amplitude) + " " +
            number(m.bandwidth) + "\n";
  }
  text +=
      "e\n"
      "</CsScore>\n"
      "</CsoundSynthesizer>\n";
  return text;
}

}  // namespace ondrel::exporting
