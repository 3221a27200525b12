#include "output/max_writer.hpp"

#include <cmath>
#include <cstddef>
#include <iomanip>
#include <ios>

#include "output/text_stream.hpp"

namespace ondrel {

void write_max_model(const std::string& path, const ResonanceModel& model) {
  detail::TextFile text(path);
  std::ostream& file = text.stream();
  file << std::fixed << std::setprecision(6);

  // "index, frequency amplitude bandwidth;" with the index from 0, the
  // amplitude linear and no field widths.
  std::size_t index = 0;
  for (const Resonance& r : model) {
    const double linear = std::exp(static_cast<double>(r.amplitude) * db_to_linear_factor);
    file << index << ", " << r.frequency << ' ' << linear << ' ' << r.bandwidth << ';';
    detail::end_line(file);
    ++index;
  }
  text.close();
}

}  // namespace ondrel
