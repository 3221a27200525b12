// Just enough JSON to read the expected records of the corpus presets:
// objects, arrays, numbers (as double), strings without escapes beyond \" and
// \\, true, false and null. Throws std::runtime_error on anything else.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::test {

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool boolean = false;
  double number = 0.0;
  std::string string;
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;

  // Member of an object; throws when absent.
  const JsonValue& operator[](const std::string& key) const;
};

JsonValue parse_json(std::string_view text);

}  // namespace ondrel::test
