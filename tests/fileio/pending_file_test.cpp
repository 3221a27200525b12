/*
 * Checks that a file being written shows up under its name only once it is whole. Text goes
 * through a stdio stream into a hidden temporary in the target's folder, commit puts that in the
 * target's place, and destruction without a commit removes it. Links are followed to the file they
 * name, while FIFOs and devices are written directly. Failures arrive as std::system_error, from
 * the constructor when the target cannot be used and from commit when the buffered data cannot be
 * written. Many tests end by listing the folder, which exposes a temporary left behind.
 */
#include "fileio/pending_file.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace ondrel::fileio {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Success here only means that stdio took the bytes; they may still sit in its buffer until
// commit. The function returns void because ASSERT_EQ needs that.
void put(PendingFile& file, const std::string& text) {
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file.stream()), text.size());
}

// Directory order is unspecified, hence the sort. Hidden names are listed too, so temporaries are
// seen.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

// Sets the umask for one test and puts the old one back.
class Umask {
 public:
  // The umask belongs to the whole process, and the call that sets it returns the old one, which
  // the destructor needs.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(PendingFile, NothingAppearsUnderTheNameBeforeCommit) {
  TempDir dir;
  // Set before the PendingFile exists, so it holds from the temporary's creation to commit: 0666
  // without 022 is 0644.
  const Umask mask(022);
  const std::string path = dir.file("model.max");
  PendingFile file(path);
  put(file, "0, 440.000000 0.100000 1.000000;\n");
  EXPECT_FALSE(fs::exists(path));
  ASSERT_EQ(names_in(dir.path()).size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this tests a prefix.
  EXPECT_EQ(names_in(dir.path())[0].rfind(".model.max.", 0), 0u) << "a hidden name beside the target";
  file.commit();
  EXPECT_EQ(read_file(path), "0, 440.000000 0.100000 1.000000;\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"model.max"});
  EXPECT_EQ(mode_of(path), 0644u) << "0666 less the umask, as for any new file";
}

TEST(PendingFile, NameOfTheLongestLengthStillGetsATemporary) {
  TempDir dir;
  // 251 + 4 makes 255 bytes, the usual limit for one name, so the temporary's name cannot be this
  // one with more characters added.
  const std::string path = dir.file(std::string(251, 'm') + ".max");
  PendingFile file(path);
  put(file, "x\n");
  file.commit();
  EXPECT_EQ(read_file(path), "x\n");
}

TEST(PendingFile, ReplacesWholeAndKeepsThePermissions) {
  TempDir dir;
  const std::string path = dir.file("model.ll");
  // The old text is longer than the new one, so writing over it in place would leave a tail
  // behind.
  write_file(path, "an older and much longer model text\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  PendingFile file(path);
  put(file, "new\n");
  EXPECT_EQ(read_file(path), "an older and much longer model text\n");
  file.commit();
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(mode_of(path), 0640u);
}

TEST(PendingFile, AbandonedFileLeavesTheOldOneAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.file("model.ll");
  write_file(path, "old\n");
  {
    // The inner scope runs the destructor without a commit before the folder is checked.
    PendingFile file(path);
    put(file, "half a mod");
  }
  EXPECT_EQ(read_file(path), "old\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"model.ll"});
}

// A link keeps being a link: the file it points to is replaced, also
// through a chain of links and a relative one, and a link to nothing yet
// creates the file it names.
TEST(PendingFile, SymbolicLinksKeepTheirLink) {
  TempDir dir;
  fs::create_directory(dir.path() / "store");
  write_file(dir.file("store/real.max"), "old\n");
  // A relative link counts from the folder that holds it, not from the working directory.
  fs::create_symlink("store/real.max", dir.path() / "hop.max");
  fs::create_symlink(dir.path() / "hop.max", dir.path() / "out.max");
  fs::create_symlink("store/later.max", dir.path() / "dangling.max");
  for (const char* name : {"out.max", "dangling.max"}) {
    SCOPED_TRACE(name);
    PendingFile file(dir.file(name));
    put(file, "new\n");
    file.commit();
    // A rename onto the link's own name would have put a regular file here.
    EXPECT_TRUE(fs::is_symlink(dir.path() / name));
  }
  EXPECT_EQ(read_file(dir.file("store/real.max")), "new\n");
  EXPECT_EQ(read_file(dir.file("store/later.max")), "new\n");
  EXPECT_EQ(names_in(dir.path() / "store"), (std::vector<std::string>{"later.max", "real.max"}));
}

// Special files are written where they are: nothing is renamed over a FIFO
// or a device, and their errors come back from commit.
TEST(PendingFile, SpecialFilesAreWrittenInPlace) {
  TempDir dir;
  const std::string fifo = dir.file("model.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader first, so that opening the FIFO for writing does not wait.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    PendingFile file(fifo);
    put(file, "through the pipe\n");
    file.commit();
  }
  // The zero fill ends the string after the 17 bytes read.
  char got[64] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 17);
  ::close(reader);
  EXPECT_EQ(std::string(got), "through the pipe\n");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"model.fifo"});
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  PendingFile full("/dev/full");
  put(full, "too much\n");  // buffered: the failure shows on commit
  try {
    full.commit();
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOSPC);
  }
}

TEST(PendingFile, ReadOnlyFileIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const std::string path = dir.file("kept.max");
  write_file(path, "kept\n");
  // A rename needs write permission on the folder only, so the file's own mode has to be checked
  // for this to fail. The error must come from the constructor, before any text is written.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  try {
    PendingFile file(path);
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EACCES);
  }
  EXPECT_EQ(read_file(path), "kept\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept.max"});
}

TEST(PendingFile, TargetsThatCannotBeCreatedGiveTheSystemsReason) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  const struct {
    const char* name;
    std::string path;
    int error;
  } cases[] = {
      {"MissingFolder", dir.file("missing/model.max"), ENOENT},
      {"Folder", dir.file("folder"), EISDIR},
      {"LinkLoop", dir.file("loop.max"), ELOOP},
  };
  // The link names itself, so following it never ends and the system reports ELOOP.
  fs::create_symlink("loop.max", dir.path() / "loop.max");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      PendingFile file(c.path);
      // Unlike FAIL, this does not return, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), c.error) << e.what();
    }
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder", "loop.max"}));
}

}  // namespace
}  // namespace ondrel::fileio
