// Feeds arbitrary bytes to the model file reader as a max text file and
// checks what it promises: it returns or throws model_invalid, nothing else;
// what it returns holds at least one resonance, each finite with a
// frequency and a bandwidth not negative, and nothing of a recording.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "models/model_file.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

#define check(ok) ((ok) ? void(0) : fail(#ok))

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ondrel::models::ModelFile model;
  try {
    model = ondrel::models::parse_model_file(bytes, "fuzz.txt");
  } catch (const ondrel::models::model_invalid&) {
    return 0;
  }
  // SDIF and JSON files have targets of their own (fuzz/sdif, fuzz/json).
  if (model.kind != ondrel::models::ModelKind::max_text) return 0;
  check(!model.resonances.empty());
  check(!model.sample_rate && !model.duration && !model.json);
  for (const ondrel::models::ModelResonance& r : model.resonances) {
    check(std::isfinite(r.frequency) && r.frequency >= 0.0);
    check(std::isfinite(r.bandwidth) && r.bandwidth >= 0.0);
    check(std::isfinite(r.amplitude));
  }
  return 0;
}
