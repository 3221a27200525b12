#include "refine/run.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <iomanip>
#include <ios>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/companion_sound/companion_sound.hpp"
#include "cli/companion.hpp"
#include "cli/preset_file.hpp"
#include "cli/program.hpp"
#include "cli/status.hpp"
#include "cli/text_lines.hpp"
#include "fileio/pending_group.hpp"
#include "fileio/same_file.hpp"
#include "models/model_json.hpp"
#include "output/max_writer.hpp"
#include "output/sdif_writer.hpp"
#include "refine/command_line.hpp"
#include "refine/finite_model.hpp"
#include "refine/later_onsets.hpp"
#include "refine/messages.hpp"
#include "refine/model_seeds.hpp"
#include "refine/progress_line.hpp"
#include "refine/refined_outputs.hpp"
#include "refine/refinement.hpp"
#include "refine/residual_sound.hpp"
#include "refine/resources.hpp"
#include "refine/selection.hpp"
#include "sdif/library.hpp"
#include "synthesis/model_samples.hpp"

namespace ondrel::refine {

namespace {

using message::program;

// The longest sound refined: 2^28 frames (about 100 minutes at 44.1 kHz),
// a gigabyte of samples in single precision.
constexpr std::int64_t max_frames = std::int64_t(1) << 28;

// Hands the status back as the exit code, so that a caller can report and leave in one return
// statement.
int fail(std::ostream& err, const std::string& text, cli::Status status) {
  cli::say(err, program, text);
  return cli::code(status);
}

// The code selects the writer in refine()'s switch; one without a case there would write nothing
// and still be listed as written.
struct Output {
  char code;
  std::string path;
};

std::vector<Output> outputs_of(const RefineCommand& c) {
  std::vector<Output> o;
  if (c.filter_sdif) o.push_back({'i', c.output + ".FIL.sdif"});
  if (c.fof_sdif) o.push_back({'o', c.output + ".FOF.sdif"});
  if (c.max_text) o.push_back({'m', c.output + ".max"});
  if (c.json) o.push_back({'j', c.output + ".json"});
  if (!c.residual_path.empty()) o.push_back({'r', c.residual_path});
  if (!c.attack_path.empty()) o.push_back({'a', c.attack_path});
  return o;
}

// The sound's frames, all of them: the caller has refused a sound longer
// than max_frames.
std::vector<float> read_all(readsnd::FileObj& sound, const std::string& path) {
  const std::int64_t frames = sound.info.frames;
  std::vector<float> x(static_cast<std::size_t>(frames));
  constexpr std::int64_t chunk = 1 << 16;
  try {
    for (std::int64_t start = 0; start < frames; start += chunk) {
      sound.read_into(start, std::min(chunk, frames - start), x.data() + start);
    }
  } catch (const std::runtime_error&) {
    throw cli::Failure(cli::Status::input_unreadable, "cannot read sound " + message::quoted(path));
  }
  return x;
}

// The model's resonances within (0, Nyquist), then the max_seeds
// strongest of those by amplitude (ties: the model's order), in the
// model's order; index gets each one's place in the model.
std::vector<Seed> seeds_to_fit(const std::vector<Seed>& model, double nyquist, std::size_t max_seeds,
                               std::vector<std::size_t>& index) {
  std::vector<std::size_t> inside;
  for (std::size_t k = 0; k < model.size(); ++k) {
    if (model[k].frequency > 0.0 && model[k].frequency < nyquist) inside.push_back(k);
  }
  if (inside.size() > max_seeds) {
    std::vector<std::size_t> order = inside;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return model[a].amplitude > model[b].amplitude; });
    order.resize(max_seeds);
    std::sort(order.begin(), order.end());
    inside = std::move(order);
  }
  std::vector<Seed> seeds;
  for (const std::size_t k : inside) seeds.push_back(model[k]);
  index = std::move(inside);
  return seeds;
}

