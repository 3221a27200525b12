/*
 * Implements float vectors whose copies point at one malloc'd array, together with the
 * element-wise assignments that turn frames into an FFT input and power into dB. Copies share a
 * Storage and a separately allocated use count; the array is freed when the last sharer lets go.
 * Each vector also caches its own data pointer and length, so an array may only be moved or
 * resized while a single vector uses it. resize() enforces this by detaching first, whereas the
 * two assignments write straight into the current array, where other sharers see the new values.
 */
#include "analysis/vectors/vector.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "analysis/vectors/level_log10.hpp"

namespace matmtl {

namespace {

constexpr const char* orientation_failure =
    "adjustment of orientation failed for 2d argument object Vector<>::operator=(OBJS)\n";

// Largest element count the platform can address as one float array.
constexpr std::int64_t max_elements = std::int64_t(PTRDIFF_MAX / std::ptrdiff_t(sizeof(float)));

// Must run before make_storage(), whose fill over elements + n relies on n >= 0.
void check_length(std::int64_t n) {
  if (n < 0 || n > max_elements) throw std::length_error("Vector: length out of range");
}

template <typename T>
T* allocate(std::size_t count) {
  void* p = std::malloc(count * sizeof(T));
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace

error::error(const char* text) : message_(std::string("matmtl error: ") + text) {}
error::~error() = default;
const char* error::what() const noexcept { return message_.c_str(); }
const char* error::detail() const noexcept { return detail_.c_str(); }
void throw_error(const char* text) { throw error(text); }

// The growable array behind one or more vectors: size elements in use,
// capacity allocated (malloc). Shrinking keeps the allocation.
struct Vector::Storage {
  float* elements;
  std::int32_t size;
  std::int32_t capacity;
};

// A storage of n elements, each set to fill, and its use count of 1.
// Nothing leaks when one of the three allocations fails.
std::pair<Vector::Storage*, std::int32_t*> Vector::make_storage(std::int32_t n, float fill) {
  std::int32_t* count = allocate<std::int32_t>(1);
  Vector::Storage* storage = nullptr;
  float* elements = nullptr;
  try {
    storage = allocate<Vector::Storage>(1);
    // For n = 0 the array stays null, which std::free and std::realloc both accept.
    if (n > 0) elements = allocate<float>(std::size_t(n));
  } catch (...) {
    std::free(storage);
    std::free(count);
    throw;
  }
  std::fill(elements, elements + n, fill);
  *storage = Vector::Storage{elements, n, n};
  *count = 1;
  return {storage, count};
}

Vector::Vector() = default;

Vector::Vector(std::int32_t n, float fill) {
  check_length(n);
  auto [storage, count] = make_storage(n, fill);
  storage_ = storage;
  use_count_ = count;
  length_ = n;
  data_ = n > 0 ? storage->elements : nullptr;
}

Vector::Vector(const Vector& other)
    : data_(other.data_),
      length_(other.length_),
      column_(other.column_),
      storage_(other.storage_),
      use_count_(other.use_count_),
      owns_storage_(other.owns_storage_) {
  if (use_count_) ++*use_count_;
}

Vector& Vector::operator=(const Vector& other) {
  if (this == &other) return *this;
  // The new share is counted before the old one is dropped: two vectors already sharing one
  // storage go 2, 3, 2, so the count never nears zero on the way.
  if (other.use_count_) ++*other.use_count_;
  release();
  data_ = other.data_;
  length_ = other.length_;
  column_ = other.column_;
  storage_ = other.storage_;
  use_count_ = other.use_count_;
  owns_storage_ = other.owns_storage_;
  return *this;
}

Vector::~Vector() { release(); }

// Drops this vector's share and leaves it empty, ready for new members to be set. The orientation
// in column_ is not touched.
void Vector::release() {
  if (use_count_) {
    if (--*use_count_ <= 0) {
      if (owns_storage_ && storage_) {
        std::free(storage_->elements);
        std::free(storage_);
      }
      std::free(use_count_);
    }
  }
  data_ = nullptr;
  length_ = 0;
  storage_ = nullptr;
  use_count_ = nullptr;
  owns_storage_ = true;
}

void Vector::resize(std::int32_t h) {
  check_length(h);
  if (!storage_ || *use_count_ > 1 || !owns_storage_) {
    // No storage yet, or one that other vectors still view: this vector
    // moves to a storage of its own holding the first values, so that the
    // others keep valid data pointers.
    auto [storage, count] = make_storage(h, 0.0f);
    if (storage_) {
      const std::int32_t kept = std::min(storage_->size, h);
      if (kept > 0) std::memcpy(storage->elements, storage_->elements, std::size_t(kept) * sizeof(float));
    }
    const bool column = column_;
    release();
    storage_ = storage;
    use_count_ = count;
    column_ = column;
  } else if (h > storage_->capacity) {
    // The result goes to a temporary because a failed realloc leaves the old block allocated;
    // storage_ then still describes it correctly when bad_alloc is thrown.
    void* grown = std::realloc(storage_->elements, std::size_t(h) * sizeof(float));
    if (!grown) throw std::bad_alloc();
    storage_->elements = static_cast<float*>(grown);
    storage_->capacity = h;
    std::fill(storage_->elements + storage_->size, storage_->elements + h, 0.0f);
  } else if (h > storage_->size) {
    // Growing within the capacity needs no allocation, but values from before a shrink are still
    // there. After 1024 to 512 and back to 1024, elements 512 to 1023 are cleared here.
    std::fill(storage_->elements + storage_->size, storage_->elements + h, 0.0f);
  }
  storage_->size = h;
  length_ = h;
  data_ = h > 0 ? storage_->elements : nullptr;
}

void Vector::assign_product(const float* a, const float* b, std::int32_t rows,
                            std::int32_t columns) {
  const std::int32_t n = length_;
  if (rows >= 2 && columns >= 2 && n >= 2)
    throw_error((std::string("VectorRange:: ") + orientation_failure).c_str());
  const std::int64_t d = std::max<std::int64_t>(std::int64_t(rows) * columns, 0);
  const std::int32_t copied = std::int32_t(std::min<std::int64_t>(d, n));
  // Each element is read before it is written at the same index, so a may be this vector's own
  // data. With length 1024 and an extent of 1 x 882, 882 products are stored and the last 142
  // elements become 0.
  for (std::int32_t i = 0; i < copied; ++i) data_[i] = a[i] * b[i];
  for (std::int32_t i = copied; i < n; ++i) data_[i] = 0.0f;  // zero padding
}

void Vector::assign_level(const Vector& v, std::int32_t rows, std::int32_t columns,
                          float scale_out, float scale_in, float floor) {
  if (rows >= 2 && columns > 1)
    throw_error((std::string("MatMTLVector:: ") + orientation_failure).c_str());
  const std::int64_t n = std::int64_t(rows) * columns;
  if (n > v.length_)
    throw_error("MatMTLVector:: expression extent exceeds its argument object "
                "Vector<>::operator=(OBJS)\n");
  // The check above bounds n by v's 32-bit length, so the cast cannot lose bits; a negative n
  // makes resize() throw std::length_error.
  if (n != length_) resize(std::int32_t(n));  // v may be this vector: read it afterwards
  // A 1 x 1 extent has no orientation, so column_ keeps its value.
  if (rows != 1)
    column_ = true;
  else if (columns != 1)
    column_ = false;
  // Fetched only now because resize() may have moved the array when v is this vector.
  const float* src = v.data_;
  float* dst = data_;
  const std::int32_t count = length_;
  // For count = 10 this is 8: two groups of four, then elements 8 and 9 in the scalar loop.
  const std::int32_t vector_end = count - count % 4;
  std::int32_t i = 0;
  for (; i < vector_end; i += 4) detail::level_x4(src + i, dst + i, scale_out, scale_in, floor);
  for (; i < count; ++i) dst[i] = scale_out * std::log10(std::max(src[i] * scale_in, floor));
}

}  // namespace matmtl
