// The fixed texts of ondrel-refine: every message it prints is built here.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <locale>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "cli/quoted_text.hpp"
#include "models/model_messages.hpp"

namespace ondrel::refine::message {

inline constexpr const char* program = "ondrel-refine";

using cli::quoted;

using models::message::hz;

// The command line; the layer shared by the companions has the rest.
inline std::string invalid_value(const std::string& option, const std::string& value, const char* expected) {
  return "invalid value " + quoted(value) + " for option " + option + " (" + expected + ")";
}
// Messages with nothing to insert are returned as literals: no string is built, and the pointer
// stays valid for the whole run.
inline const char* needs_sound() { return "a sound is needed (-S)"; }
inline const char* model_or_preset() { return "give a model (-M) or a preset (-P), not both"; }
inline const char* iterations_need_preset() { return "-i counts a preset's iterations and needs -P"; }
inline const char* needs_outputs() { return "no output asked for (-O with letters among i, o, m and j)"; }
inline const char* wrong_argument_count() { return "expected one output name"; }

// Reading.
inline std::string preset_unreadable(const std::string& path, const std::string& reason) {
  return "cannot read preset " + quoted(path) + ": " + reason;
}
inline std::string preset_without_steps(const std::string& path) {
  return "preset " + quoted(path) + " defines no analysis";
}
// Singular or plural follows defined alone: with 1 defined and 3 asked the text reads "defines 1
// iteration; -i 3 asks for more".
inline std::string too_many_iterations(const std::string& path, std::uint64_t defined, std::uint64_t asked) {
  return "preset " + quoted(path) + " defines " + std::to_string(defined) +
         (defined == 1 ? " iteration" : " iterations") + "; -i " + std::to_string(asked) + " asks for more";
}
// asked is Step_End + 1: the value the preset holds is one less.
inline std::string step_end_beyond(const std::string& path, std::uint64_t defined, std::uint64_t asked) {
  // With 4 defined and asked 6, the text says that Step_End 5 asks for 6 and offers -i 4. asked
  // must be at least 1: it is unsigned, and 0 - 1 would wrap round to a huge Step_End.
  return "preset " + quoted(path) + " defines " + std::to_string(defined) +
         (defined == 1 ? " iteration" : " iterations") + "; its Step_End " + std::to_string(asked - 1) +
         " asks for " + std::to_string(asked) + " (-i " + std::to_string(defined) + " or fewer runs it)";
}
inline std::string analysis_failed(const std::string& sound, const std::string& reason) {
  return "cannot analyse " + quoted(sound) + ": " + reason;
}
// Both ends are excluded, in agreement with skipped_outside, which counts a resonance exactly at 0
// Hz or at the Nyquist frequency as left out.
inline std::string nothing_below_nyquist(const std::string& model, const std::string& sound, double nyquist) {
  return "model " + quoted(model) + " does not fit sound " + quoted(sound) +
         ": no resonance lies between 0 Hz and the sound's Nyquist frequency (" + hz(nyquist) + " Hz)";
}
inline std::string skipped_outside(std::size_t count, double nyquist) {
  return "note: left out " + std::to_string(count) + (count == 1 ? " resonance" : " resonances") +
         " at or below 0 Hz or at or above the sound's Nyquist frequency (" + hz(nyquist) + " Hz)";
}
inline std::string other_rate(const std::string& model, double model_rate, const std::string& sound, double rate) {
  return "note: model " + quoted(model) + " was made from a sound at " + hz(model_rate) + " Hz; " + quoted(sound) +
         " is at " + hz(rate) + " Hz";
}

// What cannot be refined at all.
inline std::string seconds_text(double s) {
  // Fixed notation with three decimals rounds to the millisecond whatever the size, so 1.23456
  // gives "1.235" and anything under half a millisecond gives "0.000". The unit is left to the
  // caller, which appends " s".
  std::ostringstream o;
  o.imbue(std::locale::classic());
  o.setf(std::ios::fixed);
  o.precision(3);
  o << s;
  return o.str();
}
inline std::string frames_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }
inline std::string too_long(const std::string& sound, std::int64_t frames, std::int64_t most) {
  return "sound " + quoted(sound) + " is too long to refine (" + std::to_string(frames) + " frames, at most " +
         std::to_string(most) + ")";
}
// Only the needed length is also given in seconds, as needed / rate: 441 frames at 44100 Hz read
// "0.010 s". The rate must therefore be above zero.
inline std::string too_short(const std::string& sound, std::size_t frames, std::size_t needed, double rate) {
  return "sound " + quoted(sound) + " is too short to refine: " + frames_text(frames) + ", and a fit needs at least " +
         frames_text(needed) + " (" + seconds_text(double(needed) / rate) + " s at " + hz(rate) + " Hz)";
}
inline std::string too_short_for_bands(const std::string& sound, double seconds, const std::string& model) {
  return "sound " + quoted(sound) + " (" + seconds_text(seconds) + " s) is too short to fit any resonance of " +
         quoted(model) + ": every band's span after the onset holds too few samples";
}
inline std::string nothing_found(const std::string& sound) {
  return "no resonance of sound " + quoted(sound) + " stands above its noise";
}
inline std::string nothing_converged(const std::string& sound, const std::string& model) {
  return "no resonance of " + quoted(model) + " could be fitted to sound " + quoted(sound) +
         ": no band's fit converged";
}
// kept is printed twice, as the number of resonances fitted and as the value of --max-seeds, so
// the text is right only when the limit itself is what cut the list: 200 of 350 reads
// "(--max-seeds 200)".
inline std::string seeds_cut(std::size_t kept, std::size_t of) {
  return "note: fitting the " + std::to_string(kept) + " strongest of the model's " + std::to_string(of) +
         " resonances (--max-seeds " + std::to_string(kept) + ")";
}
// over is inserted as it stands after "would take", so it has to be a phrase that completes the
// sentence, its unit included.
inline std::string too_much_memory(const std::string& sound, double seconds, std::size_t seeds, unsigned jobs,
                                   const std::string& over) {
  return "refining sound " + quoted(sound) + " (" + seconds_text(seconds) + " s) with " + std::to_string(seeds) +
         (seeds == 1 ? " resonance" : " resonances") + " at " + std::to_string(jobs) +
         (jobs == 1 ? " job" : " jobs") + " would take " + over +
         "; a shorter excerpt of the sound, fewer jobs (-j) or fewer resonances (--max-seeds) take less";
}
// The fit's residual over the noise, the whole and the bands that miss
// most (at most three, those above twice the noise).
template <typename Band>
std::string fit_figures(double whole, const std::vector<Band>& bands) {
  // Any Band type will do that has residual_over_noise, low_hz and high_hz, so this header needs
  // no include for the bands.
  std::ostringstream o;
  o.imbue(std::locale::classic());
  o << std::fixed << std::setprecision(2) << "the fit's residual stands at " << whole
    << " times the noise (RMS) over the fitted span";
  // Pointers into bands, which outlives them here: sorting and cutting the list copies no band and
  // leaves the caller's order alone.
  std::vector<const Band*> worst;
  for (const Band& b : bands) {
    // A band at exactly 2 is left out. A NaN compares false and is left out too, which matters for
    // the sort below: its comparison needs a consistent order, and a NaN would break it.
    if (b.residual_over_noise > 2.0) worst.push_back(&b);
  }
  std::sort(worst.begin(), worst.end(),
            [](const Band* a, const Band* b) { return a->residual_over_noise > b->residual_over_noise; });
  // Cut only after sorting, so the three largest remain: ratios of 2.5, 9, 1.2, 4 and 3 leave 9, 4
  // and 3. With none above 2 the loop adds nothing and the sentence ends at the whole fit's
  // figure.
  if (worst.size() > 3) worst.resize(3);
  for (std::size_t i = 0; i < worst.size(); ++i) {
    // A precision stays set on the stream until it is changed, so each round sets it twice: one
    // decimal for the band's edges, two for its ratio.
    o << (i == 0 ? "; most in " : ", ") << std::setprecision(1) << worst[i]->low_hz << " to " << worst[i]->high_hz
      << " Hz (" << std::setprecision(2) << worst[i]->residual_over_noise << ")";
  }
  return o.str();
}
inline std::string not_playable(const std::string& sound, const std::string& reason) {
  return "the model refined against sound " + quoted(sound) + " cannot be played: " + reason + "; nothing written";
}
// db is how far the model's peak lies above the sound's, printed to one decimal. The clause on
// clipping appears only when clipped is above 0; otherwise an empty string joins the two halves of
// the sentence.
inline std::string louder_than_sound(const std::string& sound, double db, std::size_t clipped) {
  std::ostringstream o;
  o.imbue(std::locale::classic());
  o << std::fixed << std::setprecision(1) << db;
  return "the model refined against sound " + quoted(sound) + " plays " + o.str() + " dB above the sound's own peak" +
         (clipped > 0 ? ": the sound is clipped (" + std::to_string(clipped) +
                            (clipped == 1 ? " flat top" : " flat tops") + " at its peak), where no decay is free"
                      : std::string()) +
         "; nothing written";
}
// what goes inside the parentheses and should name the value and its state, in the form
// first_non_finite returns, such as "noise_rms is inf".
inline std::string not_finite_result(const std::string& sound, const std::string& what) {
  return "the model refined against sound " + quoted(sound) + " holds a value that is not a finite number (" + what +
         "); nothing written";
}

// Writing.
inline std::string output_is_input(const std::string& path, const char* what) {
  return "cannot write " + quoted(path) + ": it is the " + what;
}
inline std::string output_twice(const std::string& path) {
  return "cannot write " + quoted(path) + ": two outputs name it";
}
inline std::string cannot_write(const std::string& path, const std::string& reason) {
  return "cannot write " + quoted(path) + ": " + reason;
}
// A rename that failed after others had put their files in place.
inline std::string cannot_write(const std::string& path, const std::string& reason,
                                const std::vector<std::string>& placed) {
  // Extends the text of the two-argument overload, so both begin alike, and with placed empty they
  // are identical. The first path is introduced by "; already in place: " and later ones by a
  // comma, in the order of placed, which tells the user which files were already replaced.
  std::string text = cannot_write(path, reason);
  for (std::size_t i = 0; i < placed.size(); ++i) text += (i == 0 ? "; already in place: " : ", ") + quoted(placed[i]);
  return text;
}
inline std::string nothing_left(const std::string& sound) {
  return "no resonance of the model is left after the refinement of " + quoted(sound) +
         " (every one was insignificant or dropped; --keep-all keeps them)";
}

}  // namespace ondrel::refine::message
