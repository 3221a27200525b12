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
std::atomic<const char*> pending[slot_count];

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_and_reraise(int signal_number) {
  for (std::atomic<const char*>& slot : pending) {
    if (const char* path = slot.load()) ::unlink(path);  // async-signal-safe
  }
  // The signal's own end: default action, raised again.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void remove_pending_files_on_signals() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (const int s : handled_signals) {
      struct sigaction old {};
      if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = remove_and_reraise;
      sigemptyset(&action.sa_mask);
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
  sigset_t held;
  sigemptyset(&held);
  for (const int s : handled_signals) sigaddset(&held, s);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace detail

}  // namespace ondrel::fileio
