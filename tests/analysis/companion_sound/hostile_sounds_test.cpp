// Hostile sounds given to every companion that reads samples, through the
// built programs as a user runs them: a header that claims a 2 GHz rate,
// NaN and infinite samples, a finite sound scaled to 1e30, sounds too short
// to refine, a seed of more resonances than --max-seeds, and a refinement
// whose estimate exceeds the address-space limit it runs under. Each row
// names the program and the input; each checks the status, the exact
// message, and that no output file is left.
#include <fcntl.h>
#include <sndfile.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/driver/process.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

constexpr int rate = 44100;

std::string binary(const std::string& folder, const std::string& program) {
  return std::string(ONDREL_BINARY_DIR) + "/" + folder + "/" + program;
}

// One second of two decaying modes in a little noise, 32-bit float.
std::vector<float> ringing(std::int64_t frames) {
  return test::decaying_modes({{440.0, 0.4, 1.5, 0.3}, {1210.0, 0.2, 4.0, 1.0}}, rate, frames, 1e-4, 2);
}

// The sounds, by name, written into dir; what each must be refused with
// (after "sound '<path>' "), or none.
struct Input {
  const char* name;
  std::optional<std::string> refusal;  // of every program; none: program-specific
};

std::string write_input(const std::string& name, const test::TempDir& dir) {
  const std::string path = dir.file(std::string(name) + ".wav");
  std::vector<float> x = ringing(rate);
  const std::string n = name;
  if (n == "rate_2ghz") {
    // A 1-s 16-bit sound whose header claims 2 GHz (bytes 24-27, the
    // rate of the fmt chunk).
    test::write_sound(path, x, rate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const unsigned char bytes[4] = {0x00, 0x94, 0x35, 0x77};  // 2000000000, little-endian
    f.seekp(24);
    f.write(reinterpret_cast<const char*>(bytes), 4);
    return path;
  }
  if (n == "nan_at_frame_1000") x[1000] = std::numeric_limits<float>::quiet_NaN();
  if (n == "nan_at_last_frame") x.back() = std::numeric_limits<float>::quiet_NaN();
  if (n == "plus_inf") x[2000] = std::numeric_limits<float>::infinity();
  if (n == "minus_inf") x[3000] = -std::numeric_limits<float>::infinity();
  if (n == "scaled_1e30") {
    for (float& v : x) v *= 1e30f;
  }
  if (n == "one_sample") x.resize(1);
  if (n == "five_ms") x.resize(220);
  test::write_sound(path, x, rate);
  return path;
}

// What every companion says of each hostile sound.
std::optional<std::string> refusal_of(const std::string& name, const std::string& path) {
  const std::string sound = "sound '" + path + "'";
  if (name == "rate_2ghz")
    return sound + " has a sample rate of 2000000000 Hz; the companions read sounds of 1000 to 768000 Hz";
  if (name == "nan_at_frame_1000")
    return sound + " holds a sample that is not a finite number at 0.022676 s (frame 1000)";
  if (name == "nan_at_last_frame")
    return sound + " holds a sample that is not a finite number at 0.999977 s (frame 44099)";
  if (name == "plus_inf") return sound + " holds a sample that is not a finite number at 0.045351 s (frame 2000)";
  if (name == "minus_inf") return sound + " holds a sample that is not a finite number at 0.068027 s (frame 3000)";
  if (name == "scaled_1e30") {
    // The first sample above 1e12: the first that is not 0 (the modes
    // start at their phase, the noise is far above 1e-18).
    const test::Sound s = test::read_sound(path);
    std::size_t k = 0;
    while (std::abs(double(s.samples[k])) <= 1e12) ++k;
    char magnitude[32];
    std::snprintf(magnitude, sizeof magnitude, "%.3g", std::abs(double(s.samples[k])));
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", double(k) / rate);
    return sound + " holds a sample of magnitude " + magnitude + " at " + time + " s (frame " + std::to_string(k) +
           "), more than the 1e+12 (+240 dBFS) the companions compute with";
  }
  return std::nullopt;
}

struct Outcome {
  int status = -1;
  std::string err;
};

// program with args, under an address-space limit when one is given (set
// in the child between fork and exec, so that the test itself runs free).
Outcome run_program(const std::string& program, const std::vector<std::string>& args, const test::TempDir& scratch,
        std::optional<rlim_t> address_limit = std::nullopt) {
  if (!address_limit) {
    const test::ProcessResult r = test::run_process(program, args, scratch.path().string());
    return {r.status, r.err};
  }
  const std::string err_path = scratch.file(".stderr");
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{*address_limit, *address_limit};
    const int null = open("/dev/null", O_WRONLY);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || err < 0 || dup2(null, 1) < 0 || dup2(err, 2) < 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return {};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::read_file(err_path)};
}

