/*
 * Runs one command line from its words to an exit status. The parsed verb selects check, show or
 * suggest; check and show read the preset and share the code that turns -S or --duration into a
 * sound shape, while suggest surveys a sound and writes a preset. Failures travel as exceptions to
 * the handlers at the end, which print one message and pick the status table by verb; check also
 * handles a failure to load its inputs itself.
 */
#include "presets/run.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "analysis/companion_sound/companion_sound.hpp"
#include "cli/preset_file.hpp"
#include "cli/program.hpp"
#include "cli/status.hpp"
#include "cli/text_lines.hpp"
#include "fileio/pending_file.hpp"
#include "fileio/same_file.hpp"
#include "presets/check.hpp"
#include "presets/command_line.hpp"
#include "presets/lint_status.hpp"
#include "presets/numbers_text.hpp"
#include "presets/settings_table.hpp"
#include "presets/suggestion.hpp"

namespace ondrel::presets {

namespace {

constexpr const char* program = "ondrel-preset";

// The status a failure ends with: check's own table (lint_status.hpp) for
// check, and for a command line whose verb is not known; the companions'
// for show and suggest.
int failure_code(std::optional<Verb> verb, cli::Status status) {
  // The empty verb is tested first, because the comparison after it dereferences the optional. A
  // usage error thus ends as 2 for check but keeps the companions' code for suggest.
  if (!verb || *verb == Verb::check) return code(LintStatus::trouble);
  return cli::code(status);
}

// Before anything else: ondrel's reader would take a directory for an
// empty preset.
PresetReading read_or_fail(const std::string& path) {
  cli::refuse_unreadable_preset(path);
  try {
    return read_preset_words(path);
  } catch (const std::exception& e) {
    // The reader's exceptions become a cli::Failure, the type that check catches around its
    // loading step.
    throw cli::preset_reader_failure(path, e);
  }
}

// A size that cannot be read comes back as 0, the same value an empty file gives; the error_code
// overload reports the error without throwing.
std::uint64_t size_of(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(n);
}

// The sound of -S, or the shape of --duration.
struct Target {
  // Owns the reader. CheckTarget only borrows a raw pointer to it, so the Target must outlive the
  // call to check_preset.
  std::unique_ptr<readsnd::FileObj> sound;
  std::optional<SoundShape> shape;
  std::string what;  // for the table's head
};

Target target_of(const PresetOptions& o) {
  Target t;
  if (o.sound) {
    companion_sound::CompanionSound opened = companion_sound::open_sound(*o.sound, o.channel);
    // The reader now belongs to t, so the lines below go through t.sound; opened is still needed
    // for its channel_note.
    t.sound = std::move(opened.reader);
    t.shape = shape_of(t.sound->info.frames, t.sound->info.samplerate);
    t.what = "the sound " + cli::quoted(*o.sound) + opened.channel_note + " (" + number(t.shape->duration) + " s at " +
             number(t.shape->sample_rate) + " Hz)";
  } else if (o.duration) {
    const int rate = o.sample_rate.value_or(default_sample_rate);
    // The frame count such a sound has, so that the duration is computed as
    // ondrel computes a sound's.
    const auto frames = static_cast<std::int64_t>(*o.duration * rate + 0.5);
    // At least one frame: 0.0001 s at 1000 Hz rounds to 0 frames and becomes 1, which is 0.001 s.
    // The longest case, 36000 s at 768000 Hz, is 27648000000 frames, too many for 32 bits.
    t.shape = shape_of(std::max<std::int64_t>(frames, 1), rate);
    t.what = "a sound of " + number(t.shape->duration) + " s at " + number(t.shape->sample_rate) + " Hz";
  }
  return t;
}

int check(const PresetOptions& o, std::ostream& out, std::ostream& err) {
  PresetReading preset;
  Target target;
  try {
    preset = read_or_fail(o.operand);
    target = target_of(o);
  } catch (const cli::Failure& f) {
    cli::say(err, program, f.what());
    return code(LintStatus::trouble);
  }
  CheckTarget ct;
  ct.sound = target.shape;
  // This is null unless -S was given; with --duration only the shape is set.
  ct.reader = target.sound.get();
  const std::vector<Diagnostic> found = check_preset(preset, size_of(o.operand), ct);
  bool problems = false;
  std::string text;
  for (const Diagnostic& d : found) {
    text += diagnostic_line(o.operand, d) + "\n";
    // Notes are printed but do not count: two notes end as clean, while one warning among them
    // ends as problems.
    problems = problems || d.severity != Severity::note;
  }
  out << text;
  out.flush();
  return code(problems ? LintStatus::problems : LintStatus::clean);
}

int show(const PresetOptions& o, std::ostream& out) {
  const PresetReading preset = read_or_fail(o.operand);
  const std::uint64_t defined = preset.analysis.size();
  // Tested before the iteration count and before a sound is opened, so an empty preset is reported
  // first.
  if (defined == 0) throw cli::Failure(cli::Status::input_unusable, "preset " + cli::quoted(o.operand) + " defines no output");
  const IterationCount count = iterations_run(defined, preset.default_iterations, static_cast<std::uint64_t>(o.iterations));
  // With 3 iterations defined and -i 5, the message says that 5 were requested; without -i it
  // names Step_End as the source of the count.
  if (count.refused) {
    throw cli::Failure(cli::Status::input_unusable,
                       "preset " + cli::quoted(o.operand) + " only defines " + std::to_string(defined) +
                           " iterations (" + std::to_string(count.count) + " requested" +
                           (o.iterations > 0 ? "" : " by its Step_End") + ")");
  }
  const Target target = target_of(o);
  // Without a sound or a duration the length is 0 s, which makes the relative parts come to
  // nothing, as the head line tells the user.
  const SoundShape shape = target.shape.value_or(SoundShape{0.0f, float(default_sample_rate)});
  const ResolvedSteps steps = resolve_preset(preset, static_cast<std::size_t>(count.count), shape);
  std::string head = "preset " + cli::quoted(o.operand) + ": " + std::to_string(count.count) +
                     (count.count == 1 ? " iteration" : " iterations") + " of " + std::to_string(defined) + " defined";
  head += target.shape ? ", resolved against " + target.what
                       : ", at 44100 Hz, relative parts left out (give -S or --duration)";
  cli::put_line(out, head);
  print_table(out, settings_rows(steps, shape.sample_rate), steps.analysis.size());
  return cli::code(cli::Status::done);
}

int suggest(const PresetOptions& o, std::ostream& out) {
  // Tested before the sound is opened and before anything is written, since committing the output
  // would otherwise replace the sound with the preset.
  if (o.output && fileio::same_file(*o.output, o.operand)) {
    throw cli::Failure(cli::Status::output_not_written, "cannot write " + cli::quoted(*o.output) + ": it is the sound");
  }
  const companion_sound::CompanionSound sound = companion_sound::open_sound(o.operand, o.channel);
  Suggestion sg;
  try {
    sg = suggest_preset(*sound.reader, o.iterations);
  } catch (const std::bad_alloc&) {
    throw;  // no fault of the sound's: status other
  } catch (const std::exception& e) {
    throw cli::Failure(cli::Status::input_unusable, "cannot survey sound " + cli::quoted(o.operand) + ": " + e.what());
  }
  // Only the file name goes into the preset's text, not the directory.
  const std::string name = std::filesystem::path(o.operand).filename().string();
  const std::string text = suggested_preset_text(sg, name, sound.channel_note);
  if (!o.output) {
    out << text;
    out.flush();
    return cli::code(cli::Status::done);
  }
  try {
    fileio::PendingFile file(*o.output);
    // A short write is turned into a system_error, so it shares the handler below with the other
    // system errors of writing the file. commit is reached only after the full text was accepted.
    if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) {
      throw std::system_error(errno, std::generic_category());
    }
    file.commit();
  } catch (const std::system_error& e) {
    throw cli::Failure(cli::Status::output_not_written, "cannot write " + cli::quoted(*o.output) + ": " + e.code().message());
  }
  return cli::code(cli::Status::done);
}

}  // namespace

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  // Declared outside the try block so that the handlers can still choose the status table by it.
  std::optional<Verb> verb;
  try {
    // With argc 0 the start is argv itself and the list is empty; a fixed argv + 1 would lie past
    // the end.
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const ParsedCommandLine parsed = parse_command_line(args);
    verb = parsed.verb;
    switch (parsed.kind) {
      case ParsedCommandLine::Kind::help:
        print_usage(out, parsed.verb);
        return cli::code(cli::Status::done);
      case ParsedCommandLine::Kind::version:
        out << cli::version_text(program) << std::flush;
        return cli::code(cli::Status::done);
      case ParsedCommandLine::Kind::error:
        cli::say(err, program, parsed.error);
        cli::put_line(err, cli::try_help(program));
        return failure_code(parsed.verb, cli::Status::usage);
      case ParsedCommandLine::Kind::run:
        break;
    }
    switch (parsed.options.verb) {
      case Verb::check: return check(parsed.options, out, err);
      case Verb::show: return show(parsed.options, out);
      case Verb::suggest: return suggest(parsed.options, out);
    }
    return failure_code(verb, cli::Status::other);
  } catch (const cli::Failure& f) {
    // The failure brings its own status, which show and suggest return as it is, while check turns
    // it into trouble.
    cli::say(err, program, f.what());
    return failure_code(verb, f.status());
  } catch (const std::exception& e) {
    cli::say(err, program, e.what());
    // Other exceptions end here, among them the bad_alloc that suggest passes on.
    return failure_code(verb, cli::Status::other);
  }
}

}  // namespace ondrel::presets
