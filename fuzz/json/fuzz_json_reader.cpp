// Feeds arbitrary bytes to the ondrel-model JSON reader and checks what it
// promises: it returns or throws model_invalid, nothing else; what it
// returns holds only finite values in range (frequencies, bandwidths,
// deviations, the onset and the fit not negative, a band's edges in order); and what it returns, written again, reads back
// to the same document.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "models/model_file.hpp"
#include "models/model_json.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

#define check(ok) ((ok) ? void(0) : fail(#ok))

bool fine(const std::optional<double>& v) { return !v || (std::isfinite(*v) && *v >= 0.0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ondrel::models::JsonModel model;
  try {
    model = ondrel::models::parse_json_model(text, "fuzz.json");
  } catch (const ondrel::models::model_invalid&) {
    return 0;
  }
  for (const ondrel::models::JsonResonance& r : model.resonances) {
    check(std::isfinite(r.frequency_hz) && r.frequency_hz >= 0.0);
    check(std::isfinite(r.bandwidth_hz) && r.bandwidth_hz >= 0.0);
    check(std::isfinite(r.amplitude));
    check(fine(r.frequency_std_hz) && fine(r.amplitude_std) && fine(r.bandwidth_std_hz));
  }
  check(std::isfinite(model.onset_s) && model.onset_s >= 0.0);
  if (model.fit) {
    check(fine(model.fit->residual_over_noise));
    for (const ondrel::models::JsonFitBand& b : model.fit->bands) {
      check(fine(b.low_hz) && fine(b.high_hz) && fine(b.residual_over_noise));
      check(b.low_hz <= b.high_hz);
    }
  }
  const std::string again = ondrel::models::write_json_model(model);
  const ondrel::models::JsonModel back = ondrel::models::parse_json_model(again, "again.json");
  check(ondrel::models::write_json_model(back) == again);
  return 0;
}
