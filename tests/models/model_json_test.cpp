// The ondrel-model JSON document: written and read back exactly, the
// schema's own example, and the documents that are not usable models.
#include "models/model_json.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/model_file.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::models::JsonFit;
using ondrel::models::JsonFitBand;
using ondrel::models::JsonModel;
using ondrel::models::JsonResonance;
using ondrel::models::JsonSound;
using ondrel::models::model_invalid;
using ondrel::models::parse_json_model;
using ondrel::models::write_json_model;

// Checks the JSON form of a model in both directions: a JsonModel goes through write_json_model to
// text and through parse_json_model back, and must come out equal to the last bit. This function
// builds the model for those round trips, with values that are hard to print, and the expect_same
// overloads compare the result field by field. Other tests fix the layout and key order of the
// text, the differences between versions 1 and 2, and what the writer refuses. A table of bad
// documents, assembled by small string helpers, pins the message for each fault, and the last test
// goes through a file on disk.
JsonModel full_model() {
  JsonModel m;
  // Quotes, a backslash, a control character and non-ASCII text in the path.
  m.sound = JsonSound{std::string("dir \"a\\b\"/bell\tcl\xc3\xa9.aiff"), 44100.0, 88200};
  m.span_s = std::array<double, 2>{0.0, 1.9};
  m.noise_rms = 1.2e-4;
  m.onset_s = 0.5000000000000001;
  // An empty band and one whose shortest form is long.
  m.fit = JsonFit{1.07, {JsonFitBand{0.0, 0.0, 0.0}, JsonFitBand{20.0, 1000.0 / 3.0, 1.2e-7}}};
  // Between them, a and b have level_db, the uncertainties and split_from set in one and empty in
  // the other, so each is written both as a number and as null.
  JsonResonance a;
  a.frequency_hz = 440.01;
  a.amplitude = 0.2499;
  a.bandwidth_hz = 1.002;
  a.phase_rad = 1.57;
  a.level_db = -12.04;
  a.frequency_std_hz = 2.1e-4;
  a.amplitude_std = 1.1e-4;
  a.bandwidth_std_hz = 4.3e-4;
  a.refined = true;
  JsonResonance b;  // values whose shortest forms are long or extreme
  // The sum is 0.30000000000000004, a different double from 0.3. It needs 17 significant digits,
  // so a writer that rounds to fewer changes it.
  b.frequency_hz = 0.1 + 0.2;
  // The smallest positive double. A reader that flushed subnormals to zero would lose it.
  b.amplitude = 5e-324;
  // The next double after 1, so losing the last bit turns it into 1.
  b.bandwidth_hz = 1.0000000000000002;
  // A negative zero equals a positive one under ==, so only the sign check in expect_same can
  // notice that the minus was dropped.
  b.phase_rad = -0.0;
  // The model has only two resonances, and the tests still expect the 7 to be written and read as
  // it is: the index is not checked against the length of the list.
  b.split_from = 7;
  // A set false differs from an empty value: it must be written as false, not null, and read back
  // as known.
  b.refined = false;
  m.resonances = {a, b};
  return m;
}

// Two empty values are the same, and an empty one never equals a set 0. The ASSERT ends only this
// helper, so the caller goes on to compare its other fields. The signs are compared apart because
// EXPECT_EQ takes -0.0 and 0.0 for equal.
void expect_same(const std::optional<double>& a, const std::optional<double>& b) {
  ASSERT_EQ(a.has_value(), b.has_value());
  if (a) {
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(std::signbit(*a), std::signbit(*b));
  }
}

