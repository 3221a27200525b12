// Line output shared by the banner, the help, the reports and the messages:
// every line ends with "\n" and is flushed at once, so that progress shows
// while a long analysis runs and interleaves correctly with standard error.
#pragma once

#include <ostream>
#include <string_view>

namespace ondrel::detail {

inline void put_line(std::ostream& os, std::string_view text) {
  os << text << '\n';
  os.flush();
}

}  // namespace ondrel::detail
