#include "cli/quoted_text.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "cli/options.hpp"
#include "cli/preset_file.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::cli {
namespace {

struct QuotedCase {
  const char* name;
  std::string text;
  std::string shown;
};

class Quoted : public ::testing::TestWithParam<QuotedCase> {};

// Every row comes out on one line, each escape telling its byte or
// character, and nothing that a terminal would act on passes through.
TEST_P(Quoted, IsOneLineWithItsEscapes) {
  const QuotedCase& c = GetParam();
  const std::string q = quoted(c.text);
  EXPECT_EQ(q, "'" + c.shown + "'");
  EXPECT_EQ(escaped(c.text), c.shown);
  for (const char b : q) {
    const auto u = static_cast<unsigned char>(b);
    EXPECT_FALSE(u < 0x20 || u == 0x7F) << "byte " << int(u) << " in " << q;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, Quoted,
    ::testing::Values(
        QuotedCase{"Plain", "bell.wav", "bell.wav"},
        QuotedCase{"Empty", "", ""},
        QuotedCase{"SpacesAndQuote", "it's a bell.wav", "it's a bell.wav"},
        QuotedCase{"NewLine", "n\nfake: line", "n\\nfake: line"},
        QuotedCase{"CarriageReturn", "good.wav\rbad", "good.wav\\rbad"},
        QuotedCase{"Tab", "a\tb", "a\\tb"},
        QuotedCase{"EscapeSequence", "\x1b[2J\x1b]0;title\x07.wav", "\\x1b[2J\\x1b]0;title\\x07.wav"},
        QuotedCase{"Delete", "a\x7f", "a\\x7f"},
        QuotedCase{"Nul", std::string("a\0b", 3), "a\\x00b"},
        QuotedCase{"Backslash", "C:\\takes\\n.wav", "C:\\\\takes\\\\n.wav"},
        QuotedCase{"Utf8Kept", "cloche-\xc3\xa9t\xc3\xa9-\xe9\x90\x98.wav", "cloche-\xc3\xa9t\xc3\xa9-\xe9\x90\x98.wav"},
        QuotedCase{"FourByteKept", "\xf0\x9f\x94\x94.wav", "\xf0\x9f\x94\x94.wav"},
        QuotedCase{"NotUtf8", "take\xff\xfe.wav", "take\\xff\\xfe.wav"},
        QuotedCase{"Latin1", "caf\xe9.wav", "caf\\xe9.wav"},
        QuotedCase{"CutSequence", "a\xe2\x82", "a\\xe2\\x82"},
        QuotedCase{"Overlong", "\xc0\xaf", "\\xc0\\xaf"},
        QuotedCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        QuotedCase{"C1Control", "a\xc2\x9b" "2Jb", "a\\u009b2Jb"},
        QuotedCase{"NextLine", "a\xc2\x85" "b", "a\\u0085b"},
        QuotedCase{"LineSeparator", "a\xe2\x80\xa8" "b", "a\\u2028b"},
        QuotedCase{"BidiOverride", "evil\xe2\x80\xae" "vaw.exe", "evil\\u202evaw.exe"},
        QuotedCase{"BidiIsolate", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Quoted, TellsApartWhatLooksAlike) {
  // A backslash and an n is not a line feed; \x41 written out is not 'A'.
  EXPECT_NE(quoted("a\\nb"), quoted("a\nb"));
  EXPECT_NE(quoted("\\x41"), quoted("A"));
}

// The options layer echoes what was typed through the same quoting.
TEST(Quoted, OptionMessagesQuoteWhatWasTyped) {
  const OptionSpec specs[] = {{0, 'q', "quiet", nullptr, "q"}, help_option};
  try {
    parse_arguments({"--qu\niet\x1b[1m"}, specs);
    FAIL() << "no error";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()), "unknown option '--qu\\niet\\x1b[1m'");
  }
}

// A directory or a missing file given as a preset is refused with what it
// is, before ondrel's reader could take it for an empty preset.
TEST(PresetFile, RefusesADirectoryAndAMissingFile) {
  const test::TempDir dir;
  const auto message = [](const std::string& path) {
    try {
      refuse_unreadable_preset(path);
    } catch (const Failure& f) {
      EXPECT_EQ(f.status(), Status::input_unreadable);
      return std::string(f.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(message(dir.path().string()), "cannot read preset '" + dir.path().string() + "': it is a directory");
  EXPECT_EQ(message(dir.file("none\n.preset")),
            "cannot read preset '" + dir.file("none\\n.preset") + "': No such file or directory");
  test::write_file(dir.file("ok.preset"), "Analysis_Settings\n");
  EXPECT_EQ(message(dir.file("ok.preset")), "accepted");
}

TEST(PresetFile, TheReadersReasonSaysItForTheName) {
  const std::runtime_error e("'a\nb' is longer than 16 MiB");
  EXPECT_EQ(std::string(preset_reader_failure("a\nb", e).what()), "cannot read preset 'a\\nb': it is longer than 16 MiB");
}

}  // namespace
}  // namespace ondrel::cli
