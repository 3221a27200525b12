/*
 * Starts a child program directly through posix_spawn, waits for it and returns its exit status,
 * peak memory and both output streams. The streams go through two fixed file names in the scratch
 * directory and are read back only after the child has ended, so runs that overlap need separate
 * directories.
 */
#include "tests/driver/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace ondrel::test {

std::string ondrel_binary() { return std::string(ONDREL_BINARY_DIR) + "/driver/ondrel"; }

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::string& scratch_dir, const char* argv0) {
  const std::string out_path = scratch_dir + "/.stdout";
  const std::string err_path = scratch_dir + "/.stderr";

  std::vector<char*> argv;
  std::string name = argv0 != nullptr ? argv0 : program;
  argv.push_back(name.data());
  // posix_spawn takes pointers to mutable characters, hence the copies; the vector must not grow
  // once its pointers are in argv.
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);

  int wstatus = 0;
  struct rusage usage {};
  // A signal can interrupt the wait with EINTR while the child is still running, so the wait is
  // repeated.
  while (wait4(pid, &wstatus, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4 failed");
  }
  ProcessResult r;
  r.peak_kB = usage.ru_maxrss;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

}  // namespace ondrel::test
