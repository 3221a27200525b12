// Interrupted programs leave no temporary files: a program that writes
// through PendingFile calls remove_pending_files_on_signals() once, and a
// SIGINT, SIGTERM or SIGHUP then removes every temporary file still pending
// before the signal ends the program as it would have anyway.
#pragma once

#include <signal.h>

namespace ondrel::fileio {

// Installs the handlers (once; later calls do nothing). A signal already
// set to be ignored stays ignored.
void remove_pending_files_on_signals();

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
