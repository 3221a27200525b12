/*
 * Plays a scripted set of operations for run_analysis and records what the run does with them, so
 * the order and the arguments of its calls can be checked without real files. Script and record
 * share one FakeRun, owned by the caller; the operations hold it by reference, so they can change
 * it although they are const, and it has to outlive them. run_fake connects the two and captures
 * both streams, while options builds its input through the real parser. Log and build counter are
 * not reset between runs, so a second run on the same FakeRun continues from the first.
 */
#include "tests/driver/fake_run.hpp"

#include <stdexcept>

#include "driver/run.hpp"

namespace ondrel::test {

namespace {

class MemorySound final : public InputSound {
 public:
  explicit MemorySound(FakeRun& f) : f_(f) { f_.sound_created = true; }
  // Lets a test see that the run has released its sound; the flag survives the object because it
  // belongs to the FakeRun.
  ~MemorySound() override { f_.sound_closed = true; }
  bool is_open() const override { return f_.sound_opens; }
  std::int64_t frames() const override { return f_.frames; }
  int channels() const override { return f_.channels; }
  int sample_rate() const override { return f_.sample_rate; }
  // build_basic_model below ignores its sound, so nothing in the script needs frames and a call
  // here is an error in the test setup.
  readsnd::FileObj& reader() override { throw std::logic_error("no frames in a memory sound"); }

