// Shape of the banner's version line:
// "version: 2.0.4 (compiled by <account> on Mmm dd yyyy hh:mm:ss)", the day
// of the month padded with a blank.
#pragma once

#include <cctype>
#include <string>

namespace ondrel::test {

inline bool is_version_line(const std::string& line) {
  const std::string head = "version: 2.0.4 (compiled by ";
  if (line.rfind(head, 0) != 0 || line.size() < head.size() + 1 + 25) return false;
  // The tail " on Mmm dd yyyy hh:mm:ss)" has a fixed width of 25 characters.
  const std::string tail = line.substr(line.size() - 25);
  const std::string pattern = " on Aaa Dd dddd dd:dd:dd)";
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(tail[k]);
    switch (pattern[k]) {
      case 'A': if (!std::isupper(c)) return false; break;
      case 'a': if (!std::islower(c)) return false; break;
      case 'D': if (c != ' ' && (c < '1' || c > '3')) return false; break;
      case 'd': if (!std::isdigit(c)) return false; break;
      default: if (tail[k] != pattern[k]) return false;
    }
  }
  return line.size() > head.size() + 25;  // a non-empty account name
}

}  // namespace ondrel::test