std::vector<std::string> entries(const test::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  return names;
}

enum class Program { refine, plot, check, suggest };

struct Case {
  std::string name;  // the row: program_input
  Program program;
  const char* input;
  // Beyond every program's refusal of the hostile sounds: the status and
  // the message of this program for this input (the program's name and
  // the sound's path are filled in), and extra arguments.
  int status = 3;
  std::string message;  // "" : the input's refusal
  std::vector<std::string> extra = {};
  std::optional<rlim_t> address_limit = std::nullopt;
  bool writes = false;  // the program writes its output: the run succeeds
};

std::string program_name(Program p) {
  switch (p) {
    case Program::refine: return "ondrel-refine";
    case Program::plot: return "ondrel-plot";
    case Program::check:
    case Program::suggest: return "ondrel-preset";
  }
  return "";
}

class HostileSound : public testing::TestWithParam<Case> {};

TEST_P(HostileSound, IsRefusedClearlyAndLeavesNoFile) {
  const Case& c = GetParam();
  test::TempDir inputs;
  test::TempDir outputs;
  test::TempDir scratch;
  const std::string sound = write_input(c.input, inputs);
  const std::string model = inputs.file("two.max");
  test::write_file(model, "0, 440.3 0.18 2.1;\n1, 1209.6 0.09 5.2;\n2, 3333.3 0.00001 1.0;\n");
  const std::string preset = std::string(ONDREL_SOURCE_DIR) + "/examples/bell.preset";

  std::vector<std::string> args;
  std::string program;
  switch (c.program) {
    case Program::refine:
      program = binary("refine", "ondrel-refine");
      args = {"-S", sound, "-M", model, "-O", "mj", "-q"};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      args.push_back(outputs.file("r"));
      break;
    case Program::plot:
      program = binary("plot", "ondrel-plot");
      args = {"-S", sound, "-P", preset, "-q", outputs.file("p.svg")};
      break;
    case Program::check:
      program = binary("presets", "ondrel-preset");
      args = {"check", preset, "-S", sound};
      break;
    case Program::suggest:
      program = binary("presets", "ondrel-preset");
      args = {"suggest", sound, "-o", outputs.file("s.preset")};
      break;
  }
  const Outcome r = run_program(program, args, scratch, c.address_limit);
  std::string expected = c.message;
  if (expected.empty() && !c.writes) {
    const std::optional<std::string> refusal = refusal_of(c.input, sound);
    ASSERT_TRUE(refusal) << "row " << c.name << " needs a message";
    expected = *refusal;
  }
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"<sound>", sound}, {"<model>", model}}) {
    for (auto at = expected.find(mark); at != std::string::npos; at = expected.find(mark)) {
      expected.replace(at, mark.size(), value);
    }
  }
  if (c.writes) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, expected.empty() ? "" : program_name(c.program) + ": " + expected + "\n");
    EXPECT_FALSE(entries(outputs).empty());
    return;
  }
  EXPECT_EQ(r.status, c.status) << r.err;
  const std::string::size_type star = expected.find('*');
  if (star != std::string::npos) {
    // But for an estimate, which its terms decide: the start and the end.
    const std::string head = program_name(c.program) + ": " + expected.substr(0, star);
    const std::string tail = expected.substr(star + 1) + "\n";
    EXPECT_EQ(r.err.substr(0, head.size()), head) << r.err;
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  } else {
    EXPECT_EQ(r.err, program_name(c.program) + ": " + expected + "\n");
  }
  EXPECT_TRUE(entries(outputs).empty()) << "a file was left";
}

