/*
 * Gathers formatted text in a fixed buffer and hands it to the C stream of a pending file. Full
 * buffers and flushes both go through drain(), and the stream's exception mask turns a failed
 * drain into a throw.
 */
#include "output/text_stream.hpp"

#include <cerrno>
#include <ios>
#include <locale>
#include <stdexcept>
#include <system_error>

namespace ondrel::detail {

namespace {

fileio::PendingFile open_pending(const std::string& path) {
  try {
    return fileio::PendingFile(path);
  } catch (const std::system_error&) {
    throw std::runtime_error("Error opening '" + path + "' for writing");
  }
}

}  // namespace

TextFile::TextFile(const std::string& path)
    : path_(path), file_(open_pending(path)), buffer_(file_.stream()), stream_(&buffer_) {
  // Before the first character goes out.
  stream_.imbue(std::locale::classic());
  stream_.exceptions(std::ios::badbit | std::ios::failbit);
}

void TextFile::close() {
  // Flush before the commit, as the last characters may still sit in the buffer.
  stream_.flush();
  try {
    file_.commit();
  } catch (const std::system_error& e) {
    throw std::ios_base::failure("Error writing '" + path_ + "'", e.code());
  }
}

bool TextFile::Buffer::drain() {
  const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
  const bool written = count == 0 || std::fwrite(pbase(), 1, count, file_) == count;
  // Reset even after a short write, so the same bytes are not sent twice.
  setp(bytes_, bytes_ + sizeof bytes_);
  return written;
}

TextFile::Buffer::int_type TextFile::Buffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  // An eof argument stores nothing, and not_eof keeps its result from reading as failure.
  return traits_type::not_eof(c);
}

int TextFile::Buffer::sync() { return drain() && std::fflush(file_) == 0 ? 0 : -1; }

}  // namespace ondrel::detail
