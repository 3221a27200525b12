#include "fileio/interrupts.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace ondrel::fileio {

namespace {

// A program writes a few files at a time; more than this many at once are
// only removed by their owners.
constexpr int slot_count = 64;

// Read by the handler, so lock-free: a path is published here while its
// file exists and withdrawn before the string that holds it changes.
static_assert(std::atomic<const char*>::is_always_lock_free);
std::atomic<const char*> pending[slot_count];

// Every signal whose default action ends the program, except the
// profilers' and the faults' (see the header).
constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

sigset_t handled_set() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : handled_signals) sigaddset(&set, s);
  return set;
}

// Only async-signal-safe calls: unlink, signal, raise; the list is read
// through lock-free atomics, so no lock a thread may hold is waited for.
extern "C" void remove_and_reraise(int signal_number) {
  for (std::atomic<const char*>& slot : pending) {
    if (const char* path = slot.load()) ::unlink(path);
  }
  // The signal's own end: default action, raised again. The signal stays
  // blocked until the handler returns, and is then delivered at once.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

std::span<const int> signals_that_remove_pending_files() { return handled_signals; }

void remove_pending_files_on_signals() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (const int s : handled_signals) {
      struct sigaction old {};
      if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = remove_and_reraise;
      // The other handled signals wait while one handler removes the files.
      action.sa_mask = handled_set();
      ::sigaction(s, &action, nullptr);
    }
  });
}

namespace detail {

int register_pending(const char* path) noexcept {
  for (int i = 0; i < slot_count; ++i) {
    const char* empty = nullptr;
    if (pending[i].compare_exchange_strong(empty, path)) return i;
  }
  return -1;
}

void unregister_pending(int slot) noexcept {
  if (slot >= 0) pending[slot].store(nullptr);
}

SignalsHeld::SignalsHeld() noexcept {
  const sigset_t held = handled_set();
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace detail

}  // namespace ondrel::fileio
