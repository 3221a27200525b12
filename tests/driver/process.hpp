// Runs the built program with an argument vector (no shell, so paths reach it
// unchanged) and collects its exit status and both output streams.
#pragma once

#include <string>
#include <vector>

namespace ondrel::test {

struct ProcessResult {
  int status = -1;  // exit status as the system reports it (0 .. 255), -1 if killed
  std::string out;
  std::string err;
  long peak_kB = 0;  // the program's peak resident memory
};

// The ondrel executable of this build tree.
std::string ondrel_binary();

// Runs program with args (argv[1] ...); argv[0] is program itself unless
// argv0 is given. The streams are captured through files in scratch_dir.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& scratch_dir, const char* argv0 = nullptr);

}  // namespace ondrel::test
