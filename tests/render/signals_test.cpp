// ondrel-render ended by a signal, as a user, a shell or a scheduler ends
// it: before its temporary file exists, while the file is being written,
// and after it was put in place (the report then waits on a full pipe).
// Whatever the moment, no hidden temporary file is left, the sound is
// either absent or whole, and the program ends with the signal's status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/status.hpp"
#include "tests/render/render_test_util.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using ondrel::test::directory_entries;
using ondrel::test::TempDir;

// How the test starts the program.
struct Launch {
  std::vector<std::string> args = {};  // after the program's name
  int out = -1;                   // standard output; -1 for /dev/null
  int err = -1;                   // standard error; -1 for /dev/null
  std::optional<rlim_t> file_size_limit = std::nullopt;  // bytes (ulimit -f in 512-byte blocks)
  bool ignore_xfsz = false;
};

// Starts ondrel-render as a shell would: every signal at its default action
// and none blocked, with no core dumps (SIGQUIT and SIGXFSZ would leave
// one), on one processor so that a long rendering stays long and leaves the
// machine's others alone.
pid_t launch(const Launch& l) {
  std::vector<std::string> args{ONDREL_BINARY_DIR "/render/ondrel-render"};
  args.insert(args.end(), l.args.begin(), l.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  cpu_set_t one;
  CPU_ZERO(&one);
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &allowed)) {
        CPU_SET(c, &one);
        break;
      }
    }
  }
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    if (l.ignore_xfsz) ::signal(SIGXFSZ, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (l.file_size_limit) {
      const rlimit size{*l.file_size_limit, *l.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &size);
    }
    if (CPU_COUNT(&one) == 1) ::sched_setaffinity(0, sizeof one, &one);
    ::dup2(null, 0);
    ::dup2(l.out >= 0 ? l.out : null, 1);
    ::dup2(l.err >= 0 ? l.err : null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(null);
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return status;
}

bool ended_by(int status, int signal_number) { return WIFSIGNALED(status) && WTERMSIG(status) == signal_number; }

// Polls every millisecond, for two minutes at most: a sanitizer build
// renders several times slower, and the sound is only written after the
// pass that measures its peak.
template <class Condition>
bool soon(Condition condition) {
  for (int tries = 0; tries < 120000; ++tries) {
    if (condition()) return true;
    ::usleep(1000);
  }
  return false;
}

// The size of the hidden temporary file of name in dir, or -1 while there
// is none.
std::intmax_t temporary_size(const TempDir& dir, const std::string& name) {
  for (const std::string& entry : directory_entries(dir.path().string())) {
    if (entry.rfind("." + name + ".", 0) == 0) {
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(dir.path() / entry, ec);
      return ec ? -1 : std::intmax_t(size);
    }
  }
  return -1;
}

// A pipe whose buffer is full, so that a write to it waits: the program's
// report after the sound is in place holds it there.
struct FullPipe {
  int read_end = -1, write_end = -1;
  FullPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    read_end = fds[0];
    write_end = fds[1];
    const int flags = ::fcntl(write_end, F_GETFL);
    ::fcntl(write_end, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(write_end, block.data(), block.size()) > 0) {
    }
    while (::write(write_end, "x", 1) > 0) {
    }
    ::fcntl(write_end, F_SETFL, flags);  // the program's writes wait
  }
  ~FullPipe() {
    if (read_end >= 0) ::close(read_end);
    if (write_end >= 0) ::close(write_end);
  }
};

const char* const tone = "0, 440.000000 0.25 0.0;\n";

struct Signal {
  int number;
  const char* name;
};
void PrintTo(const Signal& s, std::ostream* out) { *out << "SIG" << s.name; }

enum class Moment { before_temporary, while_written, after_commit };
void PrintTo(Moment m, std::ostream* out) {
  *out << (m == Moment::before_temporary ? "BeforeTheTemporaryExists"
           : m == Moment::while_written  ? "WhileTheSoundIsWritten"
                                         : "AfterTheSoundIsInPlace");
}

class RenderEndedBySignal : public ::testing::TestWithParam<std::tuple<Signal, Moment>> {};

