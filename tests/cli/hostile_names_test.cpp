// Names that could break a message, through the built programs: a file name
// with a line feed, a carriage return, an escape sequence, a backslash or a
// byte that is not UTF-8 comes out of every companion's message on one line,
// quoted and escaped, so that it can neither forge a line of its own nor act
// on the terminal; and a directory given as a preset is said to be one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/driver/process.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel {
namespace {

std::string binary(const std::string& program) {
  const std::string folder = program == "ondrel-preset" ? "presets" : program.substr(std::string("ondrel-").size());
  return std::string(ONDREL_BINARY_DIR) + "/" + folder + "/" + program;
}

// A name and how every message must show it (the escapes written out).
struct HostileName {
  const char* kind;
  std::string name;
  std::string shown;
};

const HostileName hostile_names[] = {
    {"NewLine", "n\nfake: line", "n\\nfake: line"},
    {"CarriageReturn", "good.wav\rbad", "good.wav\\rbad"},
    {"EscapeSequence", "\x1b[31mred\x1b[0m\x1b]0;title\x07", "\\x1b[31mred\\x1b[0m\\x1b]0;title\\x07"},
    {"Backslash", "back\\slash", "back\\\\slash"},
    {"NotUtf8", "caf\xe9", "caf\\xe9"},
};

// The files a row may use, made once per row in its own folder.
struct Files {
  test::TempDir dir;
  std::string sound = dir.file("bell.wav");
  std::string model = dir.file("bell.max");
  std::string preset = dir.file("one.preset");
  std::string folder = dir.file("a.preset");  // a directory
  Files() {
    test::write_sound(sound, test::decaying_modes({{440.0, 0.5, 3.0}}, 44100.0, 22050), 44100);
    test::write_file(model, "0, 440.000000 0.250000 3.000000;\n");
    test::write_file(preset, "Analysis_Settings\nOut_Typing\nFormat_Max No Yes\n");
    std::filesystem::create_directory(folder);
  }
};

struct Row {
  std::string name;
  std::string program;
  // The arguments, given the files and the path of the hostile name.
  std::function<std::vector<std::string>(const Files&, const std::string&)> args;
  int status;
  // The one message line, given the path as it must be shown.
  std::function<std::string(const Files&, const std::string&)> message;
  std::string hostile;  // raw
  std::string shown;    // escaped
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class HostileNames : public testing::TestWithParam<Row> {};

TEST_P(HostileNames, MakeOneQuotedLine) {
  const Row& row = GetParam();
  const Files f;
  const test::TempDir scratch;
  const std::string out_folder = f.dir.file("out");
  std::filesystem::create_directory(out_folder);
  const test::ProcessResult r =
      test::run_process(binary(row.program), row.args(f, f.dir.file(row.hostile)), scratch.path().string());
  EXPECT_EQ(r.status, row.status) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, row.program + ": " + row.message(f, f.dir.file(row.shown)) + "\n");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(out_folder));
}

const std::string no_such = ": No such file or directory";

