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
  // Read whole first, up to one byte past the bound, so that an endless
  // stream is refused before anything is parsed.
  std::string bytes;
  char chunk[1 << 16];
  for (;;) {
    std::streamsize n = 0;
    try {
      n = file.sgetn(chunk, sizeof chunk);
    } catch (const std::ios_base::failure&) {
      // A failing read (a folder opens, then cannot be read) ends the preset
      // like the end of the file.
    }
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
    if (bytes.size() > max_preset_bytes) {
      throw std::runtime_error("'" + std::string(path) + "' is longer than 16 MiB");
    }
  }
  detail::read_preset_bytes(bytes, analysis_steps, relative_steps, merge_steps, default_iterations);
}

}  // namespace ondrel
