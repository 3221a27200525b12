// How far a long rendering has got, on a terminal: the family's progress
// line (cli/progress.hpp), its lines starting "ondrel-render: ".
#pragma once

#include <ostream>
#include <string>
#include <utility>

#include "cli/progress.hpp"

namespace ondrel::render {

class Progress final : public cli::Progress {
 public:
  // out nullptr: silent. what names the work ("rendering 'x.wav'").
  Progress(std::ostream* out, const std::string& what, Clock clock = steady_seconds)
      : cli::Progress(out, "ondrel-render: " + what, std::move(clock)) {}
};

}  // namespace ondrel::render