// Made for variants of full_model(): m must have a sound, which is dereferenced without a test,
// and exactly two resonances. The fit may be missing, but then it must be missing on both sides.
// Sizes are asserted before the loops so that a short list in back is not read past its end.
void expect_same(const JsonModel& back, const JsonModel& m) {
  ASSERT_TRUE(back.sound);
  EXPECT_EQ(back.sound->path, m.sound->path);
  expect_same(back.sound->sample_rate, m.sound->sample_rate);
  EXPECT_EQ(back.sound->frames, m.sound->frames);
  EXPECT_EQ(back.span_s, m.span_s);
  expect_same(back.noise_rms, m.noise_rms);
  EXPECT_EQ(back.onset_s, m.onset_s);
  ASSERT_EQ(back.fit.has_value(), m.fit.has_value());
  if (m.fit) {
    EXPECT_EQ(back.fit->residual_over_noise, m.fit->residual_over_noise);
    ASSERT_EQ(back.fit->bands.size(), m.fit->bands.size());
    for (std::size_t i = 0; i < m.fit->bands.size(); ++i) {
      EXPECT_EQ(back.fit->bands[i].low_hz, m.fit->bands[i].low_hz);
      EXPECT_EQ(back.fit->bands[i].high_hz, m.fit->bands[i].high_hz);
      EXPECT_EQ(back.fit->bands[i].residual_over_noise, m.fit->bands[i].residual_over_noise);
    }
  }
  ASSERT_EQ(back.resonances.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // Adds the index to a failure from the lines below, those inside the nested expect_same calls
    // included.
    SCOPED_TRACE(i);
    const JsonResonance& r = back.resonances[i];
    const JsonResonance& w = m.resonances[i];
    EXPECT_EQ(r.frequency_hz, w.frequency_hz);
    EXPECT_EQ(r.amplitude, w.amplitude);
    EXPECT_EQ(r.bandwidth_hz, w.bandwidth_hz);
    expect_same(r.phase_rad, w.phase_rad);
    expect_same(r.level_db, w.level_db);
    expect_same(r.frequency_std_hz, w.frequency_std_hz);
    expect_same(r.amplitude_std, w.amplitude_std);
    expect_same(r.bandwidth_std_hz, w.bandwidth_std_hz);
    EXPECT_EQ(r.split_from, w.split_from);
    EXPECT_EQ(r.refined, w.refined);
  }
}

TEST(JsonModel, EveryValueReadsBackExactly) {
  // One model is changed step by step, which covers the three states of a fit: with bands, with an
  // empty list of bands, and absent. The empty list must come back as a fit without bands, not as
  // no fit.
  JsonModel m = full_model();
  expect_same(parse_json_model(write_json_model(m), "m.json"), m);
  // A fit of no bands, and none at all.
  m.fit->bands.clear();
  expect_same(parse_json_model(write_json_model(m), "m.json"), m);
  m.fit.reset();
  // The last round also takes the onset back to its default, so a zero onset is covered beside the
  // long one from full_model().
  m.onset_s = 0.0;
  expect_same(parse_json_model(write_json_model(m), "m.json"), m);
}

// The layout people read: the fit's bands one per line, as the resonances.
TEST(JsonModel, WritesTheFitsBandsOnePerLine) {
  JsonModel m;
  m.onset_s = 0.25;
  m.fit = JsonFit{1.5, {JsonFitBand{0.0, 500.0, 1.25}, JsonFitBand{500.0, 1000.0, 2.0}}};
  m.resonances = {ondrel::models::json_resonance(440.0, 0.1, 2.0)};
  const std::string text = write_json_model(m);
  // The expected piece runs from the onset to the start of the resonances, so it also fixes the
  // indentation, the commas and where the brackets close. Whole values keep a fraction, as in 0.0
  // and 500.0.
  EXPECT_NE(text.find(" \"onset_s\": 0.25,\n"
                      " \"fit\": {\"residual_over_noise\": 1.5, \"bands\": [\n"
                      "   {\"low_hz\": 0.0, \"high_hz\": 500.0, \"residual_over_noise\": 1.25},\n"
                      "   {\"low_hz\": 500.0, \"high_hz\": 1000.0, \"residual_over_noise\": 2.0}\n"
                      "  ]},\n"
                      " \"resonances\": [\n"),
            std::string::npos)
      << text;
  // With no bands the brackets close on the same line, and the line still ends with the comma
  // before the next key.
  m.fit->bands.clear();
  EXPECT_NE(write_json_model(m).find(" \"fit\": {\"residual_over_noise\": 1.5, \"bands\": []},\n"),
            std::string::npos);
}

