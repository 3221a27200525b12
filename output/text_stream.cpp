#include "output/text_stream.hpp"

#include <locale>
#include <stdexcept>

namespace ondrel::detail {

void open_text_output(std::ofstream& file, const std::string& path) {
  file.open(path, std::ios::out | std::ios::trunc);
  if (!file.good()) throw std::runtime_error("Error opening '" + path + "' for writing");
  // Before the first character goes out: the file buffer takes the locale
  // too, and a buffer must not change its locale once it has written.
  file.imbue(std::locale::classic());
  file.exceptions(std::ios::badbit | std::ios::failbit);
}

}  // namespace ondrel::detail
