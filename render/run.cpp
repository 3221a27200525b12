/*
 * Renders a resonance model into a sound file in two passes over the same blocks. render settles
 * the paths, the model, the rate, the length and the phases and gathers them in a RenderPlan; the
 * first pass measures the peak, level_gain makes a gain of it, and the second pass computes the
 * blocks again and writes them scaled. Rendering twice spares holding a sound of up to an hour in
 * memory. Both passes must see the same plan, frame count and added sound, or the gain would not
 * fit the samples written.
 */
#include "render/run.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/companion.hpp"
#include "cli/program.hpp"
#include "analysis/companion_sound/sound_header.hpp"
#include "cli/status.hpp"
#include "cli/text_lines.hpp"
#include "fileio/same_file.hpp"
#include "render/added_sound.hpp"
#include "synthesis/block_rendering.hpp"
#include "render/command_line.hpp"
#include "render/progress.hpp"
#include "render/messages.hpp"
#include "models/model_file.hpp"
#include "render/sound_output.hpp"
#include "synthesis/levels.hpp"
#include "synthesis/messages.hpp"
#include "synthesis/phases.hpp"
#include "synthesis/timing.hpp"
#include "synthesis/synthesis.hpp"

namespace ondrel::render {

using models::model_invalid;
using models::model_kind_name;
using models::model_unreadable;
using models::ModelFile;
using models::read_model_file;
using synthesis::block_frames;
using synthesis::PhaseMode;
using synthesis::default_duration;
using synthesis::frame_count;
using synthesis::level_gain;
using synthesis::plan_rendering;
using synthesis::render_blocks;
using synthesis::rendering_peak;
using synthesis::RenderPlan;
using synthesis::unrenderable_message;

namespace {

constexpr const char* program = "ondrel-render";

// Prints the message and hands back the exit code, so that a caller can leave with a single
// return.
int fail(std::ostream& err, const std::string& text, cli::Status status) {
  cli::say(err, program, text);
  return cli::code(status);
}

// The rendering block by block, with the added sound's frames (if any)
// added in double: what the level rule measures and the file holds.
void render_mixed(const RenderPlan& plan, std::int64_t frames, AddedSound* added,
                  const std::function<void(std::span<const double>)>& consume,
                  const std::function<void(double)>& progress) {
  // One buffer serves all blocks, sized for the longest; without an added sound it stays empty and
  // is not touched.
  std::vector<double> mixed(added != nullptr ? block_frames : 0);
  render_blocks(
      plan, frames, 0,
      [&](std::int64_t first, std::span<const double> block) {
        // Without an added sound the block goes on as it is, uncopied.
        if (added == nullptr) return consume(block);
        // The block is read-only, so the sum is formed in a copy.
        std::copy(block.begin(), block.end(), mixed.begin());
        // Cut to the block's own length: after a shorter block, the rest of the buffer still holds
        // samples of an earlier one.
        const std::span<double> part(mixed.data(), block.size());
        // first counts from the start of the rendering, so frame k of the sound meets frame k of
        // the file, whatever the model's onset. Past the sound's end add_to leaves the samples
        // unchanged.
        added->add_to(first, part);
        consume(part);
      },
      progress);
}

// The peak of the mixed rendering, as rendering_peak measures a model's.
double mixed_peak(const RenderPlan& plan, std::int64_t frames, AddedSound* added,
                  const std::function<void(double)>& progress) {
  if (added == nullptr) return rendering_peak(plan, frames, progress);
  // Stays 0 for a silent rendering, which the report tells apart by that value.
  double peak = 0.0;
  render_mixed(
      plan, frames, added,
      [&](std::span<const double> part) {
        for (const double x : part) {
          // The added sound's samples are checked finite and at most 1e12,
          // and the model's rendering is bounded: a sum is finite.
          if (!std::isfinite(x))
            throw std::runtime_error("internal error: a rendered sample is not finite; nothing written");
          // The larger magnitude of either sign counts: 0.3 and -0.8 give 0.8. A NaN would lose
          // the comparison in std::max and vanish, hence the test before it.
          peak = std::max(peak, std::abs(x));
        }
      },
      progress);
  return peak;
}

// Renders again, block by block, and writes gain * x rounded once to float.
void write_rendering(const RenderPlan& plan, std::int64_t frames, AddedSound* added, double gain,
                     AtomicSoundFile& file, Progress& progress) {
  std::vector<float> samples(block_frames);
  render_mixed(
      plan, frames, added,
      [&](std::span<const double> block) {
        // The product is formed in double, and samples is reused from block to block; only its
        // first block.size() entries are current.
        for (std::size_t k = 0; k < block.size(); ++k) samples[k] = float(block[k] * gain);
        file.write(std::span<const float>(samples.data(), block.size()));
      },
      [&](double done) { progress.update(0.5 + done / 2.0); });
}


// Level in dB with its sign: 0.5 gives -6.02, 1.0 gives +0.00. linear must be above 0, since the
// logarithm of 0 is minus infinity. The classic locale keeps the decimal point whatever the global
// locale is.
std::string dbfs(double linear) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << std::fixed << std::setprecision(2) << std::showpos << 20.0 * std::log10(linear);
  return s.str();
}

void report(std::ostream& out, const RenderOptions& o, const ModelFile& model, const RenderPlan& plan,
            int rate, std::int64_t frames, const AddedSound* added, double peak, double gain) {
  // Built in a stream of its own, so that fixed, the precision and the locale do not stick to out.
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << "rendered " << plan.voices.size() << (plan.voices.size() == 1 ? " resonance" : " resonances") << " of the "
    << model_kind_name(model.kind) << " model " << message::quoted(o.model_path) << " to "
    << message::quoted(o.output_path) << ": " << std::fixed << std::setprecision(3)
    << double(frames) / double(rate) << " s (" << frames << " frames) at " << rate << " Hz, "
    << format_name(o.format) << "\n";
  if (plan.onset_frame > 0)
    s << "the resonances start at the model's onset, " << double(plan.onset_frame) / double(rate) << " s (frame "
      << plan.onset_frame << ")\n";
  // Counts the frames that overlap the rendering: a sound of 50000 frames on a rendering of 48000
  // is reported as 48000.
  if (added != nullptr)
    s << "added " << message::quoted(o.add_path) << added->channel_note() << ": "
      << std::min(added->frames(), frames) << " frames\n";
  // Must come first: dbfs has no finite value for a peak of 0.
  if (peak <= 0.0) {
    s << "silent, not scaled\n";
  } else if (gain == 1.0) {
    // An exact comparison: a gain however close to 1 but not equal to it is reported as scaling.
    s << "peak " << dbfs(peak) << " dBFS, not scaled\n";
  } else {
    // The figures add up: a peak of 2 scaled to -1 dBFS reads +6.02 dBFS, -7.02 dB and -1.00 dBFS.
    s << "peak " << dbfs(peak) << " dBFS, scaled by " << std::noshowpos << synthesis::gain_text(gain)
      << " (" << dbfs(gain) << " dB) to " << dbfs(peak * gain) << " dBFS\n";
  }
  out << s.str();
  out.flush();
}

// Expected failures end in a message and a status returned from here; other exceptions, such as
// the non-finite sample of mixed_peak, pass through to the caller. Everything that can be refused
// without rendering is tested before the output file is created.
int render(const RenderOptions& o, std::ostream& out, std::ostream& err, bool progress_to_err) {
  // The rename that finishes the sound would replace the model.
  if (fileio::same_file(o.output_path, o.model_path)) {
    return fail(err, message::cannot_write(o.output_path, "it is the model file"), cli::Status::output_not_written);
  }
  if (!o.sound_path.empty() && fileio::same_file(o.output_path, o.sound_path)) {
    return fail(err, message::cannot_write(o.output_path, "it is the recording"), cli::Status::output_not_written);
  }
  if (!o.add_path.empty() && fileio::same_file(o.output_path, o.add_path)) {
    return fail(err, message::cannot_write(o.output_path, "it is the sound given with --add"),
                cli::Status::output_not_written);
  }
  ModelFile model;
  try {
    model = read_model_file(o.model_path);
  } catch (const model_unreadable& e) {
    return fail(err, e.what(), cli::Status::input_unreadable);
  } catch (const model_invalid& e) {
    return fail(err, e.what(), cli::Status::input_unusable);
  }

  // The analysed sound's rate and length, so that the rendering lines up
  // with the original for A/B listening: the recording's (-S), else what
  // the model records.
  std::optional<synthesis::RecordingHeader> recording;
  try {
    // Without -S recording stays empty, and the options and the model alone decide the timing.
    if (!o.sound_path.empty()) {
      const companion_sound::SoundHeader header = companion_sound::read_sound_header(o.sound_path);
      recording = synthesis::RecordingHeader{header.sample_rate, header.frames};
    }
  } catch (const cli::Failure& e) {
    return fail(err, e.what(), e.status());
  }
  const synthesis::TimingSources sources =
      synthesis::timing_sources(o.sample_rate, o.duration, model.sample_rate, model.duration, recording);
  const synthesis::Timing timing = synthesis::choose_timing(sources);
  // Only a note: the work goes on at the rate chosen in place of the unusable one.
  if (timing.unusable_rate) cli::say(err, program, synthesis::message::model_rate_unusable(*timing.unusable_rate, "rendering", default_sample_rate));
  const int sample_rate = timing.sample_rate;
  const double rate = double(sample_rate);

  const std::vector<std::optional<double>> fitted = models::model_phases(model);
  // An explicit --phase wins; otherwise the model's own phases are used if it has fitted ones,
  // else random ones.
  const PhaseMode phase_mode = o.phase ? *o.phase : synthesis::has_fitted_phases(fitted) ? PhaseMode::model : PhaseMode::random;
  synthesis::FittedPhases phases = synthesis::rendering_phases(model, phase_mode, o.seed);
  if (phases.missing > 0)
    cli::say(err, program, message::phases_missing(o.model_path, phases.missing, fitted.size(), o.seed));
  RenderPlan plan = plan_rendering(model.resonances, rate, phases.phases);
  // Tested before the note on skipped resonances, so that a model wholly above Nyquist yields one
  // error and not a note as well.
  if (plan.voices.empty()) {
    return fail(err, message::nothing_below_nyquist(o.model_path, rate / 2.0), cli::Status::input_unusable);
  }
  if (plan.unrenderable) {
    return fail(err, unrenderable_message(*plan.unrenderable, o.model_path), cli::Status::input_unusable);
  }
  if (plan.skipped > 0) cli::say(err, program, message::skipped_above_nyquist(plan.skipped, rate / 2.0));

  // The default length sounds the decay after the onset.
  const double seconds = timing.duration ? *timing.duration : default_duration(plan, model.onset_s);
  // Comes after the plan, because the default length is worked out from the planned voices.
  const std::int64_t frames = frame_count(seconds, rate);
  // Needs the frame count, so the plan is completed only here; it has to be done before either
  // pass reads the plan.
  plan.onset_frame = synthesis::onset_frame_at(model.onset_s, rate, frames);

  // Opened before the output, so that a sound that cannot serve is refused
  // before anything is written.
  std::optional<AddedSound> added;
  try {
    // Checked against the rate finally chosen, not the one asked for, since that is the rate of
    // the frames it is added to.
    if (!o.add_path.empty()) added.emplace(o.add_path, o.channel, sample_rate);
  } catch (const cli::Failure& e) {
    return fail(err, e.what(), e.status());
  }
  // Null stands for no added sound in all the functions called below. The pointer is good for as
  // long as added lives, which is to the end of this function.
  AddedSound* const add = added ? &*added : nullptr;
  // Declared outside the try block because the report needs both after the file is closed.
  double peak = 0.0;
  double gain = 1.0;
  try {
    // Created first, so that an unwritable place fails before the work.
    AtomicSoundFile file(o.output_path, o.format, sample_rate);
    Progress progress(o.quiet || !progress_to_err ? nullptr : &err, "rendering " + message::quoted(o.output_path));
    // The first pass fills the first half of the progress line and write_rendering the second:
    // half way through the second pass shows 0.75.
    peak = mixed_peak(plan, frames, add, [&](double done) { progress.update(done / 2.0); });
    gain = level_gain(o.normalize, peak);
    write_rendering(plan, frames, add, gain, file, progress);
    progress.finish();
    // Last in the block: an exception from either pass skips it, and the sound is not put in
    // place.
    file.commit();
  } catch (const output_error& e) {
    return fail(err, e.what(), cli::Status::output_not_written);
  } catch (const cli::Failure& e) {
    // The added sound failed while it was read: nothing is written.
    return fail(err, e.what(), e.status());
  }
  // Said once the sound is written, so that a failure's message stands alone.
  if (plan.onset_frame == frames && model.onset_s > 0.0) {
    // With the onset at the last frame count no frame is left for the resonances: the file holds
    // silence and whatever --add brought.
    cli::say(err, program,
             synthesis::message::onset_beyond_end(o.model_path, model.onset_s, "the rendering's end", double(frames) / rate));
  }
  if (added && added->frames() > frames)
    cli::say(err, program, message::added_sound_cut(o.add_path, added->frames() - frames, frames));
  if (timing.rate_assumed || timing.duration_assumed)
    cli::say(err, program, synthesis::message::timing_assumed(o.model_path, "rendering", timing.rate_assumed, timing.duration_assumed, sample_rate, seconds));
  // -q drops the report only; the notes above have gone to err regardless.
  if (!o.quiet) report(out, o, model, plan, sample_rate, frames, add, peak, gain);
  return cli::code(cli::Status::done);
}

}  // namespace

// The shared layer deals with the help, the version and usage errors by means of the two functions
// passed in; the lambda carries the streams and the terminal flag to render, which receives only
// the parsed options.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool progress_to_err) {
  return cli::run_companion(program, argc, argv, out, err, parse_command_line, print_usage,
                            [&](const ParsedCommandLine& parsed) { return render(parsed.options, out, err, progress_to_err); });
}

}  // namespace ondrel::render
