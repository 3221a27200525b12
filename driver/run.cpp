#include "driver/run.hpp"

namespace ondrel {

int run(int, const char* const*, std::ostream& out, std::ostream&) {
  out << "ondrel\n";
  return 1;
}

}  // namespace ondrel
