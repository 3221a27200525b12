// The statuses ondrel-render ends with.
#pragma once

namespace ondrel::render {

enum class ExitStatus : int {
  ok = 0,
  usage = 1,           // help shown, or a command line that cannot be used
  model_unreadable = 2,  // the model file cannot be opened or read
  model_invalid = 3,   // not a model, damaged, empty, or nothing below Nyquist
  output_failed = 4,   // the sound file cannot be created, written or put in place
  internal = 5,        // any other failure (out of memory, ...)
};

inline int status_code(ExitStatus status) { return static_cast<int>(status); }

}  // namespace ondrel::render
