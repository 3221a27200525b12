#include "preset/preset_reader.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "preset/preset_parser.hpp"

namespace ondrel {

namespace {

// Up to count bytes from in, through a 64 KiB buffer. A failing read (a
// folder opens, then cannot be read) ends the bytes like the end of the file.
std::streamsize read_some(std::streambuf& in, char* to, std::streamsize count) {
  try {
    return std::max<std::streamsize>(in.sgetn(to, count), 0);
  } catch (const std::ios_base::failure&) {
    return 0;
  }
}

// The first limit bytes of another buffer, then the end.
class BoundedBuffer final : public std::streambuf {
 public:
  BoundedBuffer(std::streambuf& in, std::size_t limit) : in_(in), left_(limit) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::streamsize n =
        read_some(in_, chunk_, static_cast<std::streamsize>(std::min(left_, sizeof chunk_)));
    if (n == 0) return traits_type::eof();
    left_ -= static_cast<std::size_t>(n);
    setg(chunk_, chunk_, chunk_ + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::streambuf& in_;
  std::size_t left_;
  char chunk_[1 << 16];
};

// Whether in holds more than limit bytes from where it stands, read and
// thrown away 64 KiB at a time.
bool longer_than(std::streambuf& in, std::size_t limit) {
  char chunk[1 << 16];
  std::size_t total = 0;
  for (std::streamsize n; (n = read_some(in, chunk, sizeof chunk)) > 0;) {
    total += static_cast<std::size_t>(n);
    if (total > limit) return true;
  }
  return false;
}

// Both forms of read_preset; sink may be null.
void read_preset_file(const char* path, AnalysisSteps& analysis_steps, RelativeSteps& relative_steps,
                      MergeSteps& merge_steps, std::int32_t& default_iterations, PresetSink* sink) {
  default_iterations = 0;
  // Bytes as they are: no newline translation, no locale in the way.
  std::filebuf file;
  if (file.open(path, std::ios::in | std::ios::binary) == nullptr) {
    throw std::runtime_error("Error opening '" + std::string(path) + "' for reading");
  }
  const auto too_long = [&] { return std::runtime_error("'" + std::string(path) + "' is longer than 16 MiB"); };
  // What can be read again is measured first, so that an endless device
  // (/dev/zero) is refused without holding any of it; a pipe is measured by
  // what the parse leaves unread. Either way the parse reads at most the
  // bound, even from a file that grows meanwhile.
  const bool rewinds = file.pubseekoff(0, std::ios::cur, std::ios::in) != std::streampos(-1);
  if (rewinds) {
    if (longer_than(file, max_preset_bytes)) throw too_long();
    file.pubseekpos(0, std::ios::in);
  }
  BoundedBuffer bounded(file, max_preset_bytes);
  detail::read_preset_stream(bounded, analysis_steps, relative_steps, merge_steps, default_iterations,
                             sink);
  if (!rewinds && longer_than(file, 0)) {
    analysis_steps.clear();
    relative_steps.clear();
    merge_steps.clear();
    default_iterations = 0;
    throw too_long();
  }
}

}  // namespace

void read_preset(const char* path, AnalysisSteps& analysis_steps, RelativeSteps& relative_steps,
                 MergeSteps& merge_steps, std::int32_t& default_iterations) {
  read_preset_file(path, analysis_steps, relative_steps, merge_steps, default_iterations, nullptr);
}

void read_preset(const char* path, AnalysisSteps& analysis_steps, RelativeSteps& relative_steps,
                 MergeSteps& merge_steps, std::int32_t& default_iterations, PresetSink& sink) {
  read_preset_file(path, analysis_steps, relative_steps, merge_steps, default_iterations, &sink);
}

}  // namespace ondrel
