// JSON model files built to break the reader: text after the document, NUL
// bytes, literals of a megabyte, counts out of range, a byte-order mark;
// each refused as an invalid model with one short line, or read right. And
// a model of a million resonances, read back value for value.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "models/model_file.hpp"
#include "models/model_json.hpp"
#include "models/text_excerpt.hpp"

namespace {

using ondrel::models::JsonModel;
using ondrel::models::JsonResonance;
using ondrel::models::ModelFile;
using ondrel::models::ModelKind;
using ondrel::models::model_invalid;
using ondrel::models::parse_model_file;

// Feeds whole documents, held as byte strings, to parse_model_file and checks either the exact
// text of the model_invalid it throws or the values in the ModelFile it returns. The small strings
// and document() are pieces that the case tables splice together, so the byte offsets and columns
// in the expected messages follow from their lengths. The refusal, readable and excerpt cases each
// have a struct, a fixture and one parameterized body, while the value tests build their input in
// place. The excerpt cases call excerpt() directly, to pin down the same cutting and escaping that
// the refusal messages show.
const std::string bom = "\xEF\xBB\xBF";
// This is 58 bytes long, braces included, and the offsets written out in the cases rest on that
// length, so a change to its spacing moves them.
const std::string r440 = R"({"frequency_hz": 440, "amplitude": 0.1, "bandwidth_hz": 2})";

// A document of resonances (each an object's text) and other top-level keys.
std::string document(const std::string& resonances, const std::string& more = "") {
  // The text in more goes between the version and the resonances and must end with its own comma
  // and space. With more empty, 56 bytes come before the first resonance, so after the 17 bytes of
  // {"frequency_hz": and its space the value stands at column 56 + 17 + 1 = 74, the column in
  // several expected messages. A "resonances" key inside more gives a document with that key
  // twice, this one being the last.
  return R"({"format": "ondrel-model", "version": 1, )" + more + R"("resonances": [)" + resonances + "]}";
}

// The size is 56 bytes of prefix, 58 of r440 and 2 of closing brackets. It is also the zero-based
// offset of the first byte after the document, which the trailing-text cases expect. It has to
// stay below r440, because objects at namespace scope in one source file are initialized in the
// order of their definitions.
const std::string one = document(r440);  // 116 bytes
// The note's value holds brackets of both kinds and an escaped quote, so a search for the
// document's end that counted brackets without following strings would stop too early. The entry
// adds 19 bytes, which makes noted.size() 135, the offset expected for the stray bracket after it.
const std::string noted = document(r440, R"("note": "}]{[\"}", )");
// A million digits are far beyond the largest double, about 1.8e308, even before a case adds e400.
// The literal is 1000004 bytes with that exponent and 1000001 with a minus sign, the lengths that
// the expected excerpts give.
const std::string megabyte_digits(1000000, '7');

struct Hostile {
  // Becomes the last part of the GoogleTest name, so it must be unique within its table and hold
  // only letters, digits and underscores.
  const char* name;
  // Some cases hold NUL bytes. Those are built with an explicit length, because a std::string made
  // from a bare literal ends at the first NUL and the rest of the case would be lost.
  std::string bytes;
  std::string message;  // the whole of it, for a file named m
};

// GoogleTest finds this overload through the namespace of its argument and prints a case by its
// name. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

class HostileJsonModel : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileJsonModel, IsRefusedAsAnInvalidModelInOneShortLine) {
  try {
    parse_model_file(GetParam().bytes, "m");
    // Reached only when the parser accepts the bytes. An exception of another type passes the
    // handler below, and GoogleTest then reports it as a failure of the case.
    FAIL() << "no exception";
  } catch (const model_invalid& e) {
    const std::string what = e.what();
    EXPECT_EQ(what, GetParam().message);
    // Line breaks taken from the input must come out escaped: the tail "\n garbage\n" is quoted as
    // garbage followed by a backslash and an n.
    EXPECT_EQ(what.find('\n'), std::string::npos);
    // The bound holds for the megabyte inputs too, since a quoted text is cut at about 40 bytes
    // and followed by its full length.
    EXPECT_LT(what.size(), 300u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileJsonModel,
    ::testing::Values(
        Hostile{"NulThenJunkAfterTheDocument", one + std::string("\0junk", 5),
                "'m' is not valid JSON ('\\u0000junk' follows the document at byte 116)"},
        Hostile{"NulAloneAfterTheDocument", one + "\n" + std::string(1, '\0'),
                "'m' is not valid JSON ('\\u0000' follows the document at byte 117)"},
        Hostile{"WordAfterTheDocument", one + "\n garbage\n",
                "'m' is not valid JSON ('garbage\\n' follows the document at byte 118)"},
        Hostile{"SecondDocument", one + "{}", "'m' is not valid JSON ('{}' follows the document at byte 116)"},
        Hostile{"LongTailAfterTheDocument", one + " " + std::string(5000, 'x'),
                "'m' is not valid JSON ('" + std::string(40, 'x') +
                    "... (5000 bytes)' follows the document at byte 117)"},
        Hostile{"BracketsInStringsDoNotEndTheDocument", noted + "]",
                "'m' is not valid JSON (']' follows the document at byte " + std::to_string(noted.size()) + ")"},
        Hostile{"NulBetweenTokens", std::string("{\"format\": \0\"ondrel-model\"}", 27),
                "'m' is not valid JSON (a NUL byte at byte 11)"},
        Hostile{"NulInsideAString", std::string("{\"format\": \"ondrel\0model\"}", 26),
                "'m' is not valid JSON (a NUL byte at byte 18)"},
        Hostile{"MegabyteNumberLiteral",
                document(R"({"frequency_hz": )" + megabyte_digits + R"(e400, "amplitude": 0.1, "bandwidth_hz": 2})"),
                "'m' is not valid JSON (number overflow parsing '" + std::string(40, '7') +
                    "... (1000004 bytes)')"},
        Hostile{"MegabyteNegativeNumberLiteral", document(R"({"frequency_hz": -)" + megabyte_digits + "}"),
                "'m' is not valid JSON (number overflow parsing '-" + std::string(39, '7') +
                    "... (1000001 bytes)')"},
        Hostile{"MegabyteFormatString", "{\"format\": \"" + std::string(1000000, 'f') + "\", \"version\": 1}",
                "'m' is not an ondrel-model JSON document (\"format\" is \"" + std::string(40, 'f') +
                    "... (1000000 bytes)\")"},
        // The string's excerpt shows its control characters escaped and
        // keeps the "é" that crosses the 40th byte whole.
        Hostile{"FormatStringOfControlsAndUtf8", "{\"format\": \"\\t\\n" + std::string(35, 'o') + "\xC3\xA9 and more\"}",
                "'m' is not an ondrel-model JSON document (\"format\" is \"\\t\\n" + std::string(35, 'o') +
                    "\xC3\xA9... (48 bytes)\")"},
        Hostile{"StringWithARawControlCharacter",
                document(R"({"frequency_hz": ")" + std::string(60, 'a') + "\x01\"}"),
                "'m' is not valid JSON (parse error at line 1, column 135: a control character (\\u0001) in a "
                "string, where JSON allows it only as an escape)"},
        Hostile{"ByteOrderMarkAndAnOpenBrace", bom + "{",
                "'m' is not valid JSON (parse error at line 1, column 5: expected a key in quotes, found the end of "
                "the text)"},
        Hostile{"StringNotClosed", "{\"format\": \"ondrel-model",
                "'m' is not valid JSON (parse error at line 1, column 12: a string not closed before the end of the "
                "text)"},
        Hostile{"EscapeJsonDoesNotHave", R"({"format": "ondrel\model"})",
                "'m' is not valid JSON (parse error at line 1, column 19: an escape that JSON does not have "
                "'\\model' in a string)"},
        Hostile{"LoneLowSurrogate", R"({"format": "\udc00"})",
                "'m' is not valid JSON (parse error at line 1, column 13: a lone low surrogate in a string)"},
        Hostile{"HighSurrogateAlone", R"({"format": "\ud83cx"})",
                "'m' is not valid JSON (parse error at line 1, column 13: a high surrogate not followed by a low one "
                "in a string)"},
        Hostile{"ShortUnicodeEscape", R"({"format": "\u12"})",
                "'m' is not valid JSON (parse error at line 1, column 13: a \\u escape without four hex digits in a "
                "string)"},
        Hostile{"ByteThatIsNotUtf8InAString", "{\"format\": \"ondrel\xFF\"}",
                "'m' is not valid JSON (parse error at line 1, column 19: a byte that is not UTF-8 (\\xff) in a "
                "string)"},
        Hostile{"NumberWithoutDigitsAfterThePoint", document(R"({"frequency_hz": 1.e3})"),
                "'m' is not valid JSON (parse error at line 1, column 74: a malformed number '1.e3')"},
        Hostile{"NumberWithALeadingPlus", document(R"({"frequency_hz": +1})"),
                "'m' is not valid JSON (parse error at line 1, column 74: expected a value, found '+1')"},
        Hostile{"TrailingCommaInAnArray", document(r440 + ","),
                "'m' is not valid JSON (parse error at line 1, column 116: expected a value, found ']')"},
        Hostile{"KeyWithoutColon", "{\n  \"format\" \"ondrel-model\"}",
                "'m' is not valid JSON (parse error at line 2, column 12: expected ':', found '\"ondrel-model')"},
        // Where nlohmann's parser stops is not where the fault begins: a
        // misspelt literal, a surrogate escape and a number are told from
        // their first byte, and a string or a number where none belongs as
        // what was found.
        Hostile{"MisspeltLiteral", document(R"({"frequency_hz": nul})"),
                "'m' is not valid JSON (parse error at line 1, column 74: expected a value, found 'nul')"},
        Hostile{"HighSurrogateBeforeAnotherEscape", document(R"({"frequency_hz": "\ud83c\n"})"),
                "'m' is not valid JSON (parse error at line 1, column 75: a high surrogate not followed by a low one "
                "in a string)"},
        Hostile{"HighSurrogateBeforeAnEscapeThatIsNotLow", document(R"({"frequency_hz": "\ud83c\u0041"})"),
                "'m' is not valid JSON (parse error at line 1, column 75: a high surrogate not followed by a low one "
                "in a string)"},
        Hostile{"LowSurrogateEscapeCutShort", document(R"({"frequency_hz": "\ud83c\udf"})"),
                "'m' is not valid JSON (parse error at line 1, column 81: a \\u escape without four hex digits in a "
                "string)"},
        Hostile{"NumberEndedByAControlCharacter", document("{\"frequency_hz\": 1.\x01}"),
                "'m' is not valid JSON (parse error at line 1, column 74: a malformed number '1.\\u0001')"},
        Hostile{"NumberForAKey", "{1: 2}",
                "'m' is not valid JSON (parse error at line 1, column 2: expected a key in quotes, found '1')"},
        Hostile{"MalformedStringWhereAColonBelongs", "{\"format\" \"a\x01\"}",
                "'m' is not valid JSON (parse error at line 1, column 11: expected ':', found '\"a\\u0001')"},
        // The parser's message quotes the input, which may read like the
        // message itself.
        Hostile{"InputThatReadsLikeAParserMessage", R"({"attempting to parse an empty input; expected ','" x})",
                "'m' is not valid JSON (parse error at line 1, column 53: expected ':', found 'x')"},
        Hostile{"StringAfterTheDocument", one + " \"x y\"",
                "'m' is not valid JSON ('\"x y\"' follows the document at byte 117)"},
        Hostile{"LiteralAfterTheDocument", one + "true", "'m' is not valid JSON ('true' follows the document at byte 116)"},
        Hostile{"MisspeltLiteralAfterTheDocument", one + "\nnul",
                "'m' is not valid JSON ('nul' follows the document at byte 117)"},
        Hostile{"FramesOfTenToThe300", document(r440, R"("sound": {"frames": 1e300}, )"),
                "'m': sound.frames is 1e+300, out of range for a frame count"},
        Hostile{"FramesBeyondSigned64Bits", document(r440, R"("sound": {"frames": 9223372036854775808}, )"),
                "'m': sound.frames is 9223372036854775808, out of range for a frame count"},
        Hostile{"FramesWrittenAsAFractionBeyondTwoTo53", document(r440, R"("sound": {"frames": 1e16}, )"),
                "'m': sound.frames is 1e+16, out of range for a frame count"},
        Hostile{"FramesWithAFraction", document(r440, R"("sound": {"frames": 0.5}, )"),
                "'m': sound.frames is the fraction 0.5, not a whole number"},
        Hostile{"NegativeFramesWrittenAsAFraction", document(r440, R"("sound": {"frames": -2e3}, )"),
                "'m': sound.frames is negative (-2000)"},
        Hostile{"SplitFromOfTenToThe300",
                document(R"({"frequency_hz": 440, "amplitude": 0.1, "bandwidth_hz": 2, "split_from": 1e300})"),
                "'m': resonance 0.split_from is 1e+300, out of range for an index"},
        Hostile{"SplitFromBeyond64Bits",
                document(R"({"frequency_hz": 440, "amplitude": 0.1, "bandwidth_hz": 2, "split_from": 2e19})"),
                "'m': resonance 0.split_from is 2e+19, out of range for an index"},
        // The reader reuses one resonance's tree for the next: a key of the
        // first must not fill in for the second.
        Hostile{"SecondResonanceLacksWhatTheFirstHad",
                document(r440 + R"(, {"frequency_hz": 441, "amplitude": 0.1})"),
                "'m': resonance 1 has no bandwidth_hz"},
        // Keys are checked in one order whatever order they are written in.
        Hostile{"BadResonanceWrittenBeforeABadVersion", R"({"resonances": [3], "format": "ondrel-model", "version": 3})",
                "'m' is version 3 of the ondrel-model format; versions 1 and 2 are read"},
        Hostile{"BadFitBandWrittenBeforeABadVersion",
                R"({"fit": {"bands": [3], "residual_over_noise": 1}, "format": "ondrel-model", "version": 3})",
                "'m' is version 3 of the ondrel-model format; versions 1 and 2 are read"},
        Hostile{"BadFitBandWrittenBeforeTheFitsResidual",
                R"({"fit": {"bands": [3], "residual_over_noise": "x"}, "format": "ondrel-model", "version": 2, )"
                R"("resonances": []})",
                "'m': fit.residual_over_noise is a string, not a number"},
        // Only the document's own fit has its bands streamed: the same keys
        // nested elsewhere are ordinary values, and checked as nothing.
        Hostile{"BandsOfAFitNestedInAResonance",
                R"({"format": "ondrel-model", "version": 2, "resonances": [{"frequency_hz": 440, "amplitude": 0.1, )"
                R"("fit": {"bands": [3]}}]})",
                "'m': resonance 0 has no bandwidth_hz"},
        Hostile{"ObjectNestedThirtyThreeDeep",
                document(r440, R"("x": )" + std::string(32, '[') + std::string(32, ']') + ", "),
                "'m' is not valid JSON (nested deeper than 32 levels)"},
        Hostile{"ByteOrderMarkOfAnotherEncoding", "\xFE\xFF" + one,
                "'m' is not a model (neither SDIF nor max text)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Readable {
  const char* name;
  std::string bytes;
  // A case needs at least one resonance, and its last one must be at 440 Hz, because the test body
  // reads back() and compares it with that frequency.
  std::size_t resonances;
};

void PrintTo(const Readable& c, std::ostream* os) { *os << c.name; }

class ReadableJsonModel : public ::testing::TestWithParam<Readable> {};

TEST_P(ReadableJsonModel, IsReadAsJson) {
  const ModelFile model = parse_model_file(GetParam().bytes, "m");
  // A byte-order mark or white space in front must not make the reader take the bytes for one of
  // the other model formats.
  EXPECT_EQ(model.kind, ModelKind::json);
  EXPECT_EQ(model.resonances.size(), GetParam().resonances);
  EXPECT_EQ(model.resonances.back().frequency, 440.0);
}

// In the repeated-key case the first array has two resonances and the second has one. Keeping the
// first would give 2 and appending would give 3, so a count of 1 shows that the later array
// replaces the earlier. NestedThirtyTwoDeep is the document's object plus 31 arrays, the deepest
// nesting accepted; one array more is among the refusals above. The case with the format written
// last shows that resonances may be met before the keys that identify the document.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadableJsonModel,
    ::testing::Values(Readable{"ByteOrderMarkFirst", bom + one, 1},
                      Readable{"ByteOrderMarkThenWhiteSpace", bom + " \r\n\t" + one, 1},
                      Readable{"WhiteSpaceAfterTheDocument", one + " \r\n\t\n", 1},
                      Readable{"RepeatedResonancesKeepTheLast",
                               document(r440, R"("resonances": [{"frequency_hz": 1, "amplitude": 0.1, )"
                                              R"("bandwidth_hz": 2}, )" + r440 + "], "),
                               1},
                      Readable{"NestedThirtyTwoDeep",
                               document(r440, R"("x": )" + std::string(31, '[') + std::string(31, ']') + ", "), 1},
                      Readable{"ResonancesWrittenBeforeTheFormat",
                               R"({"resonances": [)" + r440 + R"(], "version": 1, "format": "ondrel-model"})", 1},
                      Readable{"UnknownKeysAndValuesNestedInAResonance",
                               document(r440 + R"(, {"frequency_hz": 440, "amplitude": 0.1, "bandwidth_hz": 2, )"
                                               R"("extra": {"a": [1, [2, {"b": null}]]}})"),
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

// JSON has one kind of number: a frame count written 88200.0 or 8.82e4 is
// the whole number it denotes.
TEST(HostileJsonModelValues, AWholeNumberWrittenAsAFractionIsThatNumber) {
  for (const char* frames : {"88200.0", "8.82e4", "88200"}) {
    SCOPED_TRACE(frames);
    const ModelFile model = parse_model_file(
        document(r440, std::string(R"("sound": {"sample_rate": 44100, "frames": )") + frames + "}, "), "m");
    // Fatal, because the next lines dereference both.
    ASSERT_TRUE(model.json && model.json->sound);
    EXPECT_EQ(model.json->sound->frames, 88200);
    // The length is derived from the sound entry: 88200 frames at 44100 per second last 2 seconds.
    EXPECT_EQ(model.duration, 2.0);
  }
}

// Escapes, surrogate pairs and UTF-8 decode to the characters they stand for.
TEST(HostileJsonModelValues, StringsDecodeToTheirCharacters) {
  // The first literal is raw, so the parser receives the backslash escapes themselves; the second
  // holds the UTF-8 bytes directly. The pair d83c, dfb5 stands for 0x10000 + 0x3c x 0x400 + 0x3b5
  // = U+1F3B5, so it must decode to the same four bytes, F0 9F 8E B5, that follow unescaped.
  const ModelFile model = parse_model_file(
      document(r440, R"("sound": {"path": "a\"b\\c\/d\b\f\n\r\t\u0000\u00e9\u20AC\ud83c\udfb5 )"
                     "\xC3\xA9\xF0\x9F\x8E\xB5\"}, "),
      "m");
  ASSERT_TRUE(model.json && model.json->sound && model.json->sound->path);
  // The length is given because the expected text holds a NUL. It is 7 bytes up to the d, 5
  // control characters, the NUL, 2 + 3 + 4 for the escaped characters, a space, and 2 + 4 for the
  // unescaped ones: 29.
  EXPECT_EQ(*model.json->sound->path, std::string("a\"b\\c/d\b\f\n\r\t\0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5 "
                                                  "\xC3\xA9\xF0\x9F\x8E\xB5",
                                                  29));
}

// Every number is the double nearest to what is written, whatever its form;
// one below the smallest subnormal is 0, as a correctly rounding reader has it.
TEST(HostileJsonModelValues, NumbersReadAsTheNearestDouble) {
  // The values sit at the edges of the format: 5e-324 is the smallest subnormal,
  // 1.7976931348623157e308 the largest finite double, and 18446744073709551616 is 2^64, one more
  // than an unsigned 64-bit integer can hold, so it has to be read as a double. An underflow such
  // as 1e-400 is accepted, while an overflow such as e400 is refused.
  const std::vector<std::pair<std::string, double>> cases{
      {"0.30000000000000004", 0.30000000000000004}, {"5e-324", 5e-324},  {"1E2", 100.0},
      {"1.7976931348623157e308", 1.7976931348623157e308}, {"1e-400", 0.0}, {"18446744073709551616", 0x1p64},
      {"-0", 0.0}, {"123456789012345678901234567890", 1.2345678901234568e29}, {"0.1e+1", 1.0}};
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    const ModelFile model =
        parse_model_file(document(R"({"frequency_hz": )" + text + R"(, "amplitude": 0.5, "bandwidth_hz": 1})"), "m");
    // Exact equality, so a result off by one unit in the last place fails. Since -0 equals 0.0,
    // that case shows that a negative zero is not refused as a negative frequency.
    EXPECT_EQ(model.resonances.at(0).frequency, value);
  }
}

// A million resonances, each with values of its own (17 significant digits,
// phases, uncertainties, some splits), written and read back exactly.
TEST(HostileJsonModelValues, AMillionResonancesReadBack) {
  constexpr std::size_t count = 1000000;
  JsonModel written;
  written.resonances.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double k = double(i);
    // The frequencies run from 20 to just under 20020 Hz, the amplitudes from 1 down to 1e-6 and
    // the bandwidths from 0.1 to about 1.1, so no value is negative and the writer has nothing to
    // refuse.
    JsonResonance r = ondrel::models::json_resonance(20.0 + k * 0.019999999999999997, 1.0 / (1.0 + k), 0.1 + k * 1e-6);
    r.phase_rad = -3.0 + k * 6e-6;
    r.frequency_std_hz = k * 1e-9;
    // One resonance in a thousand gets an index: i = 999 gets 0, i = 1999 gets 1 and i = 999999
    // gets 999. The others leave it empty, and that has to survive the round trip as well.
    if (i % 1000 == 999) r.split_from = i / 1000;
    written.resonances.push_back(r);
  }
  const ModelFile model = parse_model_file(ondrel::models::write_json_model(written), "m");
  ASSERT_TRUE(model.json);
  ASSERT_EQ(model.resonances.size(), count);
  // Both lists are indexed up to count below, so a short one must end the test here. The model
  // carries its resonances twice, as plain ones and in their JSON form, and the loop expects the
  // same order in both.
  ASSERT_EQ(model.json->resonances.size(), count);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const JsonResonance& w = written.resonances[i];
    const JsonResonance& r = model.json->resonances[i];
    // The optionals are compared together with their presence: at i = 0 frequency_std_hz is a set
    // 0, which differs from an empty one. The two uncertainties that were not set must come back
    // empty, not filled from elsewhere.
    const bool same = r.frequency_hz == w.frequency_hz && r.amplitude == w.amplitude &&
                      r.bandwidth_hz == w.bandwidth_hz && r.phase_rad == w.phase_rad && r.level_db == w.level_db &&
                      r.frequency_std_hz == w.frequency_std_hz && !r.amplitude_std && !r.bandwidth_std_hz &&
                      r.split_from == w.split_from && model.resonances[i].frequency == w.frequency_hz;
    // The increment runs only for a mismatch, so wrong counts them all while just the first five
    // are printed. A systematic error would otherwise report a million failures.
    if (!same && wrong++ < 5) ADD_FAILURE() << "resonance " << i << " reads back otherwise";
  }
  EXPECT_EQ(wrong, 0u);
}

struct Excerpted {
  const char* name;
  std::string text;
  // The bare result of excerpt(), without the quotes that the refusal messages put around it.
  std::string shown;
};

void PrintTo(const Excerpted& c, std::ostream* os) { *os << c.name; }

class TextExcerpt : public ::testing::TestWithParam<Excerpted> {};

TEST_P(TextExcerpt, IsShortOneLineAndValidUtf8) { EXPECT_EQ(ondrel::models::excerpt(GetParam().text), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TextExcerpt,
    ::testing::Values(Excerpted{"ShortTextAsItIs", "12.5e3", "12.5e3"},
                      Excerpted{"FortyBytesAsTheyAre", std::string(40, 'a'), std::string(40, 'a')},
                      Excerpted{"LongerCutWithItsLength", std::string(41, 'a'), std::string(40, 'a') + "... (41 bytes)"},
                      // A three-byte character that begins at byte 39 is kept whole.
                      Excerpted{"Utf8SequenceNeverSplit", std::string(39, 'a') + "\xE2\x82\xAC" + "b",
                                std::string(39, 'a') + "\xE2\x82\xAC... (43 bytes)"},
                      Excerpted{"ControlCharactersEscaped", std::string("a\tb\nc\rd\0e\x1f\x7f", 11),
                                "a\\tb\\nc\\rd\\u0000e\\u001f\\u007f"},
                      Excerpted{"C1ControlEscaped", "x\xC2\x9By", "x\\u009by"},
                      Excerpted{"BytesThatAreNotUtf8", "\xFF\xC3(\xED\xA0\x80\xF0\x9F\x8E\xB5",
                                "\\xff\\xc3(\\xed\\xa0\\x80\xF0\x9F\x8E\xB5"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
