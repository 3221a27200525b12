#include "models/model_json.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/json_document.hpp"
#include "models/model_file.hpp"
#include "models/model_messages.hpp"
#include "models/text_excerpt.hpp"

namespace ondrel::models {

namespace {

// The writer's tree: ordered_json keeps the keys in the order they are set,
// the schema's.
using Json = nlohmann::ordered_json;

std::string number_text(double value) {
  // The shortest form of a double takes at most 24 characters (-1.7976931348623157e+308). to_chars
  // writes no terminating zero, so the string's end comes from result.ptr.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Range checks shared by the reader and the writer, so that whatever is
// written reads back. Each returns a description of the first fault, or
// nothing.
std::optional<std::string> resonance_fault(const JsonResonance& r, std::size_t i) {
  // Built only for a fault: a million resonances read without a string each.
  const auto at = [i] { return "resonance " + std::to_string(i) + " has "; };
  const auto finite = [&](const char* name, double v) -> std::optional<std::string> {
    if (!std::isfinite(v)) return at() + "a " + name + " that is not finite";
    return std::nullopt;
  };
  const auto non_negative = [&](const char* name, double v) -> std::optional<std::string> {
    if (auto f = finite(name, v)) return f;
    if (v < 0.0) return at() + "a negative " + name + " (" + number_text(v) + ")";
    return std::nullopt;
  };
  const auto optional_value = [&](const char* name, const std::optional<double>& v,
                                  bool signed_value) -> std::optional<std::string> {
    if (!v) return std::nullopt;
    return signed_value ? finite(name, *v) : non_negative(name, *v);
  };
  if (auto f = non_negative("frequency_hz", r.frequency_hz)) return f;
  if (auto f = finite("amplitude", r.amplitude)) return f;
  if (auto f = non_negative("bandwidth_hz", r.bandwidth_hz)) return f;
  if (auto f = optional_value("phase_rad", r.phase_rad, true)) return f;
  if (auto f = optional_value("level_db", r.level_db, true)) return f;
  if (auto f = optional_value("frequency_std_hz", r.frequency_std_hz, false)) return f;
  if (auto f = optional_value("amplitude_std", r.amplitude_std, false)) return f;
  if (auto f = optional_value("bandwidth_std_hz", r.bandwidth_std_hz, false)) return f;
  return std::nullopt;
}

std::optional<std::string> band_fault(const JsonFitBand& b, std::size_t i) {
  const auto at = [i] { return "fit band " + std::to_string(i) + " has "; };
  for (const auto& [name, v] : {std::pair{"low_hz", b.low_hz}, std::pair{"high_hz", b.high_hz},
                                std::pair{"residual_over_noise", b.residual_over_noise}}) {
    if (!std::isfinite(v)) return at() + "a " + name + " that is not finite";
    if (v < 0.0) return at() + "a negative " + name + " (" + number_text(v) + ")";
  }
  if (b.low_hz > b.high_hz)
    return at() + "a low_hz (" + number_text(b.low_hz) + ") above its high_hz (" + number_text(b.high_hz) + ")";
  return std::nullopt;
}

std::optional<std::string> model_fault(const JsonModel& m) {
  if (m.sound) {
    if (m.sound->sample_rate && !(std::isfinite(*m.sound->sample_rate) && *m.sound->sample_rate > 0.0))
      return "sound.sample_rate is " + number_text(*m.sound->sample_rate) + ", not a positive number";
    if (m.sound->frames && *m.sound->frames < 0)
      return "sound.frames is negative (" + std::to_string(*m.sound->frames) + ")";
  }
  if (m.span_s && !(std::isfinite((*m.span_s)[0]) && std::isfinite((*m.span_s)[1])))
    return std::string("span_s holds a value that is not finite");
  if (m.noise_rms && !(std::isfinite(*m.noise_rms) && *m.noise_rms >= 0.0))
    return "noise_rms is " + number_text(*m.noise_rms) + ", not a number at least 0";
  if (!(std::isfinite(m.onset_s) && m.onset_s >= 0.0))
    return "onset_s is " + number_text(m.onset_s) + ", not a number at least 0";
  if (m.fit) {
    if (!(std::isfinite(m.fit->residual_over_noise) && m.fit->residual_over_noise >= 0.0))
      return "fit.residual_over_noise is " + number_text(m.fit->residual_over_noise) + ", not a number at least 0";
    for (std::size_t i = 0; i < m.fit->bands.size(); ++i) {
      if (auto f = band_fault(m.fit->bands[i], i)) return f;
    }
  }
  for (std::size_t i = 0; i < m.resonances.size(); ++i) {
    if (auto f = resonance_fault(m.resonances[i], i)) return f;
  }
  return std::nullopt;
}

// --- writing -------------------------------------------------------------

Json number_or_null(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// A whole sample rate is written as an integer (44100, not 44100.0).
Json rate_value(const std::optional<double>& rate) {
  // Below 2^53 a whole double converts to int64_t exactly. 44100.5, or a larger rate, stays a
  // floating-point number; the reader takes both forms as a double.
  if (rate && *rate == std::floor(*rate) && *rate < 0x1p53) return Json(std::int64_t(*rate));
  return number_or_null(rate);
}

// With the library's default strict handler, a string that is not valid UTF-8, such as a sound
// path in another encoding, would make dump throw. The reader's messages quote values through this
// function too.
std::string dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// nlohmann's compact form has no space after ':' or ','; the documents are
// read by people too, so each object of the schema is laid out by hand from
// its dumped values.
std::string object_line(const Json& object) {
  std::string text = "{";
  bool first = true;
  for (const auto& [key, value] : object.items()) {
    if (!first) text += ", ";
    first = false;
    text += dump(Json(key)) + ": " + dump(value);
  }
  return text + "}";
}

Json resonance_json(const JsonResonance& r) {
  Json j;
  j["frequency_hz"] = r.frequency_hz;
  j["amplitude"] = r.amplitude;
  j["bandwidth_hz"] = r.bandwidth_hz;
  j["phase_rad"] = number_or_null(r.phase_rad);
  j["level_db"] = number_or_null(r.level_db);
  j["frequency_std_hz"] = number_or_null(r.frequency_std_hz);
  j["amplitude_std"] = number_or_null(r.amplitude_std);
  j["bandwidth_std_hz"] = number_or_null(r.bandwidth_std_hz);
  j["split_from"] = r.split_from ? Json(std::uint64_t(*r.split_from)) : Json(nullptr);
  j["refined"] = r.refined ? Json(*r.refined) : Json(nullptr);
  return j;
}

Json band_json(const JsonFitBand& b) {
  Json j;
  j["low_hz"] = b.low_hz;
  j["high_hz"] = b.high_hz;
  j["residual_over_noise"] = b.residual_over_noise;
  return j;
}

// The fit laid out as the resonances are: its own number on the key's
// line, then one band per line.
std::string fit_text(const std::optional<JsonFit>& fit) {
  if (!fit) return "null";
  std::string text = "{\"residual_over_noise\": " + dump(Json(fit->residual_over_noise)) + ", \"bands\": [";
  for (std::size_t i = 0; i < fit->bands.size(); ++i) {
    text += i == 0 ? "\n   " : ",\n   ";
    text += object_line(band_json(fit->bands[i]));
  }
  return text + (fit->bands.empty() ? "]}" : "\n  ]}");
}

// --- reading -------------------------------------------------------------

using Tree = detail::Json;

std::string dump(const Tree& j) { return j.dump(-1, ' ', false, Tree::error_handler_t::replace); }

// Where a value sits, for a message: "the document", "sound", "resonance 12"
// or nothing (the document's own numbers). Its text is built only for a
// fault.
struct Where {
  const char* name;
  std::optional<std::size_t> index = std::nullopt;
  std::string text() const { return index ? std::string(name) + " " + std::to_string(*index) : std::string(name); }
};

class Reader {
 public:
  // Keeps only a reference, so the path must outlive the Reader.
  explicit Reader(const std::string& path) : path_(path) {}

  // Callers rely on this not returning: whole ends in a call to it without a return value, and the
  // code after a failed type check assumes the right type.
  [[noreturn]] void fail(const std::string& what) const {
    throw model_invalid(message::bad_json_field(path_, what));
  }

  // The value of key in object, or nullptr when it is absent or null (or
  // discarded: a key of an earlier resonance, see json_document.cpp).
  const Tree* field(const Tree& object, const char* key, const Where& where, bool required) const {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null() || it->is_discarded()) {
      if (required) fail(where.text() + " has no " + key);
      return nullptr;
    }
    return &*it;
  }

  static std::string prefixed(const Where& where, const char* key) {
    const std::string place = where.text();
    return place.empty() ? std::string(key) : place + "." + key;
  }

  std::optional<double> number(const Tree& object, const char* key, const Where& where,
                               bool required = false) const {
    const Tree* v = field(object, key, where, required);
    if (v == nullptr) return std::nullopt;
    if (!v->is_number()) fail(prefixed(where, key) + " is " + article(*v) + ", not a number");
    return v->get<double>();
  }

  std::optional<bool> boolean(const Tree& object, const char* key, const Where& where) const {
    const Tree* v = field(object, key, where, false);
    if (v == nullptr) return std::nullopt;
    if (!v->is_boolean()) fail(prefixed(where, key) + " is " + article(*v) + ", not true or false");
    return v->get<bool>();
  }

  // A count or an index, at most largest; what names it in a message ("a
  // frame count"). JSON has one kind of number, so a whole value written
  // with a fraction or an exponent (88200.0, 1e3) is taken as well, up to
  // 2^53, beyond which a double need not be the number that was written.
  std::optional<std::uint64_t> whole(const Tree& object, const char* key, const Where& where,
                                     const char* what, std::uint64_t largest) const {
    const Tree* v = field(object, key, where, false);
    if (v == nullptr) return std::nullopt;
    const std::string name = prefixed(where, key);
    const auto out_of_range = [&](const std::string& value) {
      fail(name + " is " + value + ", out of range for " + what);
    };
    if (v->is_number_unsigned()) {
      const std::uint64_t n = v->get<std::uint64_t>();
      if (n > largest) out_of_range(std::to_string(n));
      return n;
    }
    if (v->is_number_integer()) fail(name + " is negative (" + dump(*v) + ")");
    if (!v->is_number_float()) fail(name + " is " + article(*v) + ", not a whole number");
    const double x = v->get<double>();
    if (x != std::floor(x)) fail(name + " is the fraction " + dump(*v) + ", not a whole number");
    if (x < 0.0) fail(name + " is negative (" + number_text(x) + ")");
    if (x > 0x1p53 || x > double(largest)) out_of_range(number_text(x));
    return std::uint64_t(x);
  }

  static std::string article(const Tree& v) {
    if (v.is_number_float()) return "the fraction " + dump(v);
    const std::string name = v.type_name();
    return (name == "array" || name == "object") ? "an " + name : "a " + name;
  }

  // A value as a message shows it: a string quoted and cut to an excerpt, a
  // number or literal as written, a container by its kind.
  static std::string shown(const Tree& v) {
    if (v.is_string()) return "\"" + excerpt(v.get_ref<const std::string&>()) + "\"";
    if (v.is_structured()) return article(v);
    return dump(v);
  }

 private:
  const std::string& path_;
};

JsonResonance read_resonance(const Reader& in, const Tree& j, std::size_t i) {
  const Where where{"resonance", i};
  if (!j.is_object()) in.fail(where.text() + " is " + Reader::article(j) + ", not an object");
  JsonResonance r;
  r.frequency_hz = *in.number(j, "frequency_hz", where, true);
  r.amplitude = *in.number(j, "amplitude", where, true);
  r.bandwidth_hz = *in.number(j, "bandwidth_hz", where, true);
  r.phase_rad = in.number(j, "phase_rad", where);
  r.level_db = in.number(j, "level_db", where);
  r.frequency_std_hz = in.number(j, "frequency_std_hz", where);
  r.amplitude_std = in.number(j, "amplitude_std", where);
  r.bandwidth_std_hz = in.number(j, "bandwidth_std_hz", where);
  const auto split = in.whole(j, "split_from", where, "an index", std::numeric_limits<std::size_t>::max());
  if (split) r.split_from = std::size_t(*split);
  r.refined = in.boolean(j, "refined", where);
  return r;
}

JsonFitBand read_band(const Reader& in, const Tree& j, std::size_t i) {
  const Where where{"fit band", i};
  if (!j.is_object()) in.fail(where.text() + " is " + Reader::article(j) + ", not an object");
  JsonFitBand b;
  b.low_hz = *in.number(j, "low_hz", where, true);
  b.high_hz = *in.number(j, "high_hz", where, true);
  b.residual_over_noise = *in.number(j, "residual_over_noise", where, true);
  return b;
}

// The elements of a streamed array (the resonances, the fit's bands) as the
// parser hands them over, one at a time, each read by read(in, value,
// index). The first fault is kept and reported only after the document's
// own keys are checked, so that which message a document gets does not
// depend on the order of its keys.
template <typename Element, Element (*read)(const Reader&, const Tree&, std::size_t)>
class ElementList final : public detail::ElementSink {
 public:
  explicit ElementList(const Reader& in) : in_(in) {}

  void begin() override {
    elements.clear();
    fault.reset();
  }

  void element(const Tree& value) override {
    if (fault) return;
    try {
      elements.push_back(read(in_, value, elements.size()));
    } catch (const model_invalid& e) {
      fault = e.what();
    }
  }

  std::vector<Element> elements;
  std::optional<std::string> fault;  // its message

 private:
  const Reader& in_;
};

using ResonanceList = ElementList<JsonResonance, read_resonance>;
using BandList = ElementList<JsonFitBand, read_band>;

}  // namespace

std::optional<double> level_db_of(double amplitude) {
  // The negated comparison refuses NaN along with 0 and negative values, which leaves infinity to
  // isfinite. An amplitude of 1 gives 0 dB, 0.1 gives -20 dB.
  if (!(amplitude > 0.0) || !std::isfinite(amplitude)) return std::nullopt;
  return 20.0 * std::log10(amplitude);
}

JsonResonance json_resonance(double frequency_hz, double amplitude, double bandwidth_hz) {
  JsonResonance r;
  r.frequency_hz = frequency_hz;
  r.amplitude = amplitude;
  r.bandwidth_hz = bandwidth_hz;
  r.level_db = level_db_of(amplitude);
  return r;
}

std::string write_json_model(const JsonModel& model) {
  if (const auto fault = model_fault(model)) throw std::invalid_argument("cannot write the model: " + *fault);
  Json sound(nullptr);
  if (model.sound) {
    sound = Json::object();
    sound["path"] = model.sound->path ? Json(*model.sound->path) : Json(nullptr);
    sound["sample_rate"] = rate_value(model.sound->sample_rate);
    sound["frames"] = model.sound->frames ? Json(*model.sound->frames) : Json(nullptr);
  }
  const Json span = model.span_s ? Json::array({(*model.span_s)[0], (*model.span_s)[1]}) : Json(nullptr);
  std::string text = "{\"format\": " + dump(Json(json_model_format)) + ", \"version\": " +
                     std::to_string(json_model_version) + ",\n";
  text += " \"sound\": " + (sound.is_null() ? std::string("null") : object_line(sound)) + ",\n";
  text += " \"span_s\": " + (span.is_null() ? std::string("null") : "[" + dump(span[0]) + ", " + dump(span[1]) + "]") +
          ", \"noise_rms\": " + dump(number_or_null(model.noise_rms)) + ",\n";
  text += " \"onset_s\": " + dump(Json(model.onset_s)) + ",\n";
  text += " \"fit\": " + fit_text(model.fit) + ",\n";
  text += " \"resonances\": [";
  for (std::size_t i = 0; i < model.resonances.size(); ++i) {
    text += i == 0 ? "\n  " : ",\n  ";
    text += object_line(resonance_json(model.resonances[i]));
  }
  text += model.resonances.empty() ? "]}\n" : "\n ]}\n";
  return text;
}

JsonModel parse_json_model(const std::string& text, const std::string& path) {
  const Reader in(path);
  ResonanceList list(in);
  BandList bands(in);
  const Tree doc = detail::parse_json_document(text, path, detail::StreamedArrays{list, bands});
  if (!doc.is_object()) throw model_invalid(message::not_a_json_model(path, "the top level is not an object"));
  const auto format = doc.find("format");
  if (format == doc.end()) throw model_invalid(message::not_a_json_model(path, "no \"format\""));
  if (!format->is_string() || format->get_ref<const std::string&>() != json_model_format)
    throw model_invalid(message::not_a_json_model(path, "\"format\" is " + Reader::shown(*format)));
  const auto version = doc.find("version");
  if (version == doc.end()) throw model_invalid(message::not_a_json_model(path, "no \"version\""));
  if (!version->is_number_integer() || version->get<std::int64_t>() < oldest_json_model_version ||
      version->get<std::int64_t>() > json_model_version)
    throw model_invalid(message::json_version(path, Reader::shown(*version)));
  // Version 1 has no onset (its times count from the first frame) and no fit.
  const bool version_1 = version->get<std::int64_t>() == 1;

  JsonModel model;
  if (const Tree* sound = in.field(doc, "sound", Where{"the document"}, false)) {
    if (!sound->is_object()) in.fail("sound is " + Reader::article(*sound) + ", not an object");
    JsonSound s;
    if (const Tree* p = in.field(*sound, "path", Where{"sound"}, false)) {
      if (!p->is_string()) in.fail("sound.path is " + Reader::article(*p) + ", not a string");
      s.path = p->get<std::string>();
    }
    s.sample_rate = in.number(*sound, "sample_rate", Where{"sound"});
    const auto frames = in.whole(*sound, "frames", Where{"sound"}, "a frame count",
                                 std::uint64_t(std::numeric_limits<std::int64_t>::max()));
    if (frames) s.frames = std::int64_t(*frames);
    model.sound = s;
  }
  if (const Tree* span = in.field(doc, "span_s", Where{"the document"}, false)) {
    if (!span->is_array() || span->size() != 2 || !(*span)[0].is_number() || !(*span)[1].is_number())
      in.fail("span_s is not an array of two numbers");
    model.span_s = std::array<double, 2>{(*span)[0].get<double>(), (*span)[1].get<double>()};
  }
  model.noise_rms = in.number(doc, "noise_rms", Where{""});
  if (!version_1) {
    model.onset_s = in.number(doc, "onset_s", Where{""}).value_or(0.0);
    if (const Tree* fit = in.field(doc, "fit", Where{"the document"}, false)) {
      if (!fit->is_object()) in.fail("fit is " + Reader::article(*fit) + ", not an object");
      JsonFit f;
      f.residual_over_noise = *in.number(*fit, "residual_over_noise", Where{"fit"}, true);
      const Tree* list_of_bands = in.field(*fit, "bands", Where{"fit"}, true);
      if (!list_of_bands->is_array()) in.fail("fit.bands is " + Reader::article(*list_of_bands) + ", not an array");
      // The array stays empty in the tree: its elements went to bands.
      if (bands.fault) throw model_invalid(*bands.fault);
      f.bands = std::move(bands.elements);
      model.fit = std::move(f);
    }
  }
  const Tree* resonances = in.field(doc, "resonances", Where{"the document"}, true);
  if (!resonances->is_array()) in.fail("resonances is " + Reader::article(*resonances) + ", not an array");
  // The array stays empty in the tree: its elements went to list.
  if (list.fault) throw model_invalid(*list.fault);
  model.resonances = std::move(list.elements);
  if (const auto fault = model_fault(model)) in.fail(*fault);
  return model;
}

}  // namespace ondrel::models
