// A run that a signal ends in the middle of writing a file leaves no hidden
// temporary beside it: the file-size limit (RLIMIT_FSIZE) raises SIGXFSZ
// while the lisp file is being written, at the same byte on every run, and
// the program must end by that signal with nothing but the files it had
// finished in its folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/driver/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

TEST(InterruptedRun, LeavesNoTemporaryFile) {
  ondrel::test::TempDir dir;
  const std::string program = ondrel::test::ondrel_binary();
  const std::string sound = ONDREL_SOURCE_DIR "/examples/tubular_bells_c4.wav";
  const std::string preset = ONDREL_SOURCE_DIR "/examples/bell.preset";
  const std::string base = dir.file("out");
  std::vector<const char*> argv{program.c_str(), "-q", "-S", sound.c_str(), "-P", preset.c_str(), "-O", "l",
                                base.c_str(), nullptr};
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // 2 KiB: less than the first lisp file, which holds every resonance.
    const rlimit size{2048, 2048};
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(SIGXFSZ, SIG_DFL);
    ::execv(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty()) << "left behind: " << left.front();
}

}  // namespace
