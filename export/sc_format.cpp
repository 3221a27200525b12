// A SuperCollider script: a SynthDef that sums one sine oscillator per mode
// under its exponential envelope, and a score that renders it non-real-time
// into a private temporary folder, from which the script copies exactly the
// model's frames into the sound file.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "export/formats.hpp"

namespace ondrel::exporting {

namespace {

// A literal array of sclang, eight numbers a line.
template <typename Value>
std::string sc_array(const std::vector<Mode>& modes, Value value) {
  std::string text = "#[";
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (i > 0) text += (i % 8 == 0) ? ",\n\t\t" : ", ";
    text += number(value(modes[i]));
  }
  return text + "]";
}

// text as a string literal of sclang.
std::string sc_string(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') literal += '\\';
    literal += c;
  }
  return literal + "\"";
}

// The frequency as the SynthDef holds it: its constants are floats.
double float_frequency(const Mode& m) { return double(static_cast<float>(m.frequency)); }

// The frequency SinOsc plays for the float frequency f at rate SR. Its
// phase is a fixed-point number: 8192 table points of 2^16 steps each, 2^29
// steps a cycle, and each frame adds the truncated (int32)(8192 / SR 65536
// f) steps (scsynth 3.13, SinOsc with an audio-rate phase).
constexpr double steps_per_cycle = 8192.0 * 65536.0;
std::int32_t phase_step(double float_frequency, double rate) {
  const double step_per_hz = 8192.0 * (1.0 / rate) * 65536.0;
  return static_cast<std::int32_t>(step_per_hz * float_frequency);
}
double played_frequency(double float_frequency, double rate) {
  return double(phase_step(float_frequency, rate)) * rate / steps_per_cycle;
}
// The phase at t = 0, with pi added for a negative amplitude, in (-pi, pi].
double sine_phase(const Mode& m) {
  const double p = m.amplitude < 0.0 ? m.phase + std::numbers::pi : m.phase;
  return std::remainder(p, 2.0 * std::numbers::pi);
}
// The phase input that makes the oscillator, which runs from frame 0, pass
// the onset's frame onset at the mode's phase: the steps it takes by then,
// onset x step modulo 2^29 (exact in 64-bit integers), taken off.
double phase_at_onset(const Mode& m, double rate, std::int64_t onset) {
  const auto step = std::uint64_t(std::uint32_t(phase_step(float_frequency(m), rate)));
  const std::uint64_t steps = (std::uint64_t(onset) * step) & ((std::uint64_t(1) << 29) - 1);
  return std::remainder(sine_phase(m) - 2.0 * std::numbers::pi * (double(steps) / steps_per_cycle),
                        2.0 * std::numbers::pi);
}
double decay_slope(const Mode& m) { return -decay_rate(m); }
// ln(2 |a|); -1000 (an envelope of exactly 0 in floats) for a = 0.
double log_level(const Mode& m) {
  return m.amplitude == 0.0 ? -1000.0 : std::log(2.0 * std::abs(m.amplitude));
}

}  // namespace

