// The exit statuses of ondrel-preset check. check is a lint: like a
// compiler or a linter it tells a clean preset from one with problems, so
// that a script can stop on a warning, and it keeps that table of its own.
// show and suggest, like every other companion, end with the companions'
// table (cli/status.hpp).
#pragma once

namespace ondrel::presets {

enum class LintStatus : int {
  clean = 0,     // no warning and no error (notes may have been printed)
  problems = 1,  // warnings or errors found
  trouble = 2,   // the check could not be made: a usage error, the preset or the
                 // sound unreadable or unusable, or any other failure
};

inline int code(LintStatus s) { return static_cast<int>(s); }

}  // namespace ondrel::presets
