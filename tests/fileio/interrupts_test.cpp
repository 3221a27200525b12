// A signal that ends a program removes its temporary files and nothing
// else, and ends it with the signal's own status. Each case runs in a child
// process, which the signal then ends; the parent never installs the
// handlers, so every child starts from the default dispositions.
#include "fileio/interrupts.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fileio/pending_file.hpp"
#include "fileio/pending_group.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::fileio {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A check inside the child: its failure ends the child with this status,
// which no signal gives.
void require(bool condition) {
  if (!condition) ::_exit(99);
}

// Runs body in a child process without core dumps (SIGQUIT and SIGXFSZ
// would leave one) and returns its wait status. A body that returns ends
// the child with status 0.
int in_child(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    body();
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return status;
}

bool ended_by(int status, int signal_number) { return WIFSIGNALED(status) && WTERMSIG(status) == signal_number; }

// Half a megabyte, past any stream buffer, so that part of it is on disk.
void put_much(std::FILE* stream) {
  const std::string block(4096, 'x');
  for (int i = 0; i < 128; ++i) require(std::fwrite(block.data(), 1, block.size(), stream) == block.size());
  require(std::fflush(stream) == 0);
}

struct Signal {
  int number;
  const char* name;
};
void PrintTo(const Signal& s, std::ostream* out) { *out << "SIG" << s.name; }

class SignalEndingAProgram : public ::testing::TestWithParam<Signal> {};

TEST_P(SignalEndingAProgram, EndsItWithTheSignalsStatusWhenNothingIsPending) {
  const int s = GetParam().number;
  const int status = in_child([s] {
    remove_pending_files_on_signals();
    ::raise(s);
  });
  EXPECT_TRUE(ended_by(status, s)) << status;
}

TEST_P(SignalEndingAProgram, RemovesTheTemporaryFileBeingWritten) {
  TempDir dir;
  const int s = GetParam().number;
  const std::string path = dir.file("sound.wav");
  const int status = in_child([&] {
    remove_pending_files_on_signals();
    PendingFile file(path);
    put_much(file.stream());
    require(names_in(dir.path()).size() == 1);
    ::raise(s);
  });
  EXPECT_TRUE(ended_by(status, s)) << status;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

// Committed files are the program's results: they stay, whole, and only
// the file still pending goes; an earlier file under the pending one's name
// stays as it was.
TEST_P(SignalEndingAProgram, KeepsTheFilesAlreadyCommitted) {
  TempDir dir;
  const int s = GetParam().number;
  test::write_file(dir.file("b.max"), "earlier\n");
  const int status = in_child([&] {
    remove_pending_files_on_signals();
    PendingFile a(dir.file("a.max"));
    put_much(a.stream());
    a.commit();
    PendingFile b(dir.file("b.max"));
    put_much(b.stream());
    ::raise(s);
  });
  EXPECT_TRUE(ended_by(status, s)) << status;
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.max", "b.max"}));
  EXPECT_EQ(read_file(dir.file("a.max")).size(), 128u * 4096u);
  EXPECT_EQ(read_file(dir.file("b.max")), "earlier\n");
}

// Every file of a group, those written through its streams and those a
// writer put whole under the hidden names it was given, and the writer's
// own temporary file.
TEST_P(SignalEndingAProgram, RemovesEveryFileOfAGroupNotCommitted) {
  TempDir dir;
  const int s = GetParam().number;
  const int status = in_child([&] {
    remove_pending_files_on_signals();
    PendingGroup group;
    put_much(group.add(dir.file("out.json")).stream());
    PendingFile written(group.add_for_writer(dir.file("out.max")));
    put_much(written.stream());
    written.commit();
    PendingFile writing(group.add_for_writer(dir.file("out.FIL.sdif")));
    put_much(writing.stream());
    require(names_in(dir.path()).size() == 4);
    ::raise(s);
  });
  EXPECT_TRUE(ended_by(status, s)) << status;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

std::string signal_name(const ::testing::TestParamInfo<Signal>& info) { return info.param.name; }

const Signal handled[] = {{SIGINT, "INT"},   {SIGTERM, "TERM"}, {SIGHUP, "HUP"},   {SIGQUIT, "QUIT"}, {SIGXFSZ, "XFSZ"},
                          {SIGUSR1, "USR1"}, {SIGUSR2, "USR2"}, {SIGALRM, "ALRM"}, {SIGPIPE, "PIPE"}};

INSTANTIATE_TEST_SUITE_P(Handled, SignalEndingAProgram, ::testing::ValuesIn(handled), signal_name);

// The table above is the handler's whole list.
TEST(SignalsThatRemovePendingFiles, AreTheOnesTested) {
  std::set<int> tested;
  for (const Signal& s : handled) tested.insert(s.number);
  const std::span<const int> list = signals_that_remove_pending_files();
  EXPECT_EQ(std::set<int>(list.begin(), list.end()), tested);
}

// A profiler's timer and the faults keep their dispositions, and a signal
// the program was started with ignored stays ignored: the file then stays
// until its owner commits it.
TEST(SignalsThatRemovePendingFiles, LeaveTheOthersAndIgnoredOnesAlone) {
  TempDir dir;
  const std::string path = dir.file("kept.max");
  const int status = in_child([&] {
    ::signal(SIGUSR1, SIG_IGN);
    // As they were before: the default, or a sanitizer's own handler for
    // the faults.
    const int left_alone[] = {SIGPROF, SIGVTALRM, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGCHLD, SIGWINCH};
    std::vector<void (*)(int)> before;
    for (const int s : left_alone) {
      struct sigaction was {};
      require(::sigaction(s, nullptr, &was) == 0);
      before.push_back(was.sa_handler);
    }
    remove_pending_files_on_signals();
    for (std::size_t i = 0; i < std::size(left_alone); ++i) {
      struct sigaction now {};
      require(::sigaction(left_alone[i], nullptr, &now) == 0 && now.sa_handler == before[i]);
    }
    struct sigaction term {};
    require(::sigaction(SIGTERM, nullptr, &term) == 0 && term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN);
    PendingFile file(path);
    put_much(file.stream());
    ::raise(SIGUSR1);
    file.commit();
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept.max"});
}

// A write past the file size limit: the kernel's SIGXFSZ removes the file,
// and where it is ignored the write fails with EFBIG and the failure
// removes it.
TEST(SignalsThatRemovePendingFiles, AFileSizeLimitLeavesNoTemporary) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ handled");
    TempDir dir;
    const int status = in_child([&] {
      if (ignored) ::signal(SIGXFSZ, SIG_IGN);
      remove_pending_files_on_signals();
      const rlimit small{65536, 65536};
      require(::setrlimit(RLIMIT_FSIZE, &small) == 0);
      PendingFile file(dir.file("big.wav"));
      const std::string block(4096, 'x');
      for (int i = 0; i < 128; ++i) std::fwrite(block.data(), 1, block.size(), file.stream());
      try {
        file.commit();
      } catch (const std::system_error& e) {
        ::_exit(e.code().value() == EFBIG ? 3 : 98);
      }
    });
    if (ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    } else {
      EXPECT_TRUE(ended_by(status, SIGXFSZ)) << status;
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace ondrel::fileio
