// Several output files that appear together: none is under its name before
// every one is complete.
//
// Each file of the group is a PendingFile (pending_file.hpp: a hidden
// temporary file beside its target, with the target's links and
// permissions kept). add() creates its temporary file at once, so that an
// output that cannot be created (a missing folder, a directory of that
// name, a read-only file) fails before any byte of any file is written.
// commit() first closes every file, and only when all are complete renames
// them into place, in the order they were added.
//
// What the group promises:
// - No name ever holds a partial file: a rename puts a complete file in
//   place, and only a complete one.
// - A failure before commit(), a destruction before commit(), or a commit()
//   that fails to complete a file (a full disk, an I/O error) leaves every
//   target as it was and removes every temporary file.
// - The renames are not one atomic step; nothing can make them one. They
//   run with the signals of interrupts.hpp held back, so an interrupt lands
//   before the first or after the last. A rename itself fails only when the
//   folder changed under the program (removed, made read-only, a directory
//   put at the name); then the files renamed before it stay in place, whole,
//   the others are removed, and the error names both. The group does not
//   take back a file it has put in place: by then the name may hold another
//   program's file, and a whole new file is no harm.
// A target that is a special file (a FIFO, a terminal, /dev/null) is
// written in place as its bytes come, as PendingFile writes it.
//
// Not thread-safe; the group's files are written from one thread.
#pragma once

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fileio/pending_file.hpp"

namespace ondrel::fileio {

// A commit() that failed: the file that failed (by the name it was added
// under), why, and the files already put in place before it (empty unless
// a rename failed part-way).
class GroupCommitError : public std::system_error {
 public:
  GroupCommitError(std::error_code code, std::string path, std::vector<std::string> placed);
  const std::string& path() const { return path_; }
  const std::vector<std::string>& placed() const { return placed_; }

 private:
  std::string path_;
  std::vector<std::string> placed_;
};

class PendingGroup {
 public:
  PendingGroup() = default;
  // Removes the temporary file of every file not put in place.
  ~PendingGroup() = default;
  PendingGroup(const PendingGroup&) = delete;
  PendingGroup& operator=(const PendingGroup&) = delete;

  // Adds path and creates its temporary file: write its bytes to the
  // returned file's stream(); do not close or commit it (the group does).
  // The reference stays valid as long as the group. Throws
  // std::system_error as PendingFile's constructor does.
  PendingFile& add(const std::string& path);

  // Adds path for a writer that takes a file name and writes its file whole
  // under it (ondrel's model writers do, through a PendingFile of their
  // own): returns the name to give that writer, the hidden temporary file of
  // path, which the writer replaces with its complete file. For a special
  // file, path itself, which the writer writes in place. Throws as add().
  std::string add_for_writer(const std::string& path);

  // Completes every file, then puts every one in place. Throws
  // GroupCommitError (see above for what is then in place). Once only.
  void commit();

 private:
  struct Member {
    std::string path;                   // as added
    std::unique_ptr<PendingFile> file;  // null: a special file its writer wrote in place
    // The permission bits the file is to have, when a writer's file needed
    // its owner's write bit to be writable by name (a umask that takes it).
    int mode = -1;
  };
  std::vector<Member> members_;
};

}  // namespace ondrel::fileio