// The reader converts a number by strtod, which reads the C library
// locale's decimal point (nlohmann's lexer puts that in place of the '.'),
// and the writer by a conversion of its own: under a German locale, whose
// decimal point is a comma, the document is the same and reads the same.
class JsonModelGlobalLocale : public ::testing::Test {
 protected:
  // Runs after a skip or a failed assertion too. The locale is global to the process, so without
  // this the comma would stay in force for the tests that follow.
  void TearDown() override { std::locale::global(saved_); }
  // A default-constructed std::locale is a copy of the global one at that moment, and the fixture
  // is built anew before each test, so this holds the locale from before the switch.
  std::locale saved_;
};

TEST_F(JsonModelGlobalLocale, GermanLocaleChangesNoValue) {
  const JsonModel m = full_model();
  // Written before the switch, so it serves as the reference for the text written under the other
  // locale.
  const std::string text = write_json_model(m);
  std::locale german;
  try {
    // The constructor throws std::runtime_error when the system does not have the locale. The test
    // is then skipped, since it could show nothing without a comma as decimal point.
    german = std::locale("de_DE.UTF-8");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  std::locale::global(german);  // also the C library's locale
  // Makes sure that the switch reached the C library. If it had not, the checks below would pass
  // without testing anything.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(write_json_model(m), text);
  expect_same(parse_json_model(text, "m.json"), m);
  expect_same(parse_json_model(write_json_model(m), "m.json"), m);
}

TEST(JsonModel, KeysComeInTheSchemasOrderAndUnknownValuesAreNull) {
  JsonModel m;
  m.resonances = {ondrel::models::json_resonance(440.0, 0.1, 2.0)};
  const std::string text = write_json_model(m);
  // The final entry includes the closing brace, which shows that "refined" is the last key of a
  // resonance. The level of -20.0 was not given: json_resonance derives it from the amplitude, as
  // 20 x log10(0.1).
  const std::vector<std::string> keys{"\"format\": \"ondrel-model\"", "\"version\": 2", "\"sound\": null",
                                      "\"span_s\": null", "\"noise_rms\": null", "\"onset_s\": 0.0",
                                      "\"fit\": null", "\"resonances\"",
                                      "\"frequency_hz\": 440.0", "\"amplitude\": 0.1", "\"bandwidth_hz\": 2.0",
                                      "\"phase_rad\": null", "\"level_db\": -20.0", "\"frequency_std_hz\": null",
                                      "\"amplitude_std\": null", "\"bandwidth_std_hz\": null",
                                      "\"split_from\": null", "\"refined\": null}"};
  std::size_t at = 0;
  for (const std::string& key : keys) {
    // Each search starts where the match before it ended, so a key that is present but out of
    // order is not found. Text between two keys is passed over, which leaves the white space free
    // here.
    const std::size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in order in\n" << text;
    at = found + key.size();
  }
  EXPECT_TRUE(text.ends_with("\n"));
  // Whatever the writer leaves null, the reader leaves unknown.
  const JsonModel back = parse_json_model(text, "m.json");
  EXPECT_FALSE(back.sound || back.span_s || back.noise_rms || back.fit || back.resonances[0].phase_rad ||
               back.resonances[0].split_from || back.resonances[0].refined);
  EXPECT_EQ(back.resonances[0].level_db, -20.0);
  EXPECT_EQ(back.onset_s, 0.0);

  // A sound with one known field is written as an object with nulls for the others, not as null.
  // The rate appears as 48000 with no fraction, unlike the frequencies.
  m.sound = JsonSound{};
  m.sound->sample_rate = 48000.0;
  EXPECT_NE(write_json_model(m).find("\"sound\": {\"path\": null, \"sample_rate\": 48000, \"frames\": null}"),
            std::string::npos);
}

// The document as the schema shows it, written by hand on several lines.
TEST(JsonModel, ReadsTheSchemasExample) {
  // The keys are spread over indented lines and a resonance has fewer keys than the writer gives
  // it, so this checks that the reader does not depend on the writer's own layout.
  const JsonModel m = parse_json_model(R"({"format": "ondrel-model", "version": 1,
     "sound": {"path": "bell.aiff", "sample_rate": 44100, "frames": 88200},
     "span_s": [0.0, 1.9], "noise_rms": 1.2e-4,
     "resonances": [{"frequency_hz": 440.01, "amplitude": 0.2499, "bandwidth_hz": 1.002,
                     "phase_rad": 1.57, "level_db": -12.04, "frequency_std_hz": 2.1e-4,
                     "amplitude_std": 1.1e-4, "bandwidth_std_hz": 4.3e-4, "split_from": null}]})",
                                         "m.json");
  EXPECT_EQ(m.sound->path, "bell.aiff");
  EXPECT_EQ(m.sound->sample_rate, 44100.0);
  EXPECT_EQ(m.sound->frames, 88200);
  EXPECT_EQ(m.resonances.at(0).bandwidth_std_hz, 4.3e-4);
  // An explicit null reads the same as a key that is not there.
  EXPECT_FALSE(m.resonances[0].split_from);
  // A version-1 document written before "refined" existed: not known.
  EXPECT_FALSE(m.resonances[0].refined.has_value());
}

