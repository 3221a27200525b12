// Line output shared by every program's banner, help, reports and messages:
// every line ends with "\n" and is flushed at once, so that progress shows
// while a long run goes on and interleaves correctly with standard error.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace ondrel::cli {

// The line goes out in one write: standard error is unbuffered, and runs side
// by side (xargs -P) must not split each other's messages.
inline void put_line(std::ostream& os, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text).push_back('\n');
  os.write(line.data(), static_cast<std::streamsize>(line.size()));
  os.flush();
}

}  // namespace ondrel::cli
