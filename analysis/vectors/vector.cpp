#include "analysis/vectors/vector.hpp"

#include <stdexcept>

namespace matmtl {

error::error(const char* text) : message_(std::string("matmtl error: ") + text) {}
error::~error() = default;
const char* error::what() const noexcept { return message_.c_str(); }
const char* error::detail() const noexcept { return detail_.c_str(); }
void throw_error(const char* text) { throw error(text); }

struct Vector::Storage {};
Vector::Vector() = default;
Vector::Vector(std::int32_t, float) { throw std::logic_error("matmtl::Vector is not built yet"); }
Vector::Vector(const Vector&) { throw std::logic_error("matmtl::Vector is not built yet"); }
Vector& Vector::operator=(const Vector&) { throw std::logic_error("matmtl::Vector is not built yet"); }
Vector::~Vector() = default;
void Vector::resize(std::int32_t) { throw std::logic_error("matmtl::Vector is not built yet"); }
void Vector::assign_product(const float*, const float*, std::int32_t, std::int32_t) {
  throw std::logic_error("matmtl::Vector is not built yet");
}
void Vector::assign_level(const Vector&, std::int32_t, std::int32_t, float, float, float) {
  throw std::logic_error("matmtl::Vector is not built yet");
}
void Vector::release() {}

}  // namespace matmtl
