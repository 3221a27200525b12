// Feeds arbitrary bytes to the strict SDIF reader and checks what it
// promises: it returns or throws sdif::read_error at an offset inside the
// input, nothing else (no bad_alloc or length_error from a size it was told),
// and what it returns is consistent: every numeric matrix holds rows x
// columns values, every matrix lies inside its frame and every frame inside
// the input, data frames in time order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <string_view>

#include "sdif/reader.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

#define check(ok) ((ok) ? void(0) : fail(#ok))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  sdif::SdifFileData file;
  try {
    file = sdif::parse_sdif(bytes);
  } catch (const sdif::read_error& e) {
    check(e.offset() <= size);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "not a read_error: %s\n", e.what());
    std::abort();
  }

  check(size >= 16);
  double last_time = -INFINITY;
  for (const sdif::FrameData& frame : file.frames) {
    check(frame.offset >= 16 && frame.offset + 8 + frame.size <= size);
    check(std::isfinite(frame.time) && frame.time >= last_time);
    last_time = frame.time;
    std::set<sdif::SdifSignature> signatures;
    for (const sdif::MatrixData& m : frame.matrices) {
      check(signatures.insert(m.signature).second);
      const std::uint64_t count = std::uint64_t{m.rows} * m.columns;
      const std::uint64_t bytes_used = count * sdif::data_type_size(m.data_type);
      check(m.offset >= frame.offset + 24 && m.offset + 16 + bytes_used <= frame.offset + 8 + frame.size);
      if (m.data_type == sdif::eText) {
        check(m.values.empty() && m.columns == 1 && m.text.size() <= m.rows);
      } else {
        check(m.values.size() == count && m.text.empty());
      }
    }
  }
  return 0;
}