// The spacing of the file's samples in sound units as libsndfile scales
// them (an n-bit integer file reads as k / 2^(n-1)); 0 for float, double
// and the compressed formats, whose rounding is relative to the sample.
double sample_step(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 0x1p-7;
    case SF_FORMAT_PCM_16:
      return 0x1p-15;
    case SF_FORMAT_PCM_24:
      return 0x1p-23;
    case SF_FORMAT_PCM_32:
      return 0x1p-31;
    default:
      return 0.0;
  }
}

// How far a model's rendering may stand above its recording's peak: 1 dB.
constexpr double max_level_over_recording = 1.1220184543019633;

// The places where the sound sits at its peak magnitude for three frames or
// more: flat tops, as clipping leaves them.
std::size_t clipped_runs(std::span<const float> x) {
  float peak = 0.0f;
  for (const float v : x) peak = std::max(peak, std::abs(v));
  std::size_t runs = 0, length = 0;
  for (const float v : x) {
    length = peak > 0.0f && std::abs(v) == peak ? length + 1 : 0;
    if (length == 3) ++runs;
  }
  return runs;
}

// The RMS of the sound less the model as it plays, over the refinement's
// fitted span, over the noise's RMS (all frequencies); none where either is
// unknown.
std::optional<double> residual_over_noise(std::span<const float> x, std::span<const double> played,
                                          const Refinement& r, double rate) {
  const std::size_t first = std::min(x.size(), std::size_t(std::llround(r.span_start * rate)));
  const std::size_t end = std::min(x.size(), std::size_t(std::llround(r.span_end * rate)));
  if (end <= first || !(r.noise_power > 0.0)) return std::nullopt;
  double sum = 0.0;
  for (std::size_t k = first; k < end; ++k) {
    const double e = double(x[k]) - played[k];
    sum += e * e;
  }
  return std::sqrt(sum / double(end - first) / r.noise_power);
}

models::JsonModel json_of(const Refinement& r, const std::vector<RefinedResonance>& kept, const std::string& sound_path,
                          double rate, std::size_t frames) {
  models::JsonModel j;
  j.sound = models::JsonSound{sound_path, rate, static_cast<std::int64_t>(frames)};
  j.span_s = std::array<double, 2>{r.span_start, r.span_end};
  j.noise_rms = r.noise_rms;
  j.onset_s = r.onset;
  models::JsonFit fit;
  fit.residual_over_noise = r.residual_over_noise;
  for (const FitBand& b : r.fit_bands) fit.bands.push_back({b.low_hz, b.high_hz, b.residual_over_noise});
  j.fit = fit;
  for (const RefinedResonance& k : kept) {
    models::JsonResonance out = models::json_resonance(k.frequency, k.amplitude, k.bandwidth);
    // A resonance kept as seeded has no fitted phase: it starts from 0, as
    // a sine does, never with a step, and every player of the document
    // plays it alike.
    out.phase_rad = k.phase;
    out.frequency_std_hz = k.frequency_std;
    out.amplitude_std = k.amplitude_std;
    out.bandwidth_std_hz = k.bandwidth_std;
    out.split_from = k.split_from;
    // Fitted, or kept as its seed had it (its band did not converge or was
    // too short): a fit is what gives a resonance its deviations.
    out.refined = k.frequency_std.has_value();
    j.resonances.push_back(out);
  }
  return j;
}

// Every output, or none: each is written whole under a hidden name, and
// only once all are complete are they renamed into place (a .max is never
// left beside a .json that failed). The hidden files are created before the
// refinement, so that an output that cannot be created (a missing folder, a
// directory of that name, a read-only file) is refused before the work and
// a failure anywhere leaves none behind.
struct OutputFiles {
  fileio::PendingGroup group;
  std::vector<std::string> hidden;  // the name each writer is given; empty for those written as streams
  std::vector<std::FILE*> streams;  // the JSON texts' and the residual's; null for the others
};

