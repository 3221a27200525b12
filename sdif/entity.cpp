/*
 * Forwards to the file-level functions after checking state: a non-null file_ means a file is
 * open.
 */
#include "sdif/entity.hpp"

#include <stdexcept>

#include "sdif/library.hpp"

namespace sdif {

SDIFEntity::SDIFEntity() = default;

SDIFEntity::~SDIFEntity() = default;  // a file never closed is not put in place

bool SDIFEntity::OpenWrite(const char* path) {
  if (!library_ready()) throw std::runtime_error("the SDIF library is not initialised");
  if (file_) throw std::logic_error("SDIF entity already has an open file");
  file_ = detail::open_file(path);
  return file_ != nullptr;
}

std::size_t SDIFEntity::WriteFrame(const SDIFFrame& frame) {
  if (!file_) throw std::logic_error("SDIF frame written with no open file");
  return detail::write_frame(*file_, frame, false);
}

void SDIFEntity::Close() {
  if (!file_) return;
  // Emptying file_ first means that a throw from close_file still destroys the record and leaves
  // the entity ready for another OpenWrite.
  const std::unique_ptr<SdifFileT> file = std::move(file_);
  detail::close_file(*file);
}

}  // namespace sdif
