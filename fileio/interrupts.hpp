// Interrupted programs leave no temporary files: a program that writes
// through PendingFile calls remove_pending_files_on_signals() once, and a
// SIGINT, SIGTERM or SIGHUP then removes every temporary file still pending
// before the signal ends the program as it would have anyway.
#pragma once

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

}  // namespace detail

}  // namespace ondrel::fileio