// The outputs written through a stream of the group's rather than by a
// library's writer given a name.
bool streamed(char code) { return code == 'j' || code == 'a' || code == 'r'; }

// Creates every output's hidden file; the message of the first that cannot
// be, else empty.
std::string create_outputs(const std::vector<Output>& outputs, OutputFiles& files) {
  files.hidden.assign(outputs.size(), std::string());
  files.streams.assign(outputs.size(), nullptr);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    try {
      if (streamed(outputs[i].code)) {
        files.streams[i] = files.group.add(outputs[i].path).stream();
      } else {
        files.hidden[i] = files.group.add_for_writer(outputs[i].path);
      }
    } catch (const std::system_error& e) {
      return message::cannot_write(outputs[i].path, e.code().message());
    }
  }
  return {};
}

// A writer's reason in the user's terms: the hidden name it was given said
// as the file's own, and the whole escaped as a name is, since the library's
// text holds a name of its own ("Error writing SDIF file 'x': reason", from
// which the reason alone is kept: the message names the file already).
std::string writer_reason(const std::exception& e, const std::string& hidden, const std::string& path) {
  std::string reason = e.what();
  const std::string named = "'" + hidden + "'";
  const std::string own = "'" + path + "'";
  for (std::size_t at = reason.find(named); !hidden.empty() && at != std::string::npos;
       at = reason.find(named, at + own.size())) {
    reason.replace(at, named.size(), own);
  }
  if (const std::size_t at = reason.find(own + ": "); at != std::string::npos) reason.erase(0, at + own.size() + 2);
  return cli::escaped(reason);
}

// Writes every output into its hidden file, then puts them all in place.
// Returns the message of a failure, empty when every file is in place.
// What the outputs hold beside the model in ondrel's layouts.
struct OutputTexts {
  std::string json;    // the model's JSON document
  std::string attack;  // the strike's
  std::vector<double> residual;
  int rate = 0;  // Hz, of the residual
};

std::string write_outputs(const std::vector<Output>& outputs, OutputFiles& files, const ResonanceModel& model,
                          float sample_rate, float duration, const OutputTexts& texts) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& o = outputs[i];
    errno = 0;
    try {
      switch (o.code) {
        case 'i':
        case 'o':
          sdif::init_library("");
          write_sdif_model(files.hidden[i].c_str(), o.code == 'i', model, sample_rate, duration);
          break;
        case 'm':
          write_max_model(files.hidden[i], model);
          break;
        case 'j':
        case 'a': {
          const std::string& text = o.code == 'j' ? texts.json : texts.attack;
          if (std::fwrite(text.data(), 1, text.size(), files.streams[i]) != text.size()) {
            throw std::system_error(errno, std::generic_category());
          }
          break;
        }
        case 'r':
          write_float_wav(files.streams[i], texts.rate, texts.residual);
          break;
      }
    } catch (const std::ios_base::failure& e) {
      // A stream's own failure says only "iostream error"; the write that
      // failed left the system's reason in errno.
      const int error = errno;
      const bool stream_only = e.code().category() == std::iostream_category();
      return message::cannot_write(o.path, !stream_only ? e.code().message()
                                           : error != 0 ? std::generic_category().message(error)
                                                        : std::string("a write failed"));
    } catch (const std::system_error& e) {
      return message::cannot_write(o.path, e.code().message());
    } catch (const std::exception& e) {
      return message::cannot_write(o.path, writer_reason(e, files.hidden[i], o.path));
    }
  }
  try {
    files.group.commit();
  } catch (const fileio::GroupCommitError& e) {
    return message::cannot_write(e.path(), e.code().message(), e.placed());
  }
  return {};
}

std::string seconds(double s) {
  std::ostringstream o;
  // The classic locale keeps the decimal point whatever the global locale is: 1.23456 gives
  // "1.235".
  o.imbue(std::locale::classic());
  o << std::fixed << std::setprecision(3) << s;
  return o.str();
}

