// ondrel's outputs for every corpus run, byte for byte, against those the
// program wrote before its preset reader could tell a sink anything: the
// golden file holds a hash of every file and stream of every run.
//
// The golden file is written, never compared, when ONDREL_WRITE_RUNS_GOLDEN
// names a path; ONDREL_RUNS_BINARY runs another ondrel (the one built from
// the commit before the sink) to make it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/presets/preset_test_util.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::test {
namespace {

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

void replace_all(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// What may differ between two builds and two places: the build stamp of
// the banner, the date of the lisp header, the folders.
std::string normalised(std::string text, const std::string& scratch, const std::string& corpus) {
  replace_all(text, scratch, "<out>");
  replace_all(text, corpus, "<corpus>");
  replace_all(text, ONDREL_SOURCE_DIR, "<src>");
  std::string kept;
  for (const std::string& line : lines_of(text)) {
    if (line.rfind("version: ", 0) == 0 || line.rfind("date ", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

std::string hex(std::uint64_t h) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

TEST(CorpusRuns, OndrelOutputsAreByteIdentical) {
#ifdef ONDREL_FFT_IS_FFTW
  GTEST_SKIP() << "the runs were recorded with the internal FFT; FFTW's rounding gives other last bits";
#endif
  const std::string corpus = corpus_dir();
  ASSERT_FALSE(corpus.empty());
  const char* other = std::getenv("ONDREL_RUNS_BINARY");
  const std::string binary = other != nullptr ? other : ondrel_binary();
  std::string record;
  for (const std::string& sound : corpus_sounds()) {
    for (const std::string& preset : run_presets()) {
      TempDir dir;
      const std::string scratch = dir.path().string();
      const ProcessResult r = run_process(binary, {"-S", sound, "-P", preset, "-O", "ILMO", "-v", scratch + "/m"}, scratch);
      const std::string run = std::filesystem::path(sound).filename().string() + " " +
                              std::filesystem::path(preset).filename().string();
      record += run + " status " + std::to_string(r.status) + "\n";
      record += run + " stdout " + hex(fnv1a(normalised(r.out, scratch, corpus))) + "\n";
      record += run + " stderr " + hex(fnv1a(normalised(r.err, scratch, corpus))) + "\n";
      std::vector<std::string> files;
      for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        if (e.path().filename().string().front() != '.') files.push_back(e.path().filename().string());
      }
      std::sort(files.begin(), files.end());
      for (const std::string& f : files) {
        std::string bytes = read_file(scratch + "/" + f);
        if (f.ends_with(".ll")) bytes = normalised(bytes, scratch, corpus);
        record += run + " " + f + " " + hex(fnv1a(bytes)) + "\n";
      }
    }
  }
  const std::string golden = std::string(ONDREL_SOURCE_DIR) + "/tests/presets/golden/corpus_runs.txt";
  if (const char* write_to = std::getenv("ONDREL_WRITE_RUNS_GOLDEN")) {
    write_file(write_to, record);
    GTEST_SKIP() << "golden written to " << write_to;
  }
  const std::vector<std::string> want = lines_of(read_file(golden));
  const std::vector<std::string> got = lines_of(record);
  ASSERT_EQ(want.size(), got.size()) << "the runs or their files changed";
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], got[i]);
}

}  // namespace
}  // namespace ondrel::test