TEST_P(RenderEndedBySignal, LeavesNoTemporaryAndTheSoundWholeOrAbsent) {
  const auto [signal, moment] = GetParam();
  TempDir dir;
  const std::string model = dir.file("m.max");
  const std::string output = dir.file("out.wav");
  std::vector<std::string> expected{"m.max"};
  int status = 0;
  switch (moment) {
    case Moment::before_temporary: {
      // The model is a FIFO nobody writes: the program waits reading it,
      // its handlers installed and its sound not begun.
      ASSERT_EQ(::mkfifo(model.c_str(), 0600), 0);
      const pid_t pid = launch({.args = {"-d", "0.5", model, output}});
      int writer = -1;
      // Opening the write end succeeds once the program has the read end.
      EXPECT_TRUE(soon([&] { return (writer = ::open(model.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }));
      ::kill(pid, signal.number);
      status = wait_for(pid);
      if (writer >= 0) ::close(writer);
      break;
    }
    case Moment::while_written: {
      // Two minutes at 768 kHz: 368 MB, of which the signal leaves time
      // for a few; past the header, the samples are being written.
      ondrel::test::write_file(model, tone);
      const pid_t pid = launch({.args = {"-d", "120", "-r", "768000", model, output}});
      EXPECT_TRUE(soon([&] { return temporary_size(dir, "out.wav") > 65536; }));
      ::kill(pid, signal.number);
      status = wait_for(pid);
      break;
    }
    case Moment::after_commit: {
      ondrel::test::write_file(model, tone);
      const FullPipe report;
      ASSERT_GE(report.write_end, 0);
      const pid_t pid = launch({.args = {"-d", "0.5", "-r", "44100", model, output}, .out = report.write_end});
      EXPECT_TRUE(soon([&] { return fs::exists(output) && temporary_size(dir, "out.wav") < 0; }));
      ::kill(pid, signal.number);
      status = wait_for(pid);
      expected.push_back("out.wav");
      break;
    }
  }
  EXPECT_TRUE(ended_by(status, signal.number)) << "wait status " << status;
  EXPECT_EQ(directory_entries(dir.path().string()), expected);
  if (fs::exists(output)) {
    EXPECT_EQ(ondrel::test::read_sound(output).samples.size(), 22050u);
  }
}

const Signal ending_signals[] = {{SIGINT, "INT"},   {SIGTERM, "TERM"}, {SIGHUP, "HUP"},
                                 {SIGQUIT, "QUIT"}, {SIGXFSZ, "XFSZ"}, {SIGUSR1, "USR1"},
                                 {SIGUSR2, "USR2"}, {SIGALRM, "ALRM"}, {SIGPIPE, "PIPE"}};

INSTANTIATE_TEST_SUITE_P(
    Signals, RenderEndedBySignal,
    ::testing::Combine(::testing::ValuesIn(ending_signals),
                       ::testing::Values(Moment::before_temporary, Moment::while_written, Moment::after_commit)),
    [](const ::testing::TestParamInfo<std::tuple<Signal, Moment>>& info) {
      std::ostringstream name;
      name << std::get<0>(info.param).name << "_";
      PrintTo(std::get<1>(info.param), &name);
      return name.str();
    });

// A report written to a pipe whose reader has gone: SIGPIPE ends the
// program, and the sound it finished before stays.
TEST(RenderReport, ToAPipeNobodyReadsKeepsTheFinishedSound) {
  TempDir dir;
  ondrel::test::write_file(dir.file("m.max"), tone);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  const pid_t pid = launch({.args = {"-d", "0.5", "-r", "44100", dir.file("m.max"), dir.file("out.wav")}, .out = fds[1]});
  ::close(fds[1]);
  const int status = wait_for(pid);
  EXPECT_TRUE(ended_by(status, SIGPIPE)) << "wait status " << status;
  EXPECT_EQ(directory_entries(dir.path().string()), (std::vector<std::string>{"m.max", "out.wav"}));
  EXPECT_EQ(ondrel::test::read_sound(dir.file("out.wav")).samples.size(), 22050u);
}

// ulimit -f 200 (204,800 bytes) under a 10 MB sound: the kernel's SIGXFSZ
// ends the program and takes the temporary file with it; where SIGXFSZ is
// ignored the write fails, and the program says so and removes the file.
class RenderPastTheFileSizeLimit : public ::testing::TestWithParam<bool> {};

TEST_P(RenderPastTheFileSizeLimit, LeavesNoTemporary) {
  const bool ignored = GetParam();
  TempDir dir;
  TempDir messages;
  ondrel::test::write_file(dir.file("m.max"), tone);
  const std::string err_path = messages.file("err");
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(err, 0);
  const pid_t pid = launch({.args = {"-d", "60", "-r", "44100", dir.file("m.max"), dir.file("x.wav")},
                            .err = err,
                            .file_size_limit = 200 * 512,
                            .ignore_xfsz = ignored});
  ::close(err);
  const int status = wait_for(pid);
  if (ignored) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == ondrel::cli::code(ondrel::cli::Status::output_not_written))
        << "wait status " << status;
    EXPECT_EQ(ondrel::test::read_file(err_path).rfind("ondrel-render: cannot write '" + dir.file("x.wav") + "'", 0), 0u)
        << ondrel::test::read_file(err_path);
  } else {
    EXPECT_TRUE(ended_by(status, SIGXFSZ)) << "wait status " << status;
  }
  EXPECT_EQ(directory_entries(dir.path().string()), std::vector<std::string>{"m.max"});
}

INSTANTIATE_TEST_SUITE_P(Xfsz, RenderPastTheFileSizeLimit, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Ignored" : "Handled");
                         });

}  // namespace
