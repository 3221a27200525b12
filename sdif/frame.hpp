// One SDIF frame: header (signature, stream ID, time) and its matrices. A
// frame object may be reused: SetTime changes only the time, so unchanged
// matrices are written again as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdif/matrix.hpp"
#include "sdif/signature.hpp"

namespace sdif {

class SDIFFrame {
 public:
  SDIFFrame() = default;

  // Removes every matrix; the header stays.
  void ClearData() { matrices_.clear(); }

  // time in seconds.
  void SetHeader(SdifSignature signature, std::uint32_t stream_id, double time);

  // The frame holds count matrices, index 0 first; existing ones keep their
  // contents, new ones are uninitialised. References from GetMatrix are
  // invalidated.
  void Resize(std::size_t count) { matrices_.resize(count); }

  // Throws std::out_of_range for an index at or past MatrixCount().
  SDIFMatrix& GetMatrix(std::size_t index);
  const SDIFMatrix& GetMatrix(std::size_t index) const;

  void SetTime(double time) { time_ = time; }

  SdifSignature Signature() const { return signature_; }
  std::uint32_t StreamID() const { return stream_id_; }
  double Time() const { return time_; }
  std::size_t MatrixCount() const { return matrices_.size(); }

  // The frame's size field: the bytes after it, 16 + the padded matrices.
  std::size_t Size() const;

 private:
  SdifSignature signature_ = 0;
  std::uint32_t stream_id_ = 0;
  double time_ = 0.0;
  std::vector<SDIFMatrix> matrices_;
};

}  // namespace sdif
