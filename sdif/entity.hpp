// The object wrapper of the SDIF writing layer: one entity is one file
// written from the file header to Close. sdif::init_library must have been
// called first.
#pragma once

#include <cstddef>
#include <memory>

#include "sdif/file.hpp"
#include "sdif/frame.hpp"
#include "sdif/matrix.hpp"

namespace sdif {

class SDIFEntity {
 public:
  SDIFEntity();
  SDIFEntity(const SDIFEntity&) = delete;
  SDIFEntity& operator=(const SDIFEntity&) = delete;
  // Abandons a file still open: it never appears under its name (call
  // Close to put it in place).
  ~SDIFEntity();

  // Starts the file that Close puts in place under path (replacing a file
  // there only then) and writes the SDIF file header. Returns false when the
  // file cannot be created. Throws std::runtime_error when
  // the layer is not initialised and std::logic_error when a file is open.
  bool OpenWrite(const char* path);

  // The open file, for the file-level calls; nullptr when none is open.
  SdifFileT* GetFile() { return file_.get(); }

  // Appends frame and returns the bytes written. Throws std::logic_error
  // when no file is open; std::invalid_argument for a frame readers would
  // misread (a signature that is not four letters, digits or '_', a header
  // frame signature, an uninitialised matrix, two matrices of one
  // signature, a time that is not finite or earlier than the last frame's);
  // std::runtime_error on a write error.
  std::size_t WriteFrame(const SDIFFrame& frame);

  // Flushes and closes the file and puts it in place under its path;
  // nothing happens when none is open. Throws std::runtime_error naming the
  // file when the data could not be written; the file is closed either way
  // and, then, not put in place.
  void Close();

 private:
  std::unique_ptr<SdifFileT> file_;
};

}  // namespace sdif