 private:
  FakeRun& f_;
};

// Stream formatting keeps at most six significant digits and drops trailing zeros, so 0.01f is
// logged as "0.01", where std::to_string would give "0.010000".
std::string number(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

void FakeOperations::read_preset(const char* path, AnalysisSteps& a, RelativeSteps& r, MergeSteps& m,
                                 std::int32_t& count) const {
  f_.log.push_back(std::string("read_preset ") + path);
  // Set before the scripted failure, so a preset that throws leaves a count of 0 and adds no
  // steps.
  count = 0;
  if (f_.preset_throws) f_.preset_throws();
  for (std::size_t k = 0; k < f_.steps; ++k) {
    AnalysisSettings s;
    s.t1 = 0.01f * static_cast<float>(k);
    a.push_back(s);
    r.push_back(RelativeSettings{});
    // The first step has no earlier model to merge with, so there is one merge entry fewer: 3
    // steps give lists of 3, 3 and 2.
    if (k > 0) m.push_back(MergeSettings{});
  }
  count = f_.default_iterations;
}

std::unique_ptr<InputSound> FakeOperations::open_sound(const std::string& path) const {
  f_.log.push_back("open " + path);
  // The call is logged either way, but with a hook no MemorySound is made and sound_created and
  // sound_closed stay as they were.
  if (f_.open_sound) return f_.open_sound(path);
  return std::make_unique<MemorySound>(f_);
}

void FakeOperations::resolve_steps(AnalysisSteps& a, const RelativeSteps& r, MergeSteps& m, float duration,
                                   float sr) const {
  f_.log.push_back("resolve");
  f_.resolved_duration = duration;
  f_.resolved_sample_rate = sr;
  f_.resolved_sizes[0] = a.size();
  f_.resolved_sizes[1] = r.size();
  f_.resolved_sizes[2] = m.size();
  // Mark the resolved values so the run can be seen to use them.
  float t2 = 0.5f;
  // Steps get t2 = 0.5, 1.0, 1.5 and so on, values a float holds exactly, so each step can be
  // recognised in what the run passes on later.
  for (AnalysisSettings& s : a) {
    s.t2 = t2;
    t2 += 0.5f;
    s.right_dB_floor = -70.0f;
  }
}

void FakeOperations::init_sdif(const std::string& text) const { f_.log.push_back("init_sdif '" + text + "'"); }

void FakeOperations::shutdown_sdif() const { f_.log.push_back("shutdown_sdif"); }

void FakeOperations::build_basic_model(InputSound&, const AnalysisSettings& s, WindowCache&, ResonanceModel& model,
                                       std::int32_t& p1, std::int32_t& p2) const {
  // Counted before the scripted failure, so a failing build also uses up its number. The default
  // failing_build of -1 matches no build.
  const int k = f_.build_calls++;
  // The suffix appears in the log when the run hands in a model that still holds resonances from
  // an earlier iteration.
  f_.log.push_back("build t1=" + number(s.t1) + (model.empty() ? "" : " NONEMPTY"));
  if (k == f_.failing_build) throw std::runtime_error("only mono sound files are supported");
  const std::size_t n = static_cast<std::size_t>(k) < f_.resonances_per_iteration.size()
                            ? f_.resonances_per_iteration[static_cast<std::size_t>(k)]
                            : 1;
  // The first value tells build and position apart: the second build with two resonances gives 200
  // and 201.
  for (std::size_t j = 0; j < n; ++j)
    model.push_back(Resonance{100.0f * static_cast<float>(k + 1) + static_cast<float>(j), -10.0f, 5.0f, 0});
  p1 = 10 + k;
  p2 = 20 + k;
}

// Splicing moves the resonances without copying them: of three, two go to merged and one stays in
// basic, where the next build would report it as NONEMPTY. An empty basic is skipped, as it has no
// last element to step back to.
void FakeOperations::merge_models(const MergeSettings&, ResonanceModel& basic, ResonanceModel& merged, float floor,
                                  float t2, float wsize) const {
  f_.log.push_back("merge");
  f_.merge_arguments = number(floor) + " " + number(t2) + " " + number(wsize);
  // Keep all but one resonance: the run must discard what is left.
  if (!basic.empty()) merged.splice(merged.end(), basic, basic.begin(), std::prev(basic.end()));
}

void FakeOperations::wrote(const std::string& entry, const std::string& path, const ResonanceModel& model) const {
  // Logged before the scripted failure, so a failed write shows in the log but adds nothing to
  // written_models.
  f_.log.push_back(entry + " " + path);
  if (path == f_.failing_path) throw std::runtime_error("disk full");
  f_.written_models.emplace_back(model.begin(), model.end());
}

void FakeOperations::write_sdif_model(const char* path, bool filter, const ResonanceModel& model, float sr,
                                      float duration) const {
  // Exact comparison is intended, since the run should pass on the very values it gave to
  // resolve_steps. A mismatch throws before anything is logged.
  if (sr != f_.resolved_sample_rate || duration != f_.resolved_duration)
    throw std::logic_error("sdif writer given the wrong sound format");
  wrote(filter ? "sdif_fil" : "sdif_fof", path, model);
}

void FakeOperations::write_lisp_model(const std::string& path, const std::string& sound, const AnalysisSettings& s,
                                      const ResonanceModel& model, std::int32_t p1, std::int32_t p2, float) const {
  wrote("lisp_basic sound=" + sound + " t1=" + number(s.t1) + " peaks=" + std::to_string(p1) + "," +
            std::to_string(p2),
        path, model);
}

void FakeOperations::write_lisp_merged_model(const std::string& path, const std::string& sound,
                                             const AnalysisSteps& a, const MergeSteps& m,
                                             const IterationSizesList& sizes, const ResonanceModel& model,
                                             float) const {
  MergedLispCall call{path, a.size(), m.size(), {sizes.begin(), sizes.end()}, {}};
  for (const AnalysisSettings& s : a) call.analysis_t1.push_back(s.t1);
  // Stored before the write, so the call is kept even when wrote throws for this path.
  f_.merged_lisp_calls.push_back(call);
  wrote("lisp_merged sound=" + sound, path, model);
}

void FakeOperations::write_max_model(const std::string& path, const ResonanceModel& model) const {
  wrote("max", path, model);
}

RunOptions options(const std::string& codes, std::uint32_t iterations, Verbosity verbosity,
                   const std::string& input, const std::string& output) {
  std::vector<std::string> args{"ondrel", "-q", "-S", input, "-P", "p.preset", "-O", codes};
  // Zero leaves -i out, so the count comes from the preset.
  if (iterations > 0) {
    args.push_back("-i");
    args.push_back(std::to_string(iterations));
  }
  args.push_back(output);
  // argv points into the strings of args, so it is filled only once args is complete; a later
  // push_back could move them.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const CommandLine cl = parse_command_line(static_cast<int>(argv.size()), argv.data(), out, err);
  if (!cl.options) throw std::logic_error("test command line rejected: " + err.str());
  RunOptions o = *cl.options;
  // Replaces what the fixed -q produced with the verbosity the test asked for.
  o.verbosity = verbosity;
  return o;
}

RunResult run_fake(const RunOptions& opts, FakeRun& fake) {
  std::ostringstream out, err;
  const FakeOperations ops(fake);
  const int status = run_analysis(opts, out, err, ops);
  return RunResult{status, out.str(), err.str()};
}

}  // namespace ondrel::test