void report(std::ostream& out, const RefineCommand& c, const std::string& sound_note, const Refinement& r,
            std::size_t seeds,
            const std::vector<RefinedResonance>& kept, const std::vector<Output>& outputs) {
  std::size_t refined = 0, found = 0, split = 0;
  for (const RefinedResonance& k : kept) {
    refined += k.frequency_std.has_value();
    found += !k.source.has_value();
    split += k.split_from.has_value();
  }
  const std::size_t as_seeded = kept.size() - refined;
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << "refined ";
  if (!c.model_path.empty() || !c.preset_path.empty()) {
    s << seeds << (seeds == 1 ? " resonance" : " resonances") << " of "
      << message::quoted(c.model_path.empty() ? c.preset_path : c.model_path) << " and ";
  }
  s << r.sound_seeds << " of the sound's own against " << message::quoted(c.sound_path) << sound_note << " from "
    << seconds(r.span_start) << " s to " << seconds(r.span_end) << " s: " << kept.size() << " kept (" << refined
    << " fitted, " << as_seeded << " unfitted (kept as seeded), " << found << " not in the model, " << split
    << " from split resonances), onset " << seconds(r.onset) << " s, noise " << std::fixed << std::setprecision(1)
    << (r.noise_rms > 0.0 ? 20.0 * std::log10(r.noise_rms) : -400.0) << " dBFS rms, residual " << std::setprecision(2)
    << r.residual_over_noise << " times the noise\n";
  for (const Output& o : outputs) s << "wrote " << message::quoted(o.path) << "\n";
  out << s.str();
  out.flush();
}