std::vector<Row> rows() {
  std::vector<Row> all;
  const auto out = [](const Files& f, const char* name) { return f.dir.file(std::string("out/") + name); };
  for (const HostileName& h : hostile_names) {
    const std::string k = h.kind;
    const auto add = [&](const std::string& program, auto args, int status, auto message) {
      std::string name = program.substr(std::string("ondrel-").size()) + "_" + k;
      all.push_back(Row{name, program, args, status, message, h.name, h.name});
      all.back().shown = h.shown;
    };
    add(
        "ondrel-render", [=](const Files& f, const std::string& p) { return std::vector<std::string>{p, out(f, "o.wav")}; },
        2, [](const Files&, const std::string& p) { return "cannot read '" + p + "'" + no_such; });
    add(
        "ondrel-export",
        [=](const Files& f, const std::string& p) { return std::vector<std::string>{"--to", "json", p, out(f, "o")}; },
        2, [](const Files&, const std::string& p) { return "cannot read '" + p + "'" + no_such; });
    add(
        "ondrel-refine",
        [=](const Files& f, const std::string& p) {
          return std::vector<std::string>{"-S", p, "-M", f.model, "-O", "j", out(f, "o")};
        },
        2, [](const Files&, const std::string& p) { return "cannot open sound '" + p + "'" + no_such; });
    add(
        "ondrel-plot",
        [=](const Files& f, const std::string& p) {
          return std::vector<std::string>{"-S", f.sound, "-P", p, out(f, "o.svg")};
        },
        2, [](const Files&, const std::string& p) { return "cannot read preset '" + p + "'" + no_such; });
    add(
        "ondrel-preset", [](const Files&, const std::string& p) { return std::vector<std::string>{"check", p}; }, 2,
        [](const Files&, const std::string& p) { return "cannot read preset '" + p + "'" + no_such; });
    all.back().name = "preset_check_" + k;
    add(
        "ondrel-preset", [](const Files&, const std::string& p) { return std::vector<std::string>{"suggest", p}; }, 2,
        [](const Files&, const std::string& p) { return "cannot open sound '" + p + "'" + no_such; });
    all.back().name = "preset_suggest_" + k;
    // A name in an output that cannot be written: its folder is missing.
    // refine refuses it before any work: before it would find its sound
    // missing.
    add(
        "ondrel-render",
        [=](const Files& f, const std::string& p) { return std::vector<std::string>{f.model, p + "/o.wav"}; }, 4,
        [](const Files&, const std::string& p) { return "cannot write '" + p + "/o.wav'" + no_such; });
    all.back().name = "render_output_" + k;
    add(
        "ondrel-refine",
        [=](const Files& f, const std::string& p) {
          return std::vector<std::string>{"-S", f.dir.file("absent.wav"), "-M", f.model, "-O", "j", p + "/o"};
        },
        4, [](const Files&, const std::string& p) { return "cannot write '" + p + "/o.json'" + no_such; });
    all.back().name = "refine_output_" + k;
  }
  // A directory given as a preset, refused as one before anything else
  // (check with its own status 2, the others with "input unreadable").
  const auto directory = [](const Files& f, const std::string&) {
    return "cannot read preset '" + f.folder + "': it is a directory";
  };
  all.push_back(Row{"refine_preset_directory", "ondrel-refine",
                    [=](const Files& f, const std::string&) {
                      return std::vector<std::string>{"-S", f.sound, "-P", f.folder, "-O", "j", out(f, "o")};
                    },
                    2, directory, "", ""});
  all.push_back(Row{"plot_preset_directory", "ondrel-plot",
                    [=](const Files& f, const std::string&) {
                      return std::vector<std::string>{"-S", f.sound, "-P", f.folder, out(f, "o.svg")};
                    },
                    2, directory, "", ""});
  all.push_back(Row{"preset_check_directory", "ondrel-preset",
                    [](const Files& f, const std::string&) { return std::vector<std::string>{"check", f.folder}; }, 2,
                    directory, "", ""});
  all.push_back(Row{"preset_check_directory_with_sound", "ondrel-preset",
                    [](const Files& f, const std::string&) {
                      return std::vector<std::string>{"check", f.folder, "-S", f.dir.file("absent.wav")};
                    },
                    2, directory, "", ""});
  all.push_back(Row{"preset_show_directory", "ondrel-preset",
                    [](const Files& f, const std::string&) { return std::vector<std::string>{"show", f.folder}; }, 2,
                    directory, "", ""});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileNames, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// A value of an option is user text too: each program's refusal shows it
// escaped, then the hint at --help (a usage error of show: status 1, the
// companions' table).
struct ValueRow {
  const char* name;
  std::string program;
  std::vector<std::string> args;  // "@" is the hostile value
  std::string option;
};

void PrintTo(const ValueRow& r, std::ostream* os) { *os << r.name; }

class HostileValues : public testing::TestWithParam<ValueRow> {};

TEST_P(HostileValues, AreShownEscapedOnTheMessagesLine) {
  const ValueRow& row = GetParam();
  const test::TempDir scratch;
  const std::string value = "1\n\x1b[2J";
  std::vector<std::string> args = row.args;
  std::replace(args.begin(), args.end(), std::string("@"), value);
  const test::ProcessResult r = test::run_process(binary(row.program), args, scratch.path().string());
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string head = row.program + ": invalid value '1\\n\\x1b[2J' for option " + row.option + " (";
  EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  EXPECT_NE(r.err.find(")\nTry '" + row.program + " --help' for more information.\n"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileValues,
    testing::Values(ValueRow{"render", "ondrel-render", {"--phase", "@", "m.max", "o.wav"}, "--phase"},
                    ValueRow{"export", "ondrel-export", {"--to", "@", "m.max", "o"}, "--to"},
                    ValueRow{"refine", "ondrel-refine", {"-S", "s.wav", "-M", "m.max", "-O", "@", "o"}, "--outputs"},
                    ValueRow{"plot", "ondrel-plot", {"-S", "s.wav", "-P", "p", "--channel", "@", "o.svg"},
                             "--channel"},
                    ValueRow{"preset", "ondrel-preset", {"show", "p", "--duration", "@"}, "--duration"}),
    [](const testing::TestParamInfo<ValueRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ondrel