// What each version says of the onset and the fit, and how the reader takes
// it: version 1 times count from the first frame, so an onset_s or a fit in
// one (keys that version does not have) is not read; version 2's onset_s is
// lenient (missing or null: 0).
struct VersionCase {
  const char* name;
  // Has to end with a comma and a space, because "resonances" follows directly.
  std::string keys;  // top-level keys before "resonances"
  double onset_s;
  // Whether the model read has a fit at all; what the fit holds is checked in a test of its own.
  bool fit;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class JsonModelVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(JsonModelVersions, ReadTheOnsetAndTheFit) {
  // The phase is written as the integer 1 and must be read as 1.0 in both versions, so what a
  // version changes stays limited to the onset and the fit.
  const JsonModel m = parse_json_model(
      "{\"format\": \"ondrel-model\", " + GetParam().keys +
          R"("resonances": [{"frequency_hz": 440, "amplitude": 0.1, "bandwidth_hz": 2, "phase_rad": 1}]})",
      "m");
  EXPECT_EQ(m.onset_s, GetParam().onset_s);
  EXPECT_EQ(m.fit.has_value(), GetParam().fit);
  EXPECT_EQ(m.resonances.at(0).phase_rad, 1.0);
}

// Ends with a comma and a space, so it can stand before another key or straight before
// "resonances".
const std::string a_fit = R"("fit": {"residual_over_noise": 1.1, "bands": [{"low_hz": 0, "high_hz": 500, )"
                          R"("residual_over_noise": 1.3}]}, )";

// A negative onset and a fit given as text are errors in version 2. Version 1 accepts the same
// keys, since it does not read them, and gives an onset of 0 and no fit. In the case with a fit
// given twice the later null also discards the bands already read from the first one.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonModelVersions,
    ::testing::Values(VersionCase{"Version1", R"("version": 1, )", 0.0, false},
                      VersionCase{"Version1IgnoresAnOnsetAndAFit", R"("version": 1, "onset_s": 0.5, )" + a_fit, 0.0,
                                  false},
                      VersionCase{"Version1IgnoresWhatVersion2WouldRefuse",
                                  R"("version": 1, "onset_s": -1, "fit": "none", )", 0.0, false},
                      VersionCase{"Version2WithoutAnOnset", R"("version": 2, )", 0.0, false},
                      VersionCase{"Version2NullOnsetAndFit", R"("version": 2, "onset_s": null, "fit": null, )", 0.0,
                                  false},
                      VersionCase{"Version2OnsetAndFit", R"("version": 2, "onset_s": 0.5, )" + a_fit, 0.5, true},
                      VersionCase{"Version2WholeOnset", R"("version": 2, "onset_s": 3, )", 3.0, false},
                      // A key given twice keeps its last value, a fit's bands too.
                      VersionCase{"Version2FitGivenTwice", R"("version": 2, )" + a_fit + R"("fit": null, )", 0.0,
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first fit has one band and the second has two, written before its residual. If the bands
// were appended there would be three, and bands[1] would start at 1 Hz instead of 4. The empty
// list of resonances is accepted here; it is read_model_file that refuses it.
TEST(JsonModel, AFitGivenTwiceKeepsTheLastBands) {
  const JsonModel m = parse_json_model(
      R"({"format": "ondrel-model", "version": 2, )" + a_fit +
          R"("fit": {"bands": [{"low_hz": 1, "high_hz": 2, "residual_over_noise": 3}, )"
          R"({"low_hz": 4, "high_hz": 5, "residual_over_noise": 6}], "residual_over_noise": 7}, )"
          R"("resonances": []})",
      "m");
  ASSERT_TRUE(m.fit);
  EXPECT_EQ(m.fit->residual_over_noise, 7.0);
  ASSERT_EQ(m.fit->bands.size(), 2u);
  EXPECT_EQ(m.fit->bands[1].low_hz, 4.0);
  EXPECT_EQ(m.fit->bands[1].high_hz, 5.0);
  EXPECT_EQ(m.fit->bands[1].residual_over_noise, 6.0);
}

TEST(JsonModel, LevelIsTwentyLogTenOfTheAmplitude) {
  // 20 x log10(0.5) is about -6.02 and is compared within a few units in the last place, while an
  // amplitude of 1 must give exactly 0.
  EXPECT_DOUBLE_EQ(*ondrel::models::level_db_of(0.5), -6.020599913279624);
  EXPECT_EQ(*ondrel::models::level_db_of(1.0), 0.0);
  // The logarithm has no finite value at zero and no real one below it, so the level is left
  // unknown instead of being written as an infinity, which JSON cannot hold.
  EXPECT_FALSE(ondrel::models::level_db_of(0.0));
  EXPECT_FALSE(ondrel::models::level_db_of(-0.25));
}

// Each step breaks a single value and repairs it before the next, so the exception can come only
// from the value under test. A repair left out would let the later checks pass for the wrong
// reason.
TEST(JsonModel, TheWriterRefusesWhatTheReaderWouldRefuse) {
  JsonModel m;
  m.resonances = {ondrel::models::json_resonance(440.0, 0.1, -2.0)};
  EXPECT_THROW(write_json_model(m), std::invalid_argument);
  m.resonances = {ondrel::models::json_resonance(std::nan(""), 0.1, 2.0)};
  EXPECT_THROW(write_json_model(m), std::invalid_argument);
  // A sound resonance again, so that the infinite noise level is the only thing left to refuse.
  m.resonances = {ondrel::models::json_resonance(440.0, 0.1, 2.0)};
  m.noise_rms = std::numeric_limits<double>::infinity();
  EXPECT_THROW(write_json_model(m), std::invalid_argument);
  m.noise_rms.reset();
  for (const double onset : {-0.5, std::nan(""), std::numeric_limits<double>::infinity()}) {
    m.onset_s = onset;
    EXPECT_THROW(write_json_model(m), std::invalid_argument) << onset;
  }
  m.onset_s = 0.0;
  // The three bands are wrong in different ways: a low edge above the high one, a negative
  // residual, and an infinite edge. The residual of the fit itself is a valid 1.0 throughout.
  for (const JsonFitBand& band : {JsonFitBand{2.0, 1.0, 1.0}, JsonFitBand{0.0, 1.0, -1.0},
                                  JsonFitBand{0.0, std::numeric_limits<double>::infinity(), 1.0}}) {
    m.fit = JsonFit{1.0, {band}};
    EXPECT_THROW(write_json_model(m), std::invalid_argument);
  }
  // No bands here, so the exception can come only from the fit's own residual.
  m.fit = JsonFit{std::nan(""), {}};
  EXPECT_THROW(write_json_model(m), std::invalid_argument);
}

struct BadDocument {
  const char* name;
  std::string text;
  std::string message;  // with the source named m; ending in "*": its beginning
};

void PrintTo(const BadDocument& c, std::ostream* os) { *os << c.name; }

// The argument is put between the array's brackets as it is, braces included. It may therefore be
// several objects joined by commas, or something that is not an object, such as 3.
std::string document(const std::string& resonance) {
  return R"({"format": "ondrel-model", "version": 1, "resonances": [)" + resonance + "]}";
}

// A version 2 document of no resonance with these top-level keys.
std::string version2(const std::string& keys) {
  // The keys must end with a comma and a space. The empty list of resonances is no error for
  // parse_json_model, so the refusal comes from the keys under test.
  return R"({"format": "ondrel-model", "version": 2, )" + keys + R"("resonances": []})";
}
// The fit's own residual is valid, so what is refused lies in the bands. The result ends with a
// comma and a space, as version2() needs.
std::string fit_of(const std::string& bands) {
  return R"("fit": {"residual_over_noise": 1, "bands": [)" + bands + "]}, ";
}
// A valid band to put first, so that a case can fail at band 1 and show that the index in the
// message counts from 0.
const std::string band12 = R"({"low_hz": 1, "high_hz": 2, "residual_over_noise": 1})";

class JsonModelRefuses : public ::testing::TestWithParam<BadDocument> {};

TEST_P(JsonModelRefuses, WithItsMessage) {
  try {
    parse_json_model(GetParam().text, "m");
    FAIL() << "no exception";
  } catch (const model_invalid& e) {
    const std::string& expected = GetParam().message;
    // Only the beginning is compared when the expected text ends in a star; the star itself is cut
    // off first. All other messages must match in full.
    if (expected.ends_with('*')) {
      // The JSON library's own wording follows where it stopped.
      EXPECT_TRUE(std::string(e.what()).starts_with(expected.substr(0, expected.size() - 1))) << e.what();
    } else {
      EXPECT_EQ(std::string(e.what()), expected);
    }
  }
}

// Has no braces, so a case can add keys behind it before closing the object: "{" + r440 + an entry
// + "}".
const std::string r440 = R"("frequency_hz": 440, "amplitude": 0.1, "bandwidth_hz": 2)";

// Columns are one-based: the truncated text is 56 bytes long, so its end is reported at column 57,
// and the value of a first frequency_hz is at 74. A null for a required key counts as missing,
// hence "has no amplitude". A version must be written as an integer, so 2.0 is refused even though
// its value is 2. Zero is allowed for the onset, the noise and the residuals, which must be at
// least 0, but not for the sample rate, which must be positive.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonModelRefuses,
    ::testing::Values(
        BadDocument{"TruncatedDocument", R"({"format": "ondrel-model", "version": 1, "resonances": [)",
                    "'m' is not valid JSON (parse error at line 1, column 57: *"},
        BadDocument{"NotANumberLiteral", document(R"({"frequency_hz": NaN, "amplitude": 0.1, "bandwidth_hz": 2})"),
                    "'m' is not valid JSON (parse error at line 1, column 74: *"},
        BadDocument{"NumberOverflow", document(R"({"frequency_hz": 1e400, "amplitude": 0.1, "bandwidth_hz": 2})"),
                    "'m' is not valid JSON (number overflow parsing '1e400')"},
        BadDocument{"TooDeep", std::string(100, '[') + std::string(100, ']'),
                    "'m' is not valid JSON (nested deeper than 32 levels)"},
        BadDocument{"TopLevelArray", "[]",
                    "'m' is not an ondrel-model JSON document (the top level is not an object)"},
        BadDocument{"NoFormat", R"({"version": 1, "resonances": []})",
                    "'m' is not an ondrel-model JSON document (no \"format\")"},
        BadDocument{"WrongFormat", R"({"format": "other", "version": 1, "resonances": []})",
                    "'m' is not an ondrel-model JSON document (\"format\" is \"other\")"},
        BadDocument{"LaterVersion", R"({"format": "ondrel-model", "version": 3, "resonances": []})",
                    "'m' is version 3 of the ondrel-model format; versions 1 and 2 are read"},
        BadDocument{"VersionZero", R"({"format": "ondrel-model", "version": 0, "resonances": []})",
                    "'m' is version 0 of the ondrel-model format; versions 1 and 2 are read"},
        BadDocument{"VersionAsAFraction", R"({"format": "ondrel-model", "version": 2.0, "resonances": []})",
                    "'m' is version 2.0 of the ondrel-model format; versions 1 and 2 are read"},
        BadDocument{"NegativeOnset", version2(R"("onset_s": -0.5, )"), "'m': onset_s is -0.5, not a number at least 0"},
        BadDocument{"OnsetAsText", version2(R"("onset_s": "0.5", )"), "'m': onset_s is a string, not a number"},
        BadDocument{"OnsetAsAnArray", version2(R"("onset_s": [0.5], )"), "'m': onset_s is an array, not a number"},
        BadDocument{"FitNotAnObject", version2(R"("fit": [1], )"), "'m': fit is an array, not an object"},
        BadDocument{"FitWithoutItsResidual", version2(R"("fit": {"bands": []}, )"),
                    "'m': fit has no residual_over_noise"},
        BadDocument{"FitWithoutBands", version2(R"("fit": {"residual_over_noise": 1}, )"), "'m': fit has no bands"},
        BadDocument{"FitBandsNotAnArray", version2(R"("fit": {"residual_over_noise": 1, "bands": {}}, )"),
                    "'m': fit.bands is an object, not an array"},
        BadDocument{"NegativeFitResidual", version2(R"("fit": {"residual_over_noise": -1, "bands": []}, )"),
                    "'m': fit.residual_over_noise is -1, not a number at least 0"},
        BadDocument{"FitResidualAsText", version2(R"("fit": {"residual_over_noise": "1", "bands": []}, )"),
                    "'m': fit.residual_over_noise is a string, not a number"},
        BadDocument{"FitBandNotAnObject", version2(fit_of("1")), "'m': fit band 0 is a number, not an object"},
        BadDocument{"FitBandWithoutHighEdge", version2(fit_of(R"({"low_hz": 1, "residual_over_noise": 1})")),
                    "'m': fit band 0 has no high_hz"},
        BadDocument{"FitBandValueAsText",
                    version2(fit_of(R"({"low_hz": 1, "high_hz": 2, "residual_over_noise": true})")),
                    "'m': fit band 0.residual_over_noise is a boolean, not a number"},
        BadDocument{"NegativeFitBandEdge",
                    version2(fit_of(band12 + R"(, {"low_hz": -1, "high_hz": 2, "residual_over_noise": 1})")),
                    "'m': fit band 1 has a negative low_hz (-1)"},
        BadDocument{"NegativeFitBandResidual",
                    version2(fit_of(R"({"low_hz": 1, "high_hz": 2, "residual_over_noise": -0.25})")),
                    "'m': fit band 0 has a negative residual_over_noise (-0.25)"},
        BadDocument{"FitBandUpsideDown", version2(fit_of(R"({"low_hz": 2.5, "high_hz": 2, "residual_over_noise": 1})")),
                    "'m': fit band 0 has a low_hz (2.5) above its high_hz (2)"},
        // A band reuses the tree of the one before: its keys must not fill in.
        BadDocument{"SecondFitBandLacksWhatTheFirstHad", version2(fit_of(band12 + R"(, {"low_hz": 1, "high_hz": 2})")),
                    "'m': fit band 1 has no residual_over_noise"},
        BadDocument{"NoResonances", R"({"format": "ondrel-model", "version": 1})",
                    "'m': the document has no resonances"},
        BadDocument{"ResonancesNotAnArray", R"({"format": "ondrel-model", "version": 1, "resonances": {}})",
                    "'m': resonances is an object, not an array"},
        BadDocument{"ResonanceNotAnObject", document("3"), "'m': resonance 0 is a number, not an object"},
        BadDocument{"MissingBandwidth", document(R"({"frequency_hz": 440, "amplitude": 0.1})"),
                    "'m': resonance 0 has no bandwidth_hz"},
        BadDocument{"NullAmplitude", document(R"({"frequency_hz": 440, "amplitude": null, "bandwidth_hz": 2})"),
                    "'m': resonance 0 has no amplitude"},
        BadDocument{"FrequencyAsText", document(R"({"frequency_hz": "440", "amplitude": 0.1, "bandwidth_hz": 2})"),
                    "'m': resonance 0.frequency_hz is a string, not a number"},
        BadDocument{"NegativeBandwidth",
                    document("{" + r440 + "}, " + R"({"frequency_hz": 1, "amplitude": 1, "bandwidth_hz": -0.5})"),
                    "'m': resonance 1 has a negative bandwidth_hz (-0.5)"},
        BadDocument{"NegativeFrequency", document(R"({"frequency_hz": -1, "amplitude": 0.1, "bandwidth_hz": 2})"),
                    "'m': resonance 0 has a negative frequency_hz (-1)"},
        BadDocument{"NegativeUncertainty", document("{" + r440 + R"(, "amplitude_std": -1e-3})"),
                    "'m': resonance 0 has a negative amplitude_std (-0.001)"},
        BadDocument{"NegativeSplit", document("{" + r440 + R"(, "split_from": -1})"),
                    "'m': resonance 0.split_from is negative (-1)"},
        BadDocument{"FractionalSplit", document("{" + r440 + R"(, "split_from": 1.5})"),
                    "'m': resonance 0.split_from is the fraction 1.5, not a whole number"},
        BadDocument{"RefinedAsText", document("{" + r440 + R"(, "refined": "yes"})"),
                    "'m': resonance 0.refined is a string, not true or false"},
        BadDocument{"RefinedAsNumber", document("{" + r440 + R"(, "refined": 1})"),
                    "'m': resonance 0.refined is a number, not true or false"},
        BadDocument{"ZeroSampleRate",
                    R"({"format": "ondrel-model", "version": 1, "sound": {"sample_rate": 0}, "resonances": []})",
                    "'m': sound.sample_rate is 0, not a positive number"},
        BadDocument{"ShortSpan", R"({"format": "ondrel-model", "version": 1, "span_s": [1], "resonances": []})",
                    "'m': span_s is not an array of two numbers"},
        BadDocument{"NegativeNoise", R"({"format": "ondrel-model", "version": 1, "noise_rms": -1, "resonances": []})",
                    "'m': noise_rms is -1, not a number at least 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// read_model_file tells a JSON model by its first byte past white space and
// takes the sound's rate and length from it.
TEST(JsonModel, IsReadAsAModelFile) {
  ondrel::test::TempDir dir;
  JsonModel m = full_model();
  const std::string path = dir.file("m.json");
  // The white space in front checks that the format is told by the first byte that is not white
  // space, not by the first byte of the file.
  ondrel::test::write_file(path, "\n\t " + write_json_model(m));
  const ondrel::models::ModelFile file = ondrel::models::read_model_file(path);
  EXPECT_EQ(file.kind, ondrel::models::ModelKind::json);
  EXPECT_STREQ(ondrel::models::model_kind_name(file.kind), "JSON");
  ASSERT_EQ(file.resonances.size(), 2u);
  EXPECT_EQ(file.resonances[0].frequency, 440.01);
  EXPECT_EQ(file.resonances[0].amplitude, 0.2499);
  EXPECT_EQ(file.resonances[0].bandwidth, 1.002);
  EXPECT_EQ(file.sample_rate, 44100.0);
  // Derived from the sound, whose 88200 frames at 44100 per second last 2 seconds.
  EXPECT_EQ(file.duration, 2.0);
  // The onset is copied to the ModelFile with its last bit, not only kept in the JSON form.
  EXPECT_EQ(file.onset_s, 0.5000000000000001);
  ASSERT_TRUE(file.json);
  EXPECT_EQ(file.json->resonances[1].split_from, 7u);
  EXPECT_EQ(ondrel::models::model_phases(file)[0], 1.57);

  // parse_json_model accepts an empty list of resonances, but a model file without any is refused,
  // with a message that names the path. The same path is written again, in place of the first
  // document.
  ondrel::test::write_file(path, R"({"format": "ondrel-model", "version": 1, "resonances": []})");
  try {
    ondrel::models::read_model_file(path);
    FAIL() << "no exception";
  } catch (const model_invalid& e) {
    EXPECT_EQ(std::string(e.what()), "'" + path + "' holds an empty model (no resonance)");
  }
}

}  // namespace
