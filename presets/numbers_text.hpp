// Numbers as the companions print them: general notation, six significant
// digits, classic conventions whatever the locale (as ondrel -v prints them).
#pragma once

#include <locale>
#include <sstream>
#include <string>

namespace ondrel::presets {

template <typename T>
std::string number(T value) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << value;
  return s.str();
}

// With a fixed count of decimals.
inline std::string fixed(double value, int decimals) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s.setf(std::ios::fixed);
  s.precision(decimals);
  s << value;
  return s.str();
}

}  // namespace ondrel::presets
