/*
 * Opens one good mono sound and four files that must be refused, and compares the status and the
 * full message of each Failure. The files are written to a temporary folder first, and the
 * messages are built from their paths.
 */
#include "cli/mono_sound.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/status.hpp"
#include "tests/support/synth_sound.hpp"
#include "tests/support/temp_dir.hpp"

namespace ondrel::cli {
namespace {

TEST(OpenMonoSound, RefusesWhatCannotBeAnalysedNamingTheFile) {
  test::TempDir dir;
  const std::string mono = dir.file("mono.wav");
  test::write_sound(mono, std::vector<float>(100, 0.25f), 44100);
  const std::string stereo = dir.file("stereo.wav");
  test::write_sound(stereo, std::vector<float>(200, 0.25f), 44100, 2);
  const std::string empty = dir.file("empty.wav");
  test::write_sound(empty, {}, 44100);
  const std::string text = dir.file("text.wav");
  test::write_file(text, "not a sound\n");

  // The good file comes first: it shows that a plain mono sound is accepted, so the refusals below
  // are due to what differs in each file.
  EXPECT_EQ(open_mono_sound(mono)->info.frames, 100);
  const struct {
    std::string path;
    Status status;
    std::string message;
  } cases[] = {
      {dir.file("missing.wav"), Status::input_unreadable, "cannot open sound '" + dir.file("missing.wav") + "'"},
      {text, Status::input_unreadable, "cannot open sound '" + text + "'"},
      {empty, Status::input_unusable, "sound '" + empty + "' holds no frames"},
      {stereo, Status::input_unusable, "sound '" + stereo + "' has 2 channels; only mono sounds can be analysed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      open_mono_sound(c.path);
      // Reached only if nothing was thrown; ADD_FAILURE records that and lets the remaining cases
      // run.
      ADD_FAILURE() << "no error";
    } catch (const Failure& e) {
      EXPECT_EQ(e.status(), c.status);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace ondrel::cli