std::vector<Case> cases() {
  const char* hostile[] = {"rate_2ghz", "nan_at_frame_1000", "nan_at_last_frame", "plus_inf", "minus_inf", "scaled_1e30"};
  std::vector<Case> all;
  for (const auto& [program, word, status] :
       {std::tuple{Program::refine, "refine", 3}, std::tuple{Program::plot, "plot", 3},
        std::tuple{Program::check, "check", 2}, std::tuple{Program::suggest, "suggest", 3}}) {
    for (const char* input : hostile) {
      all.push_back(Case{std::string(word) + "_" + input, program, input, status, ""});
    }
  }
  // Analyses of windows: a sound shorter than them reads as silence past
  // its end, as ondrel reads it, and the plot says so.
  for (const auto& [input, seconds] : {std::pair{"one_sample", "0.000"}, std::pair{"five_ms", "0.005"}}) {
    all.push_back(Case{std::string("plot_") + input, Program::plot, input, 0,
                       std::string("note: window 1 (0.200 s to 0.800 s) lies past the end of '<sound>' (") + seconds +
                           " s): it reads as silence\nondrel-plot: note: window 2 (1.200 s to 1.800 s) lies past the "
                           "end of '<sound>' (" + seconds + " s): it reads as silence",
                       {}, std::nullopt, true});
    all.push_back(Case{std::string("suggest_") + input, Program::suggest, input, 0, "", {}, std::nullopt, true});
  }
  // Too short to refine: below the widest band's filter and four of its
  // samples, and, longer, too short for every band the model's resonances
  // need.
  all.push_back(Case{"refine_one_sample", Program::refine, "one_sample", 3,
                     "sound '<sound>' is too short to refine: 1 frame, and a fit needs at least 184 frames (0.004 s at "
                     "44100 Hz)"});
  all.push_back(Case{"refine_five_ms", Program::refine, "five_ms", 3,
                     "sound '<sound>' (0.005 s) is too short to fit any resonance of '<model>': every band's span "
                     "after the onset holds too few samples"});
  // A seed of more resonances than --max-seeds: the strongest fitted, and
  // a note.
  all.push_back(Case{"refine_too_many_seeds", Program::refine, "ringing", 0,
                     "note: fitting the 2 strongest of the model's 3 resonances (--max-seeds 2)",
                     {"--max-seeds", "2"}, std::nullopt, true});
  // 160 MiB of address space: one job refines in it; three (one per
  // band) would map three threads' stacks and malloc arenas beside it.
  // AddressSanitizer maps terabytes of shadow memory: no address-space
  // limit can hold a program built with it, so these rows need a plain
  // build.
#if !defined(__SANITIZE_ADDRESS__)
  all.push_back(Case{"refine_over_the_address_space_limit", Program::refine, "ringing", 3,
                     "refining sound '<sound>' (1.000 s) with 3 resonances at 8 jobs would take about *"
                     " of address space at its peak, more than the 160 MiB its limit allows (ulimit -v); a shorter "
                     "excerpt of the sound, fewer jobs (-j) or fewer resonances (--max-seeds) take less",
                     {"-j", "8"}, rlim_t(160) << 20});
  all.push_back(Case{"refine_within_the_address_space_limit", Program::refine, "ringing", 0, "", {"-j", "1"},
                     rlim_t(160) << 20, true});
#endif
  return all;
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileSound, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace ondrel
