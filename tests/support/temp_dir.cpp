/*
 * Gives tests a directory that lives as long as its TempDir, plus whole-file byte reads and writes
 * and a lookup of the corpus directory fixed at compile time.
 */
#include "tests/support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace ondrel::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ondrel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name only after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Passing an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string corpus_dir() {
#ifdef ONDREL_CORPUS_DIR
  std::string dir = ONDREL_CORPUS_DIR;
#else
  std::string dir;
#endif
  if (dir.empty() || !std::filesystem::is_directory(dir)) return {};
  return dir;
}

}  // namespace ondrel::test
