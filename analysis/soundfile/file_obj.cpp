#include "analysis/soundfile/file_obj.hpp"

#include <stdexcept>

namespace readsnd {

FileObj::FileObj(const char*) { throw std::logic_error("readsnd::FileObj is not built yet"); }
FileObj::~FileObj() = default;
std::int32_t FileObj::read(std::int64_t, std::int64_t) {
  throw std::logic_error("readsnd::FileObj is not built yet");
}
void FileObj::read_into(std::int64_t, std::int64_t, float*) {
  throw std::logic_error("readsnd::FileObj is not built yet");
}
std::int64_t FileObj::seek(std::int64_t) {
  throw std::logic_error("readsnd::FileObj is not built yet");
}

}  // namespace readsnd
