#include "tests/driver/fake_run.hpp"

#include <stdexcept>

#include "driver/run.hpp"

namespace ondrel::test {

namespace {

class MemorySound final : public InputSound {
 public:
  explicit MemorySound(FakeRun& f) : f_(f) { f_.sound_created = true; }
  ~MemorySound() override { f_.sound_closed = true; }
  bool is_open() const override { return f_.sound_opens; }
  std::int64_t frames() const override { return f_.frames; }
  int channels() const override { return f_.channels; }
  int sample_rate() const override { return f_.sample_rate; }
  readsnd::FileObj& reader() override { throw std::logic_error("no frames in a memory sound"); }

 private:
  FakeRun& f_;
};

std::string number(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

Operations FakeRun::operations() {
  Operations ops;
  ops.read_preset = [this](const char* path, AnalysisSteps& a, RelativeSteps& r, MergeSteps& m,
                           std::int32_t& count) {
    log.push_back(std::string("read_preset ") + path);
    count = 0;
    if (preset_throws) preset_throws();
    for (std::size_t k = 0; k < steps; ++k) {
      AnalysisSettings s;
      s.t1 = 0.01f * static_cast<float>(k);
      a.push_back(s);
      r.push_back(RelativeSettings{});
      if (k > 0) m.push_back(MergeSettings{});
    }
    count = default_iterations;
  };
  ops.open_sound = [this](const std::string& path) -> std::unique_ptr<InputSound> {
    log.push_back("open " + path);
    return std::make_unique<MemorySound>(*this);
  };
  ops.resolve_steps = [this](AnalysisSteps& a, const RelativeSteps& r, MergeSteps& m,
                             float duration, float sr) {
    log.push_back("resolve");
    resolved_duration = duration;
    resolved_sample_rate = sr;
    resolved_sizes[0] = a.size();
    resolved_sizes[1] = r.size();
    resolved_sizes[2] = m.size();
    // Mark the resolved values so the run can be seen to use them.
    float t2 = 0.5f;
    for (AnalysisSettings& s : a) {
      s.t2 = t2;
      t2 += 0.5f;
      s.right_dB_floor = -70.0f;
    }
  };
  ops.init_sdif = [this](const std::string& text) { log.push_back("init_sdif '" + text + "'"); };
  ops.shutdown_sdif = [this] { log.push_back("shutdown_sdif"); };
  ops.build_basic_model = [this](InputSound&, const AnalysisSettings& s, WindowCache&,
                                 ResonanceModel& model, std::int32_t& p1, std::int32_t& p2) {
    const int k = build_calls++;
    log.push_back("build t1=" + number(s.t1) + (model.empty() ? "" : " NONEMPTY"));
    if (k == failing_build) throw std::runtime_error("only mono sound files are supported");
    const std::size_t n = static_cast<std::size_t>(k) < resonances_per_iteration.size()
                              ? resonances_per_iteration[static_cast<std::size_t>(k)]
                              : 1;
    for (std::size_t j = 0; j < n; ++j)
      model.push_back(Resonance{100.0f * static_cast<float>(k + 1) + static_cast<float>(j),
                                -10.0f, 5.0f, 0});
    p1 = 10 + k;
    p2 = 20 + k;
  };
  ops.merge_models = [this](const MergeSettings&, ResonanceModel& basic, ResonanceModel& merged,
                            float floor, float t2, float wsize) {
    log.push_back("merge");
    merge_arguments = number(floor) + " " + number(t2) + " " + number(wsize);
    // Keep all but one resonance: the run must discard what is left.
    if (!basic.empty()) merged.splice(merged.end(), basic, basic.begin(), std::prev(basic.end()));
  };
  auto wrote = [this](const std::string& entry, const std::string& path,
                      const ResonanceModel& model) {
    log.push_back(entry + " " + path);
    if (path == failing_path) throw std::runtime_error("disk full");
    written_models.emplace_back(model.begin(), model.end());
  };
  ops.write_sdif_model = [this, wrote](const char* path, bool filter, const ResonanceModel& model,
                                       float sr, float duration) {
    if (sr != resolved_sample_rate || duration != resolved_duration)
      throw std::logic_error("sdif writer given the wrong sound format");
    wrote(filter ? "sdif_fil" : "sdif_fof", path, model);
  };
  ops.write_lisp_model = [this, wrote](const std::string& path, const std::string& sound,
                                       const AnalysisSettings& s, const ResonanceModel& model,
                                       std::int32_t p1, std::int32_t p2, float) {
    wrote("lisp_basic sound=" + sound + " t1=" + number(s.t1) + " peaks=" + std::to_string(p1) +
              "," + std::to_string(p2),
          path, model);
  };
  ops.write_lisp_merged_model = [this, wrote](const std::string& path, const std::string& sound,
                                              const AnalysisSteps& a, const MergeSteps& m,
                                              const IterationSizesList& sizes,
                                              const ResonanceModel& model, float) {
    MergedLispCall call{path, a.size(), m.size(), {sizes.begin(), sizes.end()}, {}};
    for (const AnalysisSettings& s : a) call.analysis_t1.push_back(s.t1);
    merged_lisp_calls.push_back(call);
    wrote("lisp_merged sound=" + sound, path, model);
  };
  ops.write_max_model = [wrote](const std::string& path, const ResonanceModel& model) {
    wrote("max", path, model);
  };
  return ops;
}

RunOptions options(const std::string& codes, std::uint32_t iterations, Verbosity verbosity,
                   const std::string& input, const std::string& output) {
  std::vector<std::string> args{"ondrel", "-q", "-S", input, "-P", "p.preset", "-O", codes};
  if (iterations > 0) {
    args.push_back("-i");
    args.push_back(std::to_string(iterations));
  }
  args.push_back(output);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const CommandLine cl = parse_command_line(static_cast<int>(argv.size()), argv.data(), out, err);
  if (!cl.options) throw std::logic_error("test command line rejected: " + err.str());
  RunOptions o = *cl.options;
  o.verbosity = verbosity;
  return o;
}

RunResult run_fake(const RunOptions& opts, FakeRun& fake) {
  std::ostringstream out, err;
  const Operations ops = fake.operations();
  const int status = run_analysis(opts, out, err, ops);
  return RunResult{status, out.str(), err.str()};
}

}  // namespace ondrel::test