// Each mode is SinOsc.ar(f, p + d t) times exp(-pi bw t + ln(2 |a|)), t the
// time of the frame in s from a Sweep (which reaches 1 / SR at frame 0, so
// one sample's duration is taken off): 2 a exp(-pi bw t) sin(2 pi f t + p),
// the model's mode, at frame 0 as at every other. Klank, the resonator
// bank, cannot start a mode at a phase, and a float two-pole recursion
// (Klank's, SOS's) drifts on low, narrow modes: a 50 Hz mode of 0.2 Hz
// bandwidth is off by -19 dB over 4 s.
//
// Precision: scsynth computes in single precision, but SinOsc keeps its
// phase as a fixed-point integer, exact once its step is set. The step
// misses the model's frequency by the float's rounding of f (up to
// f 2^-24) and the step's truncation (up to df = SR 2^-29 Hz, 8.2e-5 Hz at
// 44.1 kHz); both are known here, and put back as the phase slope d, whose
// own float rounding is a few 1e-7 rad. What remains, the float rounding of
// the phase offset, of the envelope and of the samples and the 8192-point
// table's interpolation, keeps each mode within -120 dB of its energy (the
// tests measure -137 to -145 dB, over 1000 s as over 4 s). Were the phase
// stepped otherwise than scsynth 3.13 does, the correction would be off by
// up to df, and a mode of bandwidth bw over T s off by at most
//   (2 pi df)^2 min(T^2 / 3, 1 / (2 (pi bw)^2))
// of its energy: -41 dB for an undamped mode over 30 s at 44.1 kHz. The
// phase input is wrapped to [-pi, pi), since SinOsc converts it to an int32.
//
// Onset: a model that starts at frame N > 0 is gated: the sum is multiplied
// by 1 from frame N on and by 0 before it (exactly silent), the gate taken
// from a Sweep at the sample rate, which counts frames from 1 in floats,
// exact up to 2^24 (a later onset is refused). t is the time from the onset
// (0 before it, so that no envelope grows), and each oscillator's phase
// input takes off the integer steps it has made by frame N, so that it
// passes the onset at the mode's phase.
std::string write_sc(const ExportModel& model) {
  check_single_precision(model, "SuperCollider");
  const std::int64_t frames = rendering_frames(model);
  const std::int64_t onset = onset_frame(model);
  if (onset > (std::int64_t(1) << 24))
    throw std::invalid_argument("SuperCollider counts the frames to the onset in floats, exactly up to 16777216, "
                                "not " + std::to_string(onset) + "; it cannot start the modes at this onset");
  const std::string rate = std::to_string(std::lround(model.sample_rate));
  const std::string script = comment_text(shell_word(model.output_stem + ".scd"));
  std::string text;
  text += "// " + origin_comment(model);
  text += "// Render it with: QT_QPA_PLATFORM=offscreen sclang " + script + "\n" +
          "// which writes " + comment_text(model.sound_output) + " (relative to the script's folder);\n" +
          "// sclang " + script + " NAME writes NAME instead. " + rate + " Hz, " + std::to_string(frames) +
          " frames, float\n"
          "// samples in a WAV file. Run as root, sclang's Qt also needs QTWEBENGINE_DISABLE_SANDBOX=1.\n"
          "// Level: " + comment_text(level_comment(model)) + ".\n";
  std::string body = R"sc(// Each mode is SinOsc.ar(f, p + d t) * exp(-pi bw t + ln(2 |a|)), t in s from
// @FROM@: 2 a exp(-pi bw t) sin(2 pi f t + p).
(
{
	// Hz, as floats
	var freqs = @FREQS@;
	// rad/s: what SinOsc's frequency misses of the model's, put back as a phase slope
	var detunes = @DETUNES@;
	// rad@PHASE_NOTE@, pi added for a negative amplitude
	var phases = @PHASES@;
	// -pi bw, 1/s
	var decays = @DECAYS@;
	// ln(2 |a|)
	var levels = @LEVELS@;
	var rate = @RATE@, frames = @FRAMES@;
	var sound = @SOUND@;
	var path = thisProcess.argv[0] ?? {
		if(sound[0] == $/) { sound } { thisProcess.nowExecutingPath.dirname +/+ sound }
	};
	// scsynth is started through a shell that gets its file names in double
	// quotes it does not escape: a name holding one of " $ ` \ would be cut
	// short or run as a command. Only the temporary folder's names reach it;
	// the sound's name is held to the same rule.
	var unsafe = { |name| name.any { |c| "\"$`\\".includes(c) } };
	var dir, fail, copy;
	fail = { |why|
		("ondrel model: cannot render to " ++ path ++ ": " ++ why).error;
		if(dir.notNil) { File.deleteAll(dir) };
		1.exit;
	};
	// Exactly the model's frames of the raw rendering into the sound file,
	// then the temporary folder removed.
	copy = { |status|
		var in = SoundFile.new, out = SoundFile.new, left = frames, chunk, ok;
		if(status != 0 or: { in.openRead(dir +/+ "rendered.wav").not } or: { in.numFrames < frames }) {
			fail.("scsynth did not render " ++ frames ++ " frames (status " ++ status ++ ")");
		} {
			out.headerFormat_("WAV").sampleFormat_("float").numChannels_(1).sampleRate_(rate);
			if(out.openWrite(path).not) {
				in.close;
				fail.("the sound file cannot be opened for writing");
			} {
				ok = true;
				while { ok and: { left > 0 } } {
					chunk = FloatArray.newClear(min(left, 65536));
					// readData and writeData answer the file, not whether they
					// did it: a short read leaves the chunk short, and a short
					// write the file's frame count checked below.
					in.readData(chunk);
					ok = chunk.size > 0;
					if(ok) { out.writeData(chunk) };
					left = left - chunk.size;
				};
				in.close;
				out.close;
				ok = ok and: { out.openRead(path) } and: { out.numFrames == frames };
				out.close;
				if(ok) {
					File.deleteAll(dir);
					0.exit;
				} {
					File.delete(path);
					fail.("writing the sound file failed");
				};
			};
		};
	};
	if(unsafe.(path)) {
		fail.("scsynth cannot be given a name with \", $, ` or \\");
	} {
		// A folder of its own for the SynthDef, the score and the raw
		// rendering: made by mktemp (mode 0700, a name nobody can foresee).
		dir = "mktemp -d \"${TMPDIR:-/tmp}/ondrel-sc.XXXXXXXX\"".unixCmdGetStdOut.replace("\n", "");
		if(dir.isEmpty or: { File.exists(dir).not }) { dir = nil };
		if(dir.isNil or: { unsafe.(dir) }) {
			fail.("no temporary folder (mktemp -d failed, or TMPDIR holds \", $, ` or \\)");
		} {
			{
				SynthDef(\ondrelModel, { |out = 0|
					@TIME@
					var sum = 0;
					freqs.size.do { |i|
						sum = SinOsc.ar(freqs[i], (t * detunes[i] + phases[i]).wrap2(pi), (t * decays[i] + levels[i]).exp, sum);
					};
					Out.ar(out, sum@GATE@);
				}).writeDefFile(dir);
				// Rendered a frame past the last one (scsynth stops at a block's
				// end), the copy keeping exactly the model's frames.
				Score([
					[0.0, ['/d_load', dir +/+ "ondrelModel.scsyndef"]],
					[0.0, Synth.basicNew(\ondrelModel, Server.default, 1000).newMsg],
					[(frames + 1) / rate, [\c_set, 0, 0]]
				]).recordNRT(dir +/+ "score.osc", dir +/+ "rendered.wav", sampleRate: rate,
					headerFormat: "WAV", sampleFormat: "float",
					// Wire buffers for the graph's signals: a few a mode.
					options: ServerOptions.new.numOutputBusChannels_(1).numWireBufs_(@WIRES@),
					duration: (frames + 1) / rate,
					action: { |status| { copy.(status) }.try { |error| error.reportError; fail.("an error") } });
			}.try { |error| error.reportError; fail.("an error") };
		};
	};
}.try { |error| error.reportError; 1.exit };
)
)sc";
  const auto put = [&body](const std::string& key, const std::string& value) {
    const std::size_t at = body.find(key);
    body.replace(at, key.size(), value);
  };
  if (onset == 0) {
    put("@FROM@", "the first frame");
    put("@PHASE_NOTE@", " at t = 0");
    put("@TIME@", "var t = Sweep.ar(0, 1) - SampleDur.ir;");
    put("@GATE@", "");
  } else {
    const std::string n = std::to_string(onset);
    put("@FROM@", "the model's onset, frame " + n + " (silence before it)");
    put("@PHASE_NOTE@", " at frame 0, where the oscillators start: the mode's phase at the onset, less the\n\t// oscillator's steps to it");
    put("@TIME@",
        "// s from the onset, 0 before it; the gate is 1 from the onset's frame\n"
        "\t\t\t\t\t// on (Sweep at the rate counts frames from 1, exactly in floats).\n"
        "\t\t\t\t\tvar t = max(Sweep.ar(0, 1) - SampleDur.ir - " + real_literal(double(onset) / model.sample_rate) +
            ", 0);\n"
            "\t\t\t\t\tvar gate = Sweep.ar(0, SampleRate.ir) > " + n + ".5;");
    put("@GATE@", " * gate");
  }
  put("@FREQS@", sc_array(model.modes, float_frequency));
  // What the oscillator's frequency misses of the model's, as a phase slope
  // (rad/s): the float's rounding and the step's truncation.
  put("@DETUNES@", sc_array(model.modes, [&](const Mode& m) {
        return 2.0 * std::numbers::pi * (m.frequency - played_frequency(float_frequency(m), model.sample_rate));
      }));
  put("@PHASES@", onset == 0 ? sc_array(model.modes, sine_phase) : sc_array(model.modes, [&](const Mode& m) {
    return phase_at_onset(m, model.sample_rate, onset);
  }));
  put("@DECAYS@", sc_array(model.modes, decay_slope));
  put("@LEVELS@", sc_array(model.modes, log_level));
  put("@RATE@", rate);
  put("@FRAMES@", std::to_string(frames));
  put("@SOUND@", sc_string(model.sound_output));
  put("@WIRES@", std::to_string(64 + 4 * model.modes.size()));
  return text + body;
}

}  // namespace ondrel::exporting
