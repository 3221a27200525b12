#include "preset/preset_reader.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

#include "preset/preset_parser.hpp"

namespace ondrel {

void read_preset(const char* path, AnalysisSteps& analysis_steps, RelativeSteps& relative_steps,
                 MergeSteps& merge_steps, std::int32_t& default_iterations) {
  default_iterations = 0;
  // Bytes as they are: no newline translation, no locale in the way.
  std::filebuf file;
  if (file.open(path, std::ios::in | std::ios::binary) == nullptr) {
    throw std::runtime_error("Error opening '" + std::string(path) + "' for reading");
  }
  detail::read_preset_stream(file, analysis_steps, relative_steps, merge_steps, default_iterations);
}

}  // namespace ondrel
