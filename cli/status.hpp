// The exit statuses of every companion program, one table for all of them.
#pragma once

#include <stdexcept>
#include <string>

namespace ondrel::cli {

enum class Status : int {
  done = 0,                // also after --help and --version
  usage = 1,               // a command line that cannot be used; the message says why
  input_unreadable = 2,    // an input file cannot be opened or read
  input_unusable = 3,      // an input was read but cannot serve: not a model, damaged,
                           // empty, not mono, no such iteration, an analysis that fails
  output_not_written = 4,  // an output file cannot be created, written or put in place
  other = 5,               // any other failure (memory exhaustion, ...)
};

inline int code(Status s) { return static_cast<int>(s); }

// A failure a program ends with: its message (which names the file
// concerned) and its status. The program prints it after its own name.
class Failure : public std::runtime_error {
 public:
  Failure(Status status, const std::string& message) : std::runtime_error(message), status_(status) {}
  Status status() const { return status_; }

 private:
  Status status_;
};

}  // namespace ondrel::cli