int refine(const RefineCommand& c, std::ostream& out, std::ostream& err, bool progress_to_err) {
  // Before anything else: ondrel's reader would take a directory for a
  // preset without steps.
  if (!c.preset_path.empty()) {
    try {
      cli::refuse_unreadable_preset(c.preset_path);
    } catch (const cli::Failure& e) {
      return fail(err, e.what(), e.status());
    }
  }
  const std::vector<Output> outputs = outputs_of(c);
  for (const Output& o : outputs) {
    if (fileio::same_file(o.path, c.sound_path)) {
      return fail(err, message::output_is_input(o.path, "sound"), cli::Status::output_not_written);
    }
    for (const Output& other : outputs) {
      if (&other != &o && fileio::same_file(o.path, other.path)) {
        return fail(err, message::output_twice(o.path), cli::Status::output_not_written);
      }
    }
    if (!c.model_path.empty() && fileio::same_file(o.path, c.model_path)) {
      return fail(err, message::output_is_input(o.path, "model"), cli::Status::output_not_written);
    }
    if (!c.preset_path.empty() && fileio::same_file(o.path, c.preset_path)) {
      return fail(err, message::output_is_input(o.path, "preset"), cli::Status::output_not_written);
    }
  }

  OutputFiles files;
  if (const std::string failure = create_outputs(outputs, files); !failure.empty()) {
    return fail(err, failure, cli::Status::output_not_written);
  }

  StartingModel start;
  std::string sound_note;  // which channel was refined, for the report
  std::vector<float> x;
  double rate = 0.0;
  double step = 0.0;  // of the file's samples
  std::vector<Seed> seeds;
  std::vector<std::size_t> index;  // into the model, for split_from
  const std::string& model_name = c.model_path.empty() ? c.preset_path : c.model_path;
  const unsigned jobs = c.jobs > 0 ? c.jobs : std::max(1u, std::thread::hardware_concurrency());
  try {
    if (!c.model_path.empty()) start = model_from_file(c.model_path);
    // The sound is held whole, once, beside the reader.
    companion_sound::CompanionSound opened = companion_sound::open_sound(c.sound_path, c.channel, {1});
    const std::unique_ptr<readsnd::FileObj> sound = std::move(opened.reader);
    sound_note = opened.channel_note;
    rate = double(sound->info.samplerate);
    step = sample_step(sound->info.format);
    const std::int64_t frames = sound->info.frames;
    if (frames > max_frames) {
      throw cli::Failure(cli::Status::input_unusable, message::too_long(c.sound_path, frames, max_frames));
    }
    const std::size_t needed = min_frames_to_fit(rate);
    if (std::size_t(frames) < needed) {
      throw cli::Failure(cli::Status::input_unusable, message::too_short(c.sound_path, std::size_t(frames), needed, rate));
    }
    if (!c.preset_path.empty()) start = model_from_preset(*sound, c.sound_path, c.preset_path, c.iterations);
    if (!c.model_path.empty() && start.sample_rate && std::abs(*start.sample_rate - rate) > 0.5) {
      cli::say(err, program, message::other_rate(c.model_path, *start.sample_rate, c.sound_path, rate));
    }

    // Resonances the sound cannot hold are left out, with a note; a model
    // with none left is not this sound's. An empty one only adds nothing
    // to the sound's own seeds.
    const double nyquist = rate / 2.0;
    seeds = seeds_to_fit(start.seeds, nyquist, std::numeric_limits<std::size_t>::max(), index);
    if (seeds.empty() && !start.seeds.empty()) {
      return fail(err, message::nothing_below_nyquist(model_name, c.sound_path, nyquist), cli::Status::input_unusable);
    }
    if (seeds.size() < start.seeds.size()) {
      cli::say(err, program, message::skipped_outside(start.seeds.size() - seeds.size(), nyquist));
    }
    if (seeds.size() > c.max_seeds) {
      cli::say(err, program, message::seeds_cut(c.max_seeds, seeds.size()));
      seeds = seeds_to_fit(start.seeds, nyquist, c.max_seeds, index);
    }
    // What the refinement will hold, before it holds any of it.
    const ResourceEstimate need = estimate_resources(frames, rate, seeds.size(), jobs, !c.residual_path.empty());
    if (const std::optional<std::string> why =
            refused_for_memory(need, memory_limits(), c.sound_path, double(frames) / rate, seeds.size(), jobs)) {
      throw cli::Failure(cli::Status::input_unusable, *why);
    }
    x = read_all(*sound, c.sound_path);
  } catch (const cli::Failure& e) {
    return fail(err, e.what(), e.status());
  }

  RefineOptions options;
  options.split = !c.no_split;
  options.prune = !c.keep_all;
  options.jobs = jobs;
  options.resolution = step;
  options.seeds_at_s = start.onset_s;
  Refinement r;
  {
    // On a terminal, the phase and its bands as they go, wiped before the
    // notes and the report.
    ProgressLine line(c.quiet || !progress_to_err ? nullptr : &err,
                      std::string(program) + ": refining " + message::quoted(c.sound_path));
    options.progress = line.report();
    r = refine_model(x, rate, seeds, options);
    options.progress = {};
  }
  for (RefinedResonance& k : r.resonances) {
    if (k.source) k.source = index[*k.source];
    if (k.split_from) k.split_from = index[*k.split_from];
  }
  if (c.verbose) {
    for (const std::string& note : r.notes) cli::say(err, program, "note: " + note);
  } else if (!r.later_onsets_s.empty()) {
    // Said without -v too: the model is of the first note only.
    cli::say(err, program, "note: " + later_onsets_note(r.later_onsets_s));
  }
  // A refinement that fitted nothing is no refinement: the model would
  // come back as it went in.
  if (r.bands == 0) return fail(err, message::nothing_found(c.sound_path), cli::Status::input_unusable);
  if (r.converged_bands == 0) {
    return fail(err,
                r.short_bands == r.bands ? message::too_short_for_bands(c.sound_path, double(x.size()) / rate, model_name)
                                         : message::nothing_converged(c.sound_path, model_name),
                cli::Status::input_unusable);
  }
  const std::vector<RefinedResonance> kept = select_resonances(r.resonances, c.max_resonances, c.min_level);
  if (kept.empty()) return fail(err, message::nothing_left(c.sound_path), cli::Status::input_unusable);

  const ResonanceModel model = as_resonance_model(kept);
  // Checked before the first file is written, so that none is.
  if (const std::optional<std::string> what = first_non_finite(r, kept, model)) {
    return fail(err, message::not_finite_result(c.sound_path, *what), cli::Status::input_unusable);
  }
  const float sample_rate = static_cast<float>(rate);
  const float duration = static_cast<float>(double(x.size()) / rate);
  // Made before any file is written: a model the JSON layout cannot hold
  // leaves none written. The residual is the recording less the model as
  // ondrel-render plays the JSON document (its phases, from its onset,
  // those without a phase at render's default seed), so that rendering it
  // with the residual added gives the recording back.
  OutputTexts texts;
  texts.rate = int(rate);
  models::JsonModel document = json_of(r, kept, c.sound_path, rate, x.size());
  const auto write_texts = [&]() -> std::optional<int> {
    try {
      texts.json = models::write_json_model(document);
      if (!c.attack_path.empty()) texts.attack = models::write_json_model(json_of(r, r.strike, c.sound_path, rate, x.size()));
    } catch (const std::exception& e) {
      return fail(err, message::cannot_write(c.json ? c.output + ".json" : c.attack_path, e.what()),
                  cli::Status::output_not_written);
    }
    return std::nullopt;
  };
  if (const std::optional<int> failed = write_texts()) return *failed;
  std::vector<double> played;
  try {
    const models::ModelFile as_written = models::parse_model_file(texts.json, c.output + ".json");
    played = synthesis::render_model_samples(as_written, rate, x.size(), synthesis::PhaseMode::model, 1, jobs);
  } catch (const std::exception& e) {
    return fail(err, message::not_playable(c.sound_path, e.what()), cli::Status::input_unusable);
  }
  // A model that plays louder than its recording is no model of it: a
  // clipped recording's flat tops, whose harmonics the fit takes for modes,
  // or a fit gone wrong. Refused, with the figure, rather than written.
  {
    double recorded = 0.0, rendered = 0.0;
    for (const float v : x) recorded = std::max(recorded, double(std::abs(v)));
    for (const double v : played) rendered = std::max(rendered, std::abs(v));
    if (rendered > recorded * max_level_over_recording) {
      return fail(err, message::louder_than_sound(c.sound_path, 20.0 * std::log10(rendered / recorded), clipped_runs(x)),
                  cli::Status::input_unusable);
    }
  }
  // The whole model's figure is the model's as it plays, over the fitted
  // span: what no band sees (the first milliseconds, before each band's
  // filter has filled; what lies between bands) counts in it too. Only
  // that figure changes in the texts, not what they play.
  if (const std::optional<double> whole = residual_over_noise(x, played, r, rate)) {
    r.residual_over_noise = *whole;
    document.fit->residual_over_noise = *whole;
    if (const std::optional<int> failed = write_texts()) return *failed;
  }
  if (c.verbose && !r.fit_bands.empty()) {
    cli::say(err, program, "note: " + message::fit_figures(r.residual_over_noise, r.fit_bands));
  }
  if (!c.residual_path.empty()) texts.residual = residual_of(x, played);
  const std::string failure = write_outputs(outputs, files, model, sample_rate, duration, texts);
  if (!failure.empty()) return fail(err, failure, cli::Status::output_not_written);
  if (!c.quiet) report(out, c, sound_note, r, seeds.size(), kept, outputs);
  return cli::code(cli::Status::done);
}

}  // namespace

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool progress_to_err) {
  return cli::run_companion(program, argc, argv, out, err, parse_command_line, print_usage,
                            [&](const ParsedCommandLine& parsed) { return refine(parsed.command, out, err, progress_to_err); });
}

}  // namespace ondrel::refine
