/*
 * Holds a frame's header values, gives bounds-checked access to its matrices, and computes the
 * size field that write_frame puts in the header.
 */
#include "sdif/frame.hpp"

#include <stdexcept>
#include <string>

namespace sdif {

void SDIFFrame::SetHeader(SdifSignature signature, std::uint32_t stream_id, double time) {
  signature_ = signature;
  stream_id_ = stream_id;
  time_ = time;
}

SDIFMatrix& SDIFFrame::GetMatrix(std::size_t index) {
  if (index >= matrices_.size()) {
    throw std::out_of_range("SDIF frame has no matrix " + std::to_string(index) + " (it holds " +
                            std::to_string(matrices_.size()) + ")");
  }
  return matrices_[index];
}

const SDIFMatrix& SDIFFrame::GetMatrix(std::size_t index) const {
  // Sharing the other overload keeps one bounds check; the cast modifies nothing, since that
  // overload only looks up the element.
  return const_cast<SDIFFrame*>(this)->GetMatrix(index);
}

std::size_t SDIFFrame::Size() const {
  std::size_t size = 16;  // time, stream ID, matrix count
  for (const SDIFMatrix& m : matrices_) size += m.PaddedSize();
  return size;
}

}  // namespace sdif
