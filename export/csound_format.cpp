// A Csound orchestra and score: one instrument instance per mode, each
// exciting its own two-pole filter with an impulse at time 0, and options
// that name the sound file it writes.
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "cli/quoted_text.hpp"
#include "export/formats.hpp"

namespace ondrel::exporting {

namespace {

// The sound file's name goes into <CsOptions> in double quotes. csound
// drops every double quote there (none can be escaped) and turns a
// backslash into a folder separator, and a line end would end the options:
// such a name would write another file, and is refused.
bool csound_safe_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '"' || c == '\\') return false;
  }
  return true;
}

// csound runs in blocks of ksmps frames and ends a score on a block's end:
// the largest block of at most 64 frames that divides the frame count makes
// the rendering that long exactly (1 for a prime count: slower, still
// exact).
long block_frames(std::int64_t frames) {
  for (long k = 64; k > 1; --k)
    if (frames % k == 0) return k;
  return 1;
}

}  // namespace

// biquad with b0 = 2 a sin(p), b1 = 2 a r sin(w - p), b2 = 0 and the poles
// 2 r cos(w), -r^2 (w = 2 pi f / sr, r = exp(-pi bw / sr)) answers the
// impulse with exactly 2 a r^n sin(w n + p): y0 = 2 a sin(p),
// y1 = 2 a r sin(w + p), and the poles carry it on. That is the model's
// 2 a exp(-pi bw t) sin(2 pi f t + p) at the frequency itself (the mode
// opcode, by contrast, detunes upper modes: 3000 Hz sounds near 3023 Hz).
// 0dbfs = 1 keeps the model's linear scale, and -f writes float samples,
// so nothing clips.
//
// Precision: Debian's csound computes in double (its "double samples"),
// score values are read as doubles, and the recursion in double keeps
// every mode to about 1e-12 of its amplitude (a low, narrow mode drifts by
// 2^-53 / sin(w) rad per frame at most: 2.5e-6 rad over an hour at 50 Hz);
// the float samples then agree with the model's rendering to about
// -150 dB of its energy (-152 dB measured, at 44.1, 48 and 384 kHz); -40 dB
// is the bound the tests hold it to.
//
// Onset: a model that starts at frame N > 0 has its impulse there, mpulse's
// ioffset N / sr, which csound turns back into a frame count by rounding
// (N / sr x sr lies within 1e-12 of N): the filters rest at exactly 0
// before it, and the instruments still start at 0, so the length is the
// same.
//
// Length: csound ends a score on a block of ksmps frames; with ksmps a
// divisor of the frame count the rendering is exactly the model's length
// at its rate (run at another with -r, it ends on that rate's block).
std::string write_csound(const ExportModel& model) {
  if (!csound_safe_name(model.sound_output))
    throw std::invalid_argument("Csound cannot name the sound file " + cli::quoted(model.sound_output) +
                                " in its options (double quotes, backslashes, which csound reads as folder "
                                "separators, and control characters are not allowed); choose another name");
  const long rate = std::lround(model.sample_rate);
  const std::int64_t frames = rendering_frames(model);
  const long ksmps = block_frames(frames);
  const std::string program = comment_text(shell_word(model.output_stem + ".csd"));
  const std::int64_t onset = onset_frame(model);
  // The impulse's delay, s: the onset's frame over the rate.
  const std::string onset_offset = onset > 0 ? ", " + number(double(onset) / double(rate)) : std::string();
  std::string text =
      "<CsoundSynthesizer>\n"
      "; " + origin_comment(model) +
      "; Render it with: csound " + program + "\n" +
      "; in this file's folder: the options below make it write " + model.sound_output + "\n" +
      "; there (csound resolves -o against the current folder), " + std::to_string(rate) + " Hz, " +
      std::to_string(frames) + " frames,\n"
      "; float samples in a WAV file. csound -o NAME " + program + " writes NAME instead.\n" +
      "; Level: " + comment_text(level_comment(model)) + ".\n" +
      "<CsOptions>\n"
      "-d -W -f -o \"" + model.sound_output + "\"\n" +
      "</CsOptions>\n"
      "<CsInstruments>\n"
      "sr = " + std::to_string(rate) + "\n" +
      "; a divisor of the frame count, so that the score lasts exactly as long\n"
      "ksmps = " + std::to_string(ksmps) + "\n" +
      "nchnls = 1\n"
      "0dbfs = 1\n"
      "\n"
      "; p4 frequency (Hz), p5 linear amplitude of the model, p6 bandwidth (Hz),\n"
      "; p7 phase (rad) at t = 0" + (onset > 0 ? ", the model's onset: the impulse comes at frame " + std::to_string(onset) : std::string()) + "\n"
      "instr 1\n"
      "  iw = 2 * $M_PI * p4 / sr\n"
      "  ir = exp(-$M_PI * p6 / sr)\n"
      "  aexc mpulse 1, 0" + onset_offset + "\n"
      "  ares biquad aexc, 2 * p5 * sin(p7), 2 * p5 * ir * sin(iw - p7), 0, 1, -2 * ir * cos(iw), ir * ir\n"
      "  out ares\n"
      "endin\n"
      "</CsInstruments>\n"
      "<CsScore>\n"
      "; instrument, start (s), duration (s), frequency (Hz), amplitude, bandwidth (Hz), phase (rad)\n";
  // The frame count's own length, which the blocks divide.
  const std::string duration = number(double(frames) / double(rate));
  for (const Mode& m : model.modes) {
    text += "i 1 0 " + duration + " " + number(m.frequency) + " " + number(m.amplitude) + " " +
            number(m.bandwidth) + " " + number(m.phase) + "\n";
  }
  text +=
      "e\n"
      "</CsScore>\n"
      "</CsoundSynthesizer>\n";
  return text;
}

}  // namespace ondrel::exporting
