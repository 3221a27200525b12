// ondrel-export end to end, in process: its command line, its messages and
// statuses, and the files it writes or, on any failure, does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/quoted_text.hpp"
#include "export/run.hpp"
#include "models/model_file.hpp"
#include "models/model_json.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using ondrel::test::TempDir;

// The two streams are kept apart so that a test can demand the exact text of one and the silence
// of the other. The status values the tests tell apart are 1 for a command line refused, 2 for a
// model that cannot be read, 3 for a model refused for its content and 4 for an output that cannot
// be written.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// Puts the program's name before args, as a shell would: two arguments make an argc of 3. The
// pointers in argv borrow the strings of args, which must outlive the call to run.
Result run_export(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"ondrel-export"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out;
  std::ostringstream err;
  const int status = ondrel::exporting::run(int(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

// After the index come the frequency, the amplitude and the bandwidth. One test also compares the
// file with this text byte for byte, to show that a refused export left the model as it was.
const char* two_modes_max = "0, 440.000000 0.100000 2.000000;\n1, 1000.000000 0.050000 4.000000;\n";

TEST(ExportCli, ExportsEveryFormatByExtensionOrByName) {
  TempDir dir;
  ondrel::test::write_file(dir.file("m.max"), two_modes_max);
  for (const char* name : {"m.json", "m.csv", "m.dsp", "m.csd", "m.scd", "m.pd", "m.txt"}) {
    SCOPED_TRACE(name);
    const Result r = run_export({dir.file("m.max"), dir.file(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("exported 2 resonances of the max model '")) << r.out;
    // This asks only that something was written; the content is looked at below for CSV and JSON,
    // and for the engines in tests of their own.
    EXPECT_FALSE(ondrel::test::read_file(dir.file(name)).empty());
  }
  // The name "table" has no extension to tell the format from, so --to must. With -q the report on
  // standard output disappears altogether.
  const Result named = run_export({"-q", "--to", "csv", dir.file("m.max"), dir.file("table")});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "");
  EXPECT_TRUE(ondrel::test::read_file(dir.file("table")).starts_with("frequency_hz,"));
  // What it writes as JSON it reads back as the same model.
  const ondrel::models::ModelFile back = ondrel::models::read_model_file(dir.file("m.json"));
  // An assertion that stops the test, because the lines below index the second resonance and would
  // read past a shorter list.
  ASSERT_EQ(back.resonances.size(), 2u);
  // Compared exactly, not nearly: the JSON text must hold enough digits for 1000 and 0.05 to come
  // back as the same doubles.
  EXPECT_EQ(back.resonances[1].frequency, 1000.0);
  EXPECT_EQ(back.resonances[1].amplitude, 0.05);
}

// Both options succeed without any operand and answer on standard output, where a usage error
// would go to standard error.
TEST(ExportCli, HelpAndVersion) {
  const Result help = run_export({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: ondrel-export [options] <model> <output>\n"));
  EXPECT_NE(help.out.find("  csound model.csd                          (in its folder)\n"), std::string::npos);
  const Result version = run_export({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("ondrel-export (ondrel) ")) << version.out;
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  // Only the part that varies, between the program's name and the newline; the test adds the
  // prefix and the closing hint, so the whole of standard error is compared.
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failure would print the parameter as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class ExportUsage : public testing::TestWithParam<UsageCase> {};

// No case creates the model it names. Status 1, rather than the 2 of an unreadable model,
// therefore also shows that the command line is judged before the model is opened.
TEST_P(ExportUsage, IsRefusedWithItsMessage) {
  const Result r = run_export(GetParam().args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ondrel-export: " + GetParam().message + "\nTry 'ondrel-export --help' for more information.\n");
}

// Each value lies just where a check could slip: "max" is a format that is read but not exported,
// 0 is the first count too small, and nan passes a range test written as two rejecting
// comparisons, since every ordered comparison with it is false. The case names become part of the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportUsage,
    testing::Values(
        UsageCase{"UnknownFormat", {"--to", "max", "m.max", "o"},
                  "invalid value 'max' for option --to (json, csv, faust, csound, sc, pd or resonators, a comma-separated list of them, or all)"},
        UsageCase{"NoFormatFromExtension", {"m.max", "out.wav"},
                  "cannot tell the format of 'out.wav' (use --to, or one of .json .csv .dsp .csd .scd .pd .txt)"},
        UsageCase{"PositiveMinLevel", {"--min-level", "60", "m.max", "o.csv"},
                  "invalid value '60' for option --min-level (dB relative to the strongest, 0 or less: "
                  "--min-level -60)"},
        UsageCase{"NoResonance", {"--max-resonances", "0", "m.max", "o.csv"},
                  "invalid value '0' for option --max-resonances (an integer of 1 or more)"},
        UsageCase{"NanGain", {"--gain", "nan", "m.max", "o.csv"},
                  "invalid value 'nan' for option --gain (dB, from -120 to 120)"},
        UsageCase{"EmptyBand", {"--fmin", "500", "--fmax", "100", "m.max", "o.csv"}, "--fmin must lie below --fmax"},
        UsageCase{"OneOperand", {"m.max"}, "expected a model file and an output file"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadInput {
  const char* name;
  std::string model;  // the file's bytes; empty name: no file
  // All the cases below expect 3: the file can be read, but its content cannot be exported.
  int status;
  std::string message;  // after "ondrel-export: '<dir>/m'"
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class ExportBadInput : public testing::TestWithParam<BadInput> {};

// Every refusal names the file and leaves no output, not even a temporary.
TEST_P(ExportBadInput, LeavesNoFile) {
  TempDir dir;
  const BadInput& c = GetParam();
  // The file is written whatever the bytes, so an empty string gives a file of zero bytes and not
  // a missing one. Its name has no extension, so Max text and JSON must be told apart by what they
  // hold.
  ondrel::test::write_file(dir.file("m"), c.model);
  const Result r = run_export({dir.file("m"), dir.file("out.dsp")});
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, "ondrel-export: '" + dir.file("m") + "'" + c.message + "\n");
  // The one entry is the model itself. Counting entries, rather than looking for out.dsp, also
  // catches a temporary file left under a name the test does not know.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportBadInput,
    testing::Values(BadInput{"Empty", "", 3, " holds an empty model (no resonance)"},
                    BadInput{"NanInAMaxLine", "0, 440.0 nan 2.0;\n", 3, ": resonance 0 has a value that is not finite"},
                    BadInput{"NegativeBandwidthInJson",
                             R"({"format": "ondrel-model", "version": 1, "resonances": [
                                {"frequency_hz": 440, "amplitude": 0.1, "bandwidth_hz": -2}]})",
                             3, ": resonance 0 has a negative bandwidth_hz (-2)"},
                    BadInput{"NothingSelectedBelowNyquist", "0, 30000.0 0.1 2.0;\n", 3,
                             ": no resonance is left after the selection (--max-resonances, --min-level, --fmin, "
                             "--fmax, and the Nyquist frequency for the engines)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportCli, AnUnreadableModelOrAnUnwritablePlaceFails) {
  TempDir dir;
  const Result missing = run_export({dir.file("none.max"), dir.file("o.csv")});
  EXPECT_EQ(missing.status, 2);
  // The system's own reason is part of the expected text, so a missing file must be reported as
  // such and not as a model in a bad format.
  EXPECT_EQ(missing.err, "ondrel-export: cannot read '" + dir.file("none.max") + "': No such file or directory\n");
  ondrel::test::write_file(dir.file("m.max"), two_modes_max);
  // The missing parent folders are not created for the user. Only the start of the message is
  // compared, which leaves the reason after the colon free.
  const Result nowhere = run_export({dir.file("m.max"), dir.file("no/such/dir/o.csv")});
  EXPECT_EQ(nowhere.status, 4);
  EXPECT_TRUE(nowhere.err.starts_with("ondrel-export: cannot write '" + dir.file("no/such/dir/o.csv") + "': "))
      << nowhere.err;
  // The output is the model itself. Without --to the run would stop earlier, at status 1, because
  // .max names no export format, and the protection of the model would not be reached.
  const Result itself = run_export({"--to", "csv", dir.file("m.max"), dir.file("m.max")});
  EXPECT_EQ(itself.status, 4);
  EXPECT_EQ(ondrel::test::read_file(dir.file("m.max")), two_modes_max);
}

// Names with spaces and quotes: the programs carry the model's name in
// comments only, so they export as they are; a program that names its sound
// (Csound, SuperCollider, Pd) refuses one made from an output name it
// cannot hold, and takes another from --sound-output.
TEST(ExportCli, NamesThatNeedQuoting) {
  TempDir dir;
  const std::string model = dir.file("my \"bell\" 'model'.max");
  ondrel::test::write_file(model, two_modes_max);
  // One format that names its sound and one that does not. The --sound-output given below supplies
  // a plain name, so the quotes in the output's name no longer matter to the .scd program.
  for (const char* name : {"a b \"c\" 'd'.scd", "a b \"c\" 'd'.dsp"}) {
    SCOPED_TRACE(name);
    const Result r = run_export({"-q", "--sound-output", "played.wav", model, dir.file(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    // The path must appear in the program unaltered, quotes and spaces included, without escapes
    // or replacements.
    EXPECT_NE(ondrel::test::read_file(dir.file(name)).find(model), std::string::npos);
  }
  // Without --sound-output the sound takes the output's name plus .wav, so the quotes reach the
  // program. The status is 4, not 1: the name was derived from the output and no option was wrong.
  const Result csound = run_export({model, dir.file("a \"b\".csd")});
  EXPECT_EQ(csound.status, 4);
  EXPECT_EQ(csound.err, "ondrel-export: cannot write '" + dir.file("a \"b\".csd") +
                            "': its program cannot name its sound 'a \"b\".csd.wav' (a file name without quotes, $, `, "
                            "\\, control characters or a leading -); choose another name with --sound-output\n");
  // A space alone is enough to refuse the name for Pd, while the list of characters refused for
  // Csound above has no space in it.
  const Result pd = run_export({model, dir.file("a b.pd")});
  EXPECT_EQ(pd.status, 4);
  EXPECT_TRUE(pd.err.starts_with("ondrel-export: cannot write '" + dir.file("a b.pd") +
                                 "': its program cannot name its sound 'a b.pd.wav' (a file name Pd can hold"))
      << pd.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("a b.pd")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("a \"b\".csd")));
}

TEST(ExportCli, ModesAboveTheNyquistFrequencyAreLeftOutWithANote) {
  TempDir dir;
  // 23000 Hz is chosen to lie between two Nyquist frequencies: above 44100 / 2 = 22050 Hz and
  // below 48000 / 2 = 24000 Hz. The rate alone then decides whether the second mode is kept.
  ondrel::test::write_file(dir.file("m.max"), "0, 440.0 0.1 2.0;\n1, 23000.0 0.1 2.0;\n");
  // The run succeeds with the remaining mode, and the note reaches standard error in spite of -q,
  // which silences only the report.
  const Result engine = run_export({"-q", "-d", "1", "-r", "44100", dir.file("m.max"), dir.file("o.csd")});
  EXPECT_EQ(engine.status, 0);
  EXPECT_EQ(engine.err, "ondrel-export: note: left out 1 resonance at or above the Nyquist frequency (22050 Hz)\n");
  // A CSV table is not rendered at any rate, so both modes stay and there is nothing to note.
  const Result table = run_export({"-q", dir.file("m.max"), dir.file("o.csv")});
  EXPECT_EQ(table.err, "");
  const Result faster = run_export({"-q", "--rate", "48000", "-d", "1", dir.file("m.max"), dir.file("o.csd")});
  EXPECT_EQ(faster.err, "");
}

// A model's onset beyond the engines' rendering leaves them silent, and
// says so; by default the rendering runs past the onset by the decay.
TEST(ExportCli, AnOnsetBeyondTheRenderingsEndIsNoted) {
  TempDir dir;
  ondrel::test::write_file(dir.file("late.json"),
                           R"({"format": "ondrel-model", "version": 2, "onset_s": 2.5, "resonances": [)"
                           R"({"frequency_hz": 440, "amplitude": 0.1, "bandwidth_hz": 2}]})");
  // The onset at 2.5 s falls after the 1 s that -d allows. That is a note and not an error: the
  // program is still written, with status 0.
  const Result cut = run_export({"-q", "-d", "1", "-r", "44100", dir.file("late.json"), dir.file("o.csd")});
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(cut.err, "ondrel-export: note: the onset of '" + dir.file("late.json") +
                         "' (2.5 s) lies at or beyond the end of the engines' rendering (1.000 s); its resonances "
                         "are silent\n");
  // Without -d the length follows from the model, so the onset cannot fall outside the rendering
  // and the note must be absent.
  const Result whole = run_export({"-q", "-r", "44100", dir.file("late.json"), dir.file("o.dsp")});
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.err.find("onset"), std::string::npos) << whole.err;
  // 2.5 s of silence, then the 60 dB decay of a 2 Hz bandwidth.
  const std::string frames = std::to_string(std::llround((2.5 + std::log(1000.0) / (2.0 * std::numbers::pi)) * 44100.0));
  // A bandwidth of b Hz decays as exp(-pi b t), which reaches 1/1000 at ln(1000) / (pi b). For 2
  // Hz that is 1.0994 s, and (2.5 + 1.0994) x 44100 rounds to 158734 frames.
  EXPECT_NE(ondrel::test::read_file(dir.file("o.dsp")).find("It renders " + frames + " frames"), std::string::npos);
}

}  // namespace

namespace {

// A JSON model of two modes whose rendering peaks near 2 (+6 dBFS), made
// from recording.wav beside it at 48 kHz, 0.5 s.
std::string loud_json(const TempDir& dir) {
  ondrel::models::JsonModel m;
  // The frame count over the rate gives the length, 24000 / 48000 = 0.5 s. The recording is only
  // named here, not written; a test that needs the file must make it.
  m.sound = ondrel::models::JsonSound{"recording.wav", 48000.0, 24000};
  m.resonances = {ondrel::models::json_resonance(440.0, 0.5, 2.0), ondrel::models::json_resonance(660.0, 0.5, 3.0)};
  // A quarter turn, pi / 2, puts both modes at their crest in the first sample. The peak is then
  // known without rendering; with other phases it would come later and depend on the decays and
  // the beating.
  m.resonances[0].phase_rad = 1.5707963267948966;
  m.resonances[1].phase_rad = 1.5707963267948966;
  const std::string path = dir.file("loud.json");
  ondrel::test::write_file(path, ondrel::models::write_json_model(m));
  return path;
}

// The engines' programs never clip by default: scaled to a -1 dBFS peak,
// measured by rendering the model as ondrel-render does (phases, rate and
// length of the model), and the report says so. The data formats keep the
// model's own values; --gain is a fixed gain instead of the rule.
TEST(ExportLevels, EnginesAreScaledOnlyWhenTheyWouldClip) {
  TempDir dir;
  const std::string model = loud_json(dir);
  // With two formats "loud" is a base to which each adds its extension. Neither -d nor -r is
  // given, so the rate and the length must come from the model.
  const Result r = run_export({"--to", "csound,csv", model, dir.file("loud")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Both modes start at their crest: the peak is the first sample, 2 a + 2 a.
  EXPECT_NE(r.out.find("engines: peak +6.02 dBFS, scaled by 0.445625 (-7.02 dB) to -1.00 dBFS"), std::string::npos)
      << r.out;
  const std::string csound = ondrel::test::read_file(dir.file("loud.csd"));
  EXPECT_NE(csound.find("sr = 48000"), std::string::npos);
  EXPECT_NE(csound.find(" 0.5 440 "), std::string::npos) << csound;  // the model's 0.5 s, its rate's frames
  // The 0.5 before the frequency is the duration, the number after it the amplitude. To bring the
  // peak of 2 to -1 dBFS, or 0.89125, the gain is 0.89125 / 2 = 0.445625, so the amplitude should
  // be about 0.223 instead of 0.5.
  EXPECT_EQ(csound.find(" 0.5 440 0.5 "), std::string::npos) << "the amplitude must carry the gain";
  const std::string csv = ondrel::test::read_file(dir.file("loud.csv"));
  // The same run that scaled the Csound program leaves frequency, amplitude and bandwidth
  // untouched in the table.
  EXPECT_NE(csv.find("440,0.5,2,"), std::string::npos) << csv;

  // The gain is applied to the measured peak as it is: 6.02 - 12 = -5.98 dBFS, with no further
  // scaling to -1 dBFS.
  const Result fixed = run_export({"--gain", "-12", "--to", "csound", model, dir.file("fixed.csd")});
  ASSERT_EQ(fixed.status, 0) << fixed.err;
  EXPECT_NE(fixed.out.find("engines: --gain -12.00 dB, peak -5.98 dBFS"), std::string::npos) << fixed.out;

  // A gain of 0 dB is not the same as no --gain: it switches the automatic scaling off, and the
  // amplitude stays 0.5 although the peak is above full scale.
  const Result quiet = run_export({"--gain", "0", "-q", model, dir.file("as-is.csd")});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_NE(ondrel::test::read_file(dir.file("as-is.csd")).find(" 440 0.5 "), std::string::npos);
}

// --to takes a list, or all; the names follow the output base.
TEST(ExportCli, SeveralFormatsAtOnceFollowTheBase) {
  TempDir dir;
  ondrel::test::write_file(dir.file("m.max"), two_modes_max);
  // The folder of the base is left for the user to create. The same command is run again once it
  // exists, so the folder is the only difference between failure and success.
  const Result r = run_export({"-q", "-d", "1", "-r", "44100", "--to", "all", dir.file("m.max"), dir.file("out/bell")});
  EXPECT_EQ(r.status, 4) << "the folder does not exist";
  std::filesystem::create_directory(dir.path() / "out");
  const Result all = run_export({"-q", "-d", "1", "-r", "44100", "--to", "all", dir.file("m.max"), dir.file("out/bell")});
  ASSERT_EQ(all.status, 0) << all.err;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "out")) names.push_back(e.path().filename());
  // A directory iterator gives its entries in no set order, so the names are sorted before they
  // are compared with the sorted list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bell.csd", "bell.csv", "bell.dsp", "bell.json", "bell.pd", "bell.scd",
                                             "bell.txt"}));
  // One name of the set that cannot be written: none is.
  std::filesystem::create_directory(dir.path() / "set.pd");
  // A folder stands where set.pd should go, so that file cannot be put in place. Pd comes last in
  // the list: writing the formats one after the other would leave set.json and set.csv behind.
  const Result blocked = run_export({"-q", "-d", "1", "--to", "json,csv,pd", dir.file("m.max"), dir.file("set")});
  EXPECT_EQ(blocked.status, 4);
  EXPECT_TRUE(blocked.err.starts_with("ondrel-export: cannot write '" + dir.file("set.pd") + "': ")) << blocked.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("set.json")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("set.csv")));
  // A format named twice is accepted and does not clash with itself.
  const Result two = run_export({"-q", "-d", "1", "--to", "faust,csound,faust", dir.file("m.max"), dir.file("two")});
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("two.dsp")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("two.csd")));
}

// The sound in question is the one the exported program would write when it is played later, not
// one the export writes. The clash must therefore be found from the names alone.
struct Clash {
  const char* name;
  std::vector<std::string> args;  // before the model and the output; @ is the folder
  std::string output;             // in the folder
  std::string what;               // the message's end, after "to '<folder>/<sound>', "
  std::string sound;              // the sound's name, in the folder
};

void PrintTo(const Clash& c, std::ostream* os) { *os << c.name; }

class ExportSoundClash : public testing::TestWithParam<Clash> {};

// A program whose sound would land on the recording, the model or another
// file of the export is refused, and nothing is written.
TEST_P(ExportSoundClash, IsRefusedAndWritesNothing) {
  const Clash& c = GetParam();
  TempDir dir;
  const std::string model = loud_json(dir);
  ondrel::test::write_file(dir.file("recording.wav"), "RIFF");
  ondrel::test::write_sound(dir.file("take.wav"), std::vector<float>(100, 0.0f), 48000);
  const auto before = ondrel::test::read_file(dir.file("recording.wav"));
  std::vector<std::string> args;
  // Only arguments that start with @ become paths in the test's folder. The names after
  // --sound-output stay bare, and the expected message shows them resolved against the folder of
  // the output.
  for (const std::string& a : c.args) args.push_back(a.starts_with("@") ? dir.file(a.substr(1)) : a);
  args.push_back(model);
  args.push_back(dir.file(c.output));
  const Result r = run_export(args);
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(r.err, "ondrel-export: cannot write '" + dir.file(c.output.find('.') == std::string::npos
                                                                   ? c.output + ".csd"
                                                                   : c.output) +
                       "': the program would write its sound to '" + dir.file(c.sound) + "', " + c.what +
                       dir.file(c.sound) + "'; choose another name with --sound-output\n");
  // The three entries are loud.json, recording.wav and take.wav, all made above. A program, a
  // second format or a temporary file would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

// The last case collides only within the export: the base x gives x.csd and x.json, and the Csound
// program's sound would replace the latter. Its output has no dot, so the test adds .csd to get
// the name of the refused file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportSoundClash,
    testing::Values(
        Clash{"TheRecordingTheModelNames", {"--sound-output", "recording.wav"}, "x.pd", "the sound the model names '",
              "recording.wav"},
        Clash{"TheRecordingGivenWithS", {"-S", "@take.wav", "--sound-output", "take.wav"}, "x.scd", "the recording '",
              "take.wav"},
        Clash{"TheModel", {"--sound-output", "loud.json"}, "x.csd", "the model '", "loud.json"},
        Clash{"AnotherFileOfTheExport", {"--to", "csound,json", "--sound-output", "x.json"}, "x",
              "a file of this export '", "x.json"}),
    [](const auto& info) { return std::string(info.param.name); });

// The format belongs to the case because the rules differ: a name that is refused for one engine
// may be accepted for another.
struct HostileName {
  const char* name;
  std::string sound_output;
  const char* format;
};

void PrintTo(const HostileName& c, std::ostream* os) { *os << c.name; }

class ExportHostileSoundName : public testing::TestWithParam<HostileName> {};

// A name that could end a string, run a command or be read as an option
// in a generated program is refused before anything is read or written.
TEST_P(ExportHostileSoundName, IsAUsageError) {
  const HostileName& c = GetParam();
  TempDir dir;
  ondrel::test::write_file(dir.file("m.max"), two_modes_max);
  // The output x is harmless and the name comes from the option, so the refusal is a usage error
  // with status 1, unlike the status 4 of a name derived from the output.
  const Result r = run_export({"--to", c.format, "--sound-output", c.sound_output, dir.file("m.max"), dir.file("x")});
  EXPECT_EQ(r.status, 1) << r.err;
  // The expected text uses the program's own quoting, since some of these names hold quotes or a
  // line break. The comparison stops at "a file name" because the rule that follows is worded
  // differently for Pd.
  EXPECT_TRUE(r.err.starts_with("ondrel-export: invalid value " + ondrel::cli::quoted(c.sound_output) +
                                " for option --sound-output (a file name"))
      << r.err;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// White space and the semicolon are tried with Pd alone: in a Pd file they separate atoms and end
// messages, so a name holding them would fall apart there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportHostileSoundName,
    testing::Values(HostileName{"DoubleQuote", "a\".wav", "sc"}, HostileName{"SingleQuote", "a'.wav", "csound"},
                    HostileName{"Dollar", "$HOME.wav", "sc"}, HostileName{"Backtick", "`id`.wav", "csound"},
                    HostileName{"Backslash", "a\\b.wav", "pd"}, HostileName{"NewLine", "a\nb.wav", "csound"},
                    HostileName{"LeadingDash", "-o.wav", "csound"}, HostileName{"Empty", "", "sc"},
                    HostileName{"WhiteSpaceForPd", "a b.wav", "pd"}, HostileName{"SemicolonForPd", "a;b.wav", "pd"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct Overflow {
  const char* name;
  std::vector<std::string> args;  // before the model and the output
  const char* output;
  int status;
  // Read only when the status is not 0; the cases that succeed leave it empty.
  std::string message;  // the start of the message after "cannot export to '<output>': "
};

void PrintTo(const Overflow& c, std::ostream* os) { *os << c.name; }

class ExportEnginePrecision : public testing::TestWithParam<Overflow> {};

// What the single-precision engines cannot play is refused, not written as a
// program of infinities; the automatic gain keeps a loud model playable.
TEST_P(ExportEnginePrecision, RefusesWhatTheEngineCannotHold) {
  const Overflow& c = GetParam();
  TempDir dir;
  // 1e39 fits in a double but exceeds the largest float, about 3.4e38. The messages speak of 2e+39
  // because a mode's peak is twice its amplitude.
  ondrel::test::write_file(dir.file("m.max"), "0, 440.0 1e39 2.0;\n");
  std::vector<std::string> args = c.args;
  args.push_back(dir.file("m.max"));
  args.push_back(dir.file(c.output));
  const Result r = run_export(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  if (c.status != 0) {
    EXPECT_TRUE(r.err.starts_with("ondrel-export: cannot export to '" + dir.file(c.output) + "': " + c.message))
        << r.err;
    // The refusal must come before the program is put in place, so no file may remain for someone
    // to play.
    EXPECT_FALSE(std::filesystem::exists(dir.file(c.output)));
  }
}

// The first case passes because the automatic gain brings the peak down to -1 dBFS, which a float
// holds easily; --gain 0 takes that away. Csound then still passes, as it computes in double. The
// last case fails on length, not level: 400 s at 48000 Hz are 19200000 frames, beyond 2^24 =
// 16777216, up to which a float holds every whole number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportEnginePrecision,
    testing::Values(
        Overflow{"ScaledByDefault", {"-q", "-r", "44100", "-d", "1"}, "m.scd", 0, ""},
        Overflow{"FixedGainSuperCollider", {"-q", "-r", "44100", "-d", "1", "--gain", "0"}, "m.scd", 3,
                 "SuperCollider computes in single precision, where resonance 0's peak 2e+39 is not a finite number"},
        Overflow{"FixedGainPd", {"-q", "-r", "44100", "-d", "1", "--gain", "0"}, "m.pd", 3,
                 "Pd computes in single precision, where resonance 0's peak 2e+39"},
        Overflow{"FixedGainCsoundInDouble", {"-q", "-r", "44100", "-d", "1", "--gain", "0"}, "m.csd", 0, ""},
        Overflow{"PdArrayBeyondFloat", {"-q", "-r", "48000", "-d", "400"}, "m.pd", 3,
                 "a Pd array holds at most 16777216 frames exactly, not 19200000"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
