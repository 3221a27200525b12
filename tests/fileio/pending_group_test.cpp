#include "fileio/pending_group.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace ondrel::fileio {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

void put(std::FILE* stream, const std::string& text) {
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), stream), text.size());
}

// What a writer that takes a name does: its own pending file, committed.
void write_named(const std::string& path, const std::string& text) {
  PendingFile file(path);
  put(file.stream(), text);
  file.commit();
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t hidden_in(const fs::path& dir) {
  const std::vector<std::string> names = names_in(dir);
  return std::size_t(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; }));
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

// Files written through the group's streams and by writers that take a
// name appear together at the commit, none before; earlier files of those
// names are replaced whole and keep their permissions, and a link keeps
// being a link.
TEST(PendingGroup, NoFileAppearsBeforeEveryOneIsComplete) {
  TempDir dir;
  write_file(dir.file("m.max"), "an earlier and longer model\n");
  ASSERT_EQ(::chmod(dir.file("m.max").c_str(), 0640), 0);
  fs::create_directory(dir.path() / "store");
  fs::create_symlink("store/m.json", dir.path() / "m.json");
  {
    PendingGroup group;
    put(group.add(dir.file("m.FIL.sdif")).stream(), "filter\n");
    write_named(group.add_for_writer(dir.file("m.max")), "max\n");
    write_named(group.add_for_writer(dir.file("m.json")), "json\n");
    EXPECT_EQ(read_file(dir.file("m.max")), "an earlier and longer model\n");
    EXPECT_FALSE(fs::exists(dir.path() / "m.FIL.sdif"));
    EXPECT_FALSE(fs::exists(dir.path() / "store/m.json"));
    EXPECT_EQ(hidden_in(dir.path()) + hidden_in(dir.path() / "store"), 3u);
    group.commit();
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"m.FIL.sdif", "m.json", "m.max", "store"}));
  EXPECT_EQ(read_file(dir.file("m.FIL.sdif")), "filter\n");
  EXPECT_EQ(read_file(dir.file("m.max")), "max\n");
  EXPECT_EQ(mode_of(dir.file("m.max")), 0640u);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "m.json"));
  EXPECT_EQ(read_file(dir.file("store/m.json")), "json\n");
  EXPECT_EQ(names_in(dir.path() / "store"), std::vector<std::string>{"m.json"});
}

// A group given up before its commit (a writer failed, the program gave
// up) leaves every earlier file as it was and no temporary file, those the
// writers put under their hidden names included.
TEST(PendingGroup, AGroupNotCommittedLeavesEveryFileAsItWas) {
  TempDir dir;
  write_file(dir.file("a.max"), "old a\n");
  {
    PendingGroup group;
    put(group.add(dir.file("a.max")).stream(), "new a\n");
    write_named(group.add_for_writer(dir.file("b.max")), "new b\n");
    const std::string half = group.add_for_writer(dir.file("c.max"));
    PendingFile writing(half);
    put(writing.stream(), "half of c");
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.max"});
  EXPECT_EQ(read_file(dir.file("a.max")), "old a\n");
}

// A name that cannot be created fails when it is added, before any byte of
// the others is written, and the others' temporary files go with the group.
TEST(PendingGroup, ANameThatCannotBeCreatedFailsWhenAdded) {
  TempDir dir;
  fs::create_directory(dir.path() / "m.json");
  {
    PendingGroup group;
    group.add_for_writer(dir.file("m.max"));
    try {
      group.add(dir.file("m.json"));
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), EISDIR);
    }
    try {
      group.add_for_writer(dir.file("none/m.sdif"));
      ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), ENOENT);
    }
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.json"});
}

// A file that cannot be completed (here a device that is always full)
// fails the commit before any rename: the file added before it is not put
// in place.
TEST(PendingGroup, AFileThatCannotBeCompletedPutsNoneInPlace) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  PendingGroup group;
  put(group.add(dir.file("a.max")).stream(), "a\n");
  put(group.add("/dev/full").stream(), "too much\n");
  try {
    group.commit();
    FAIL() << "no error";
  } catch (const GroupCommitError& e) {
    EXPECT_EQ(e.code().value(), ENOSPC);
    EXPECT_EQ(e.path(), "/dev/full");
    EXPECT_TRUE(e.placed().empty());
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

// A folder that changes under the program (here a directory put at a
// name after it was added) fails that rename: the files renamed before it
// stay, whole, the error names them, and no temporary file is left.
TEST(PendingGroup, ARenameThatFailsNamesTheFilesAlreadyInPlace) {
  TempDir dir;
  PendingGroup group;
  put(group.add(dir.file("a.max")).stream(), "a\n");
  write_named(group.add_for_writer(dir.file("b.max")), "b\n");
  put(group.add(dir.file("c.json")).stream(), "c\n");
  put(group.add(dir.file("d.json")).stream(), "d\n");
  fs::create_directory(dir.path() / "c.json");
  try {
    group.commit();
    FAIL() << "no error";
  } catch (const GroupCommitError& e) {
    EXPECT_EQ(e.code().value(), EISDIR);
    EXPECT_EQ(e.path(), dir.file("c.json"));
    EXPECT_EQ(e.placed(), (std::vector<std::string>{dir.file("a.max"), dir.file("b.max")}));
    EXPECT_NE(std::string(e.what()).find("(already in place: " + dir.file("a.max") + ", " + dir.file("b.max") + ")"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.max", "b.max", "c.json"}));
  EXPECT_EQ(read_file(dir.file("a.max")), "a\n");
  EXPECT_EQ(read_file(dir.file("b.max")), "b\n");
}

// A umask that takes the owner's write bit: a writer could not reopen its
// hidden name by that name, so the bit is lent until the commit, and the
// file ends with the mode any new file gets.
TEST(PendingGroup, AFileOfAWriterGetsTheModeOfANewFile) {
  TempDir dir;
  const mode_t old = ::umask(0222);
  {
    PendingGroup group;
    write_named(group.add_for_writer(dir.file("m.max")), "m\n");
    group.commit();
  }
  ::umask(old);
  EXPECT_EQ(read_file(dir.file("m.max")), "m\n");
  EXPECT_EQ(mode_of(dir.file("m.max")), 0444u);
}

// A FIFO is written in place by the writer itself, never opened by the
// group (its reader would see the end at the first close).
TEST(PendingGroup, AWriterWritesASpecialFileInPlace) {
  TempDir dir;
  const std::string fifo = dir.file("m.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    PendingGroup group;
    const std::string name = group.add_for_writer(fifo);
    EXPECT_EQ(name, fifo);
    write_named(name, "through the pipe\n");
    group.commit();
  }
  char got[64] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 17);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.fifo"});
}

}  // namespace
}  // namespace ondrel::fileio
