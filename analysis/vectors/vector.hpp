// The small numeric layer of the analysis: float vectors that share a
// growable array under a use count, the two element-wise assignments the
// spectrum step needs, and the layer's exception class.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace matmtl {

// The layer's failures, told apart from the standard ones by the
// "matmtl error: " that begins every message, so that a message printed by
// the driver says where it came from. detail() is there for callers that
// keep a second text; nothing here fills it.
class error : public std::exception {
 public:
  explicit error(const char* text);
  ~error() override;
  const char* what() const noexcept override;
  const char* detail() const noexcept;

 private:
  std::string message_;
  std::string detail_;
};

// Raises matmtl::error with the given text.
[[noreturn]] void throw_error(const char* text);

// A float vector whose copies share one array: the spectrum work vector is
// handed from the transform to the level assignment to the peak search
// without being copied, and a window kept for later iterations is handed
// out the same way. The array comes from malloc so that a resize can grow
// or shrink it in place with realloc. Allocation failure throws
// std::bad_alloc; a negative length, or one beyond the largest addressable
// float array, throws std::length_error. Not thread-safe: the use count is
// a plain integer, which one analysis thread never contends for.
class Vector {
 public:
  Vector();                                    // empty row vector
  explicit Vector(std::int32_t n, float fill);  // row vector of n elements set to fill
  Vector(const Vector& other);                 // shares the storage
  Vector& operator=(const Vector& other);
  ~Vector();

  float* data() { return data_; }
  const float* data() const { return data_; }
  std::int32_t size() const { return length_; }
  bool column() const { return column_; }
  // Number of vectors sharing the storage (0 for a vector without storage).
  std::int32_t use_count() const { return use_count_ ? *use_count_ : 0; }
  float& operator[](std::int32_t i) { return data_[i]; }
  float operator[](std::int32_t i) const { return data_[i]; }

  // Storage resized to h elements (new ones 0, surplus dropped); the length
  // becomes h and data points to the storage again (null when h is 0).
  // When other vectors share the storage, this vector first moves to a copy
  // of its own, so that their data pointers stay valid.
  void resize(std::int32_t h);

  // Windowed copy with zero padding, the frames times the window into the
  // FFT's input: the first min(d, N) elements become a[i] * b[i] and
  // elements d .. N - 1 become 0, where N is this vector's length and
  // d = rows * columns. The length is not changed. Only a one-dimensional
  // extent has an element order; any other throws matmtl::error with the
  // "VectorRange:: " orientation text (vector.cpp).
  void assign_product(const float* a, const float* b, std::int32_t rows, std::int32_t columns);

  // Level assignment, power to dB: element i becomes
  // scale_out * log10(max(v[i] * scale_in, floor)) for the rows * columns
  // elements of v. Groups of four go through our own single-precision log10
  // (level_log10.hpp) and the last count % 4 through std::log10: the split
  // is fixed, so a level, and the peaks found in the levels, are the same
  // on every build. The
  // orientation follows the extent and the length becomes rows * columns; v
  // may be this vector. A two-dimensional extent throws matmtl::error with
  // the "MatMTLVector:: " orientation text, and an extent longer than v (the
  // expression would read past it) throws matmtl::error too.
  void assign_level(const Vector& v, std::int32_t rows, std::int32_t columns, float scale_out,
                    float scale_in, float floor);

 private:
  struct Storage;
  static std::pair<Storage*, std::int32_t*> make_storage(std::int32_t n, float fill);
  void release();

  float* data_ = nullptr;
  std::int32_t length_ = 0;
  bool column_ = false;
  Storage* storage_ = nullptr;
  std::int32_t* use_count_ = nullptr;
  bool owns_storage_ = true;
};

}  // namespace matmtl
