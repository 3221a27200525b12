// An output file that appears under its name only once it is complete.
//
// The bytes go to a fresh temporary file beside the target (same folder, so
// the rename cannot cross file systems) and commit() renames it over the
// target. Two programs writing the same name therefore never mix their
// bytes: the name holds one complete file or the other, never a blend, and a
// failure leaves the earlier file as it was and no temporary behind.
//
// A target that is a symbolic link keeps its link: the file it points to is
// the one replaced. A target that exists and is not a regular file (a FIFO,
// a terminal, /dev/null) is written in place, as opening it would. A
// program that calls remove_pending_files_on_signals() (interrupts.hpp)
// loses no temporary file to a signal that ends it either. Several files
// that must appear together go through a PendingGroup (pending_group.hpp).
#pragma once

#include <cstdio>
#include <string>

namespace ondrel::fileio {

class PendingFile {
 public:
  // Creates the temporary file (or opens the special file). The file gets
  // the permission bits of the file it replaces, or those of a newly created
  // file (0666 less the umask). An existing file this process may not write
  // is refused, as opening it for writing would be. Throws std::system_error
  // with the system's reason when it cannot be created.
  explicit PendingFile(const std::string& path);
  // Closes the stream and, when the file was not committed, removes the
  // temporary file.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Buffered stream of the file, valid until close(), commit() or
  // destruction.
  std::FILE* stream() const { return stream_; }

  // Flushes and closes the stream: the file is complete under its temporary
  // name, and commit() has only the rename left to do. Throws
  // std::system_error when that fails; the temporary file is then removed.
  // Does nothing when the stream is closed already.
  void close();

  // Closes the stream (when close() has not) and renames the file into
  // place. Throws std::system_error when any of that fails; the temporary
  // file is then removed and the target left as it was. Once only: a file
  // committed or failed throws std::logic_error.
  void commit();

  // The name the file is being written under (the target itself for a
  // special file).
  const std::string& written_path() const { return written_; }

 private:
  void discard() noexcept;

  std::string target_;   // the regular file to replace, links resolved
  std::string written_;  // the temporary file, or the special file itself
  std::FILE* stream_ = nullptr;
  bool in_place_ = false;  // a special file: nothing to rename or remove
  int slot_ = -1;          // where an interrupting signal finds the temporary file
};

}  // namespace ondrel::fileio
