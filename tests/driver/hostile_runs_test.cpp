// Runs that once corrupted files or claimed the machine, through the built
// program: two runs writing the same output base at once, a tiny sound whose
// header claims an absurd sample rate, and a preset that never ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/driver/process.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;

// More than any of these runs needs, far less than what the faults took
// (gigabytes); sanitizer builds carry their own shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long memory_ceiling_kB = 512 * 1024;
#else
constexpr long memory_ceiling_kB = 16 * 1024;
#endif

class HostileRuns : public testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.file(name); }

  std::string preset(const std::string& name, int steps) const {
    std::string text = "Analysis_Settings\nOut_Typing\nFormat_Sdif No";
    for (int k = 0; k < steps; ++k) text += " Yes";
    text += "\nAnalysis\n";
    test::write_file(file(name), text);
    return file(name);
  }

  // A scratch folder of its own for each concurrent run's captured streams.
  ProcessResult run(const std::vector<std::string>& args, const std::string& scratch = "") const {
    return test::run_process(test::ondrel_binary(), args, scratch.empty() ? dir_.path().string() : scratch);
  }

  test::TempDir dir_;
};

// The lisp files carry the time they were written; everything else must be
// byte for byte the output of one run alone.
std::string without_time(const std::string& text) {
  std::string out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(from, end - from);
    const std::size_t date = line.find("date ");
    out += date == std::string::npos ? line : line.substr(0, date) + "date\n";
    from = end;
  }
  return out;
}

// Two sounds of different resonances analysed at the same moment into the
// same base, again and again: every file holds, whole, the model of one of
// them, and both runs succeed.
TEST_F(HostileRuns, ConcurrentWritersLeaveOneCompleteModelPerFile) {
  const std::string p = preset("p.preset", 3);
  const std::vector<std::string> sounds{file("a.wav"), file("b.wav")};
  test::write_sound(sounds[0],
                    test::decaying_modes({{440.0, 0.5, 3.0}, {1320.0, 0.2, 6.0}, {2750.0, 0.1, 9.0}},
                                         44100.0, 88200, 1e-4, 1),
                    44100);
  test::write_sound(sounds[1],
                    test::decaying_modes({{310.0, 0.4, 2.0}, {987.0, 0.3, 4.0}, {3999.0, 0.05, 12.0}},
                                         44100.0, 88200, 1e-4, 2),
                    44100);
  const std::vector<std::string> names{"out.2.FIL.sdif", "out.2.FOF.sdif", "out.2.ll", "out.2.max"};

  // Each sound's files from a run of its own.
  std::vector<std::vector<std::string>> expected(2);
  for (std::size_t s = 0; s < 2; ++s) {
    const std::string solo = file("solo" + std::to_string(s));
    fs::create_directory(solo);
    ASSERT_EQ(run({"-q", "-S", sounds[s], "-P", p, "-O", "IOLM", solo + "/out"}).status, 0);
    for (const std::string& name : names) expected[s].push_back(without_time(test::read_file(solo + "/" + name)));
  }

  fs::create_directory(file("shared"));
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(trial);
    ProcessResult results[2];
    std::vector<std::thread> runs;
    for (std::size_t s = 0; s < 2; ++s) {
      const std::string scratch = file("scratch" + std::to_string(s));
      fs::create_directories(scratch);
      runs.emplace_back([&, s, scratch] {
        results[s] = run({"-q", "-S", sounds[s], "-P", p, "-O", "IOLM", file("shared/out")}, scratch);
      });
    }
    for (std::thread& t : runs) t.join();
    for (const ProcessResult& r : results) EXPECT_EQ(r.status, 0) << r.err;
    for (std::size_t k = 0; k < names.size(); ++k) {
      const std::string got = without_time(test::read_file(file("shared/" + names[k])));
      EXPECT_TRUE(got == expected[0][k] || got == expected[1][k]) << names[k] << " is a blend";
    }
  }
  // Nothing but the outputs of the three iterations is left in the folder.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(file("shared"))) {
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
    ++entries;
  }
  EXPECT_EQ(entries, 12u);
}

// A mono 8-bit WAV of one frame, 45 bytes, whose header claims sample_rate.
std::string tiny_wav(std::uint32_t sample_rate) {
  auto u32 = [](std::uint32_t v) {
    return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
  };
  auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; };
  return "RIFF" + u32(37) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(sample_rate) +
         u32(sample_rate) + u16(1) + u16(8) + "data" + u32(1) + std::string(1, char(0x90));
}

// Both refused at once, before the ring, the FFT or the preset's bytes fill
// the memory, each with what was asked.
TEST_F(HostileRuns, AbsurdSampleRateAndEndlessPresetAreRefusedCheaply) {
  const std::string sound = file("tiny.wav");
  test::write_file(sound, tiny_wav(2147483647u));
  ASSERT_EQ(fs::file_size(sound), 45u);
  const ProcessResult absurd = run({"-q", "-S", sound, "-P", preset("p.preset", 1), "-O", "m", file("out")});
  EXPECT_EQ(absurd.status, 250);
  EXPECT_EQ(absurd.err,
            "Error: iteration 0 would hold 1825361104 samples at once, more than the 1073741824 "
            "allowed (sample rate 2147483647 Hz, window 214748368 samples, FFT 268435456 samples)\n");
  EXPECT_LT(absurd.peak_kB, memory_ceiling_kB);
  EXPECT_FALSE(fs::exists(file("out.0.max")));

  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
  const ProcessResult endless = run({"-q", "-S", sound, "-P", "/dev/zero", "-O", "m", file("out")});
  EXPECT_EQ(endless.status, 251);
  EXPECT_EQ(endless.err, "Error reading preset '/dev/zero': '/dev/zero' is longer than 16 MiB\n");
  EXPECT_LT(endless.peak_kB, memory_ceiling_kB);
}

}  // namespace
}  // namespace ondrel
