// A SuperCollider script: a SynthDef of one Klank bank excited by a single
// impulse, and a score that renders it non-real-time into the file named on
// sclang's command line.
#include <cmath>

#include "export/formats.hpp"

namespace ondrel::exporting {

namespace {

std::string sc_number(double value) { return std::isinf(value) ? std::string("inf") : number(value); }

std::string sc_array(const std::vector<Mode>& modes, double (*value)(const Mode&)) {
  std::string text = "[";
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (i > 0) text += (i % 8 == 0) ? ",\n\t\t" : ", ";
    text += sc_number(value(modes[i]));
  }
  return text + "]";
}

}  // namespace

// Klank's response to a unit impulse is amp / 2 exp(-pi bw t) cos(2 pi f t)
// for a ring time (60 dB) of ln(1000) / (pi bw), as measured on scsynth
// 3.13: its amplitudes are the model's 4 a, so each mode has the level of
// ondrel-render's 2 a exp(-pi bw t) sin(2 pi f t) (in cosine phase). The output file is never written into the script: sclang
// is told it at render time (default: the script's name with .wav).
std::string write_sc(const ExportModel& model) {
  std::string text;
  text += "// " + origin_comment(model);
  text +=
      "// Render it with: QT_QPA_PLATFORM=offscreen sclang model.scd out.wav\n"
      "// (SynthDef \\ondrelModel, Klank excited by one impulse at time 0;\n"
      "// amplitudes 4 a, ring times ln(1000) / (pi bw).)\n"
      "(\n"
      "{\n"
      "\tvar freqs = " + sc_array(model.modes, [](const Mode& m) { return m.frequency; }) + ";\n" +
      "\tvar amps = " + sc_array(model.modes, [](const Mode& m) { return 4.0 * m.amplitude; }) + ";\n" +
      "\tvar rings = " + sc_array(model.modes, [](const Mode& m) { return t60(m); }) + ";\n" +
      "\tvar duration = " + number(model.duration) + ";\n" +
      "\tvar rate = " + std::to_string(std::lround(model.sample_rate)) + ";\n" +
      "\tvar path = thisProcess.argv[0] ?? { thisProcess.nowExecutingPath.splitext[0] ++ \".wav\" };\n"
      // The score file of its own beside the sound: sclangs running side by
      // side would share the default temporary one.
      "\tvar osc = path ++ \".osc\";\n"
      "\tvar def, score;\n"
      // recordNRT hands both names to scsynth through a shell, inside double
      // quotes that it does not escape: a name holding one of " $ ` \ would
      // be cut short or run as a command, so the script refuses it.
      R"(	if(path.any { |c| "\"$`\\".includes(c) }) {)" "\n"
      R"(		("ondrel model: cannot render to " ++ path ++ ": scsynth cannot be given a name with \", $, ` or \\").error;)" "\n"
      "\t\t1.exit;\n"
      "\t} {\n"
      "\t\tdef = SynthDef(\\ondrelModel, { |out = 0|\n"
      "\t\t\tOut.ar(out, Klank.ar(`[freqs, amps, rings], Impulse.ar(0)));\n"
      "\t\t});\n"
      "\t\tscore = Score([\n"
      "\t\t\t[0.0, ['/d_recv', def.asBytes]],\n"
      "\t\t\t[0.0, Synth.basicNew(\\ondrelModel, Server.default, 1000).newMsg],\n"
      "\t\t\t[duration, [\\c_set, 0, 0]]\n"
      "\t\t]);\n"
      "\t\tFile.delete(path);\n"
      "\t\tscore.recordNRT(osc, path, sampleRate: rate, headerFormat: \"WAV\", sampleFormat: \"float\",\n"
      "\t\t\toptions: ServerOptions.new.numOutputBusChannels_(1), duration: duration,\n"
      "\t\t\taction: {\n"
      "\t\t\t\tFile.delete(osc);\n"
      "\t\t\t\tif(File.exists(path)) { 0.exit } { (\"ondrel model: \" ++ path ++ \" was not written\").error; 1.exit }\n"
      "\t\t\t});\n"
      "\t};\n"
      "}.try { |error| error.reportError; 1.exit };\n"
      ")\n";
  return text;
}

}  // namespace ondrel::exporting
