// Text output files shared by the lisp and max writers: how they are opened,
// how numbers are localised and how a line ends.
#pragma once

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

#include "fileio/pending_file.hpp"

namespace ondrel::detail {

// A text model file. Its stream is in the classic "C" locale whatever the
// global locale is, so that a decimal point stays a point and day and month
// names stay English, and raises std::ios_base::failure on every bad or
// failed write. The text goes to a temporary file that close() puts in
// place, so a failure part-way leaves no partial model under the name.
class TextFile {
 public:
  // Throws std::runtime_error "Error opening '<path>' for writing" when the
  // file cannot be created.
  explicit TextFile(const std::string& path);
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  std::ostream& stream() { return stream_; }

  // Flushes the text and puts the file in place. Throws
  // std::ios_base::failure when that fails.
  void close();

 private:
  // A stream buffer that hands its bytes to the pending file's C stream.
  class Buffer final : public std::streambuf {
   public:
    explicit Buffer(std::FILE* file) : file_(file) { setp(bytes_, bytes_ + sizeof bytes_); }

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    bool drain();
    std::FILE* file_;
    char bytes_[4096];
  };

  std::string path_;
  fileio::PendingFile file_;
  Buffer buffer_;
  std::ostream stream_;
};

// Ends a line with a single "\n" and flushes it.
inline void end_line(std::ostream& out) { out << '\n' << std::flush; }

}  // namespace ondrel::detail
