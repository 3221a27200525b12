// The messages of reading a model file: one line each, naming the file.
#pragma once

#include <cstddef>
#include <locale>
#include <sstream>
#include <string>

#include "cli/quoted_text.hpp"

namespace ondrel::models::message {

// A file's name as every companion's message shows it.
using cli::quoted;

// A frequency in Hz as its shortest decimal form to ten digits (22050,
// 22050.5), whatever the locale.
inline std::string hz(double value) {
  std::ostringstream s;
  // A new stream takes the global locale, which may group digits or use a decimal comma; the
  // classic one keeps 22050.5 as it is.
  s.imbue(std::locale::classic());
  // Ten significant digits in the default notation, not ten decimals: 12345.678912 gives
  // 12345.67891, and 1e10, which needs eleven, gives 1e+10.
  s.precision(10);
  s << value;
  return s.str();
}

// Reading the model.
inline std::string cannot_read(const std::string& path, const std::string& reason) {
  return "cannot read " + quoted(path) + ": " + reason;
}
inline std::string not_a_model(const std::string& path) {
  return quoted(path) + " is not a model (neither SDIF nor max text)";
}
inline std::string bad_sdif(const std::string& path, const std::string& reason) {
  return quoted(path) + " is not a valid SDIF file: " + reason;
}
inline std::string no_model_frame(const std::string& path) {
  return quoted(path) + " holds no model (no 1REB frame with a 1RES matrix, no 1FOB frame with a 1FOF matrix)";
}
inline std::string too_few_columns(const std::string& path, const std::string& matrix, unsigned columns) {
  return quoted(path) + ": the " + matrix + " matrix has " + std::to_string(columns) +
         " columns, a model needs at least 3 (frequency, amplitude, bandwidth)";
}
inline std::string model_too_large(const std::string& path) {
  return quoted(path) + " is not a model (larger than 256 MiB)";
}
inline std::string empty_model(const std::string& path) { return quoted(path) + " holds an empty model (no resonance)"; }
inline std::string malformed_max_line(const std::string& path, std::size_t line) {
  return quoted(path) + " line " + std::to_string(line) +
         ": not a max model line (expected 'index, frequency amplitude bandwidth;')";
}
// The index is printed as given, with no one added, and what must complete "has", as in "a
// negative amplitude".
inline std::string bad_value(const std::string& path, std::size_t index, const std::string& what) {
  return quoted(path) + ": resonance " + std::to_string(index) + " has " + what;
}

// Reading a JSON model.
inline std::string bad_json(const std::string& path, const std::string& reason) {
  return quoted(path) + " is not valid JSON (" + reason + ")";
}
// For a document not yet known to be of this format; once "format" matches, parse_json_model
// reports through json_version or bad_json_field.
inline std::string not_a_json_model(const std::string& path, const std::string& reason) {
  return quoted(path) + " is not an ondrel-model JSON document (" + reason + ")";
}
// The version comes as text because the document may hold any JSON value there: 3 shows as 3, the
// string "3" with its quotes. The range named is literal, so it must change along with
// oldest_json_model_version and json_model_version.
inline std::string json_version(const std::string& path, const std::string& version) {
  return quoted(path) + " is version " + version + " of the ondrel-model format; versions 1 and 2 are read";
}
// The text must carry its own place, as in "sound.frames is negative (-1)". ElementList stores the
// finished message, and parse_json_model throws it again unwrapped; a second pass through here
// would name the file twice.
inline std::string bad_json_field(const std::string& path, const std::string& what) {
  return quoted(path) + ": " + what;
}

}  // namespace ondrel::models::message
