// Programs ended by a signal leave no temporary files: a program that
// writes through PendingFile calls remove_pending_files_on_signals() once,
// and each signal below whose default action ends the program then removes
// every temporary file still pending before it ends the program as it would
// have anyway (same status; SIGQUIT and SIGXFSZ dump core where the limits
// allow, as they always did):
//   SIGINT, SIGTERM, SIGHUP   interrupt, termination, hang-up
//   SIGQUIT                   quit from the terminal
//   SIGXFSZ                   a write past the file size limit (ulimit -f)
//   SIGPIPE                   a write to a pipe nobody reads
//   SIGALRM, SIGUSR1, SIGUSR2 a timer or another program's signal
// Files already committed are the program's results, not temporaries: a
// signal never removes them (a program whose report meets a closed pipe
// keeps the files it wrote before). The profilers' signals (SIGPROF,
// SIGVTALRM) and those of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP) keep their disposition: a fault is not a moment to trust the
// program's own memory.
#pragma once

#include <signal.h>

#include <span>

namespace ondrel::fileio {

// Installs the handlers (once; later calls do nothing). A signal already
// set to be ignored stays ignored (a write then fails instead, and the
// failure removes the file as any failure does).
void remove_pending_files_on_signals();

// The signals that handler takes, in the order listed above.
std::span<const int> signals_that_remove_pending_files();

namespace detail {

// The temporary files the handler removes; PendingFile registers each one
// while it exists. Returns the slot, or -1 when all are taken (the file is
// then only removed by its owner).
int register_pending(const char* path) noexcept;
void unregister_pending(int slot) noexcept;

// Holds the handled signals back from the calling thread while it lives,
// so that one arriving between a temporary file's creation and its
// registration is delivered after the registration, and removes the file.
// (A signal sent to the process goes to another thread only where that
// thread does not hold it back; the files are opened before any other
// thread runs.)
class SignalsHeld {
 public:
  SignalsHeld() noexcept;
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;  // the thread's mask before
};

}  // namespace detail

}  // namespace ondrel::fileio
