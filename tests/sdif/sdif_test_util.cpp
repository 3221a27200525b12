/*
 * Builds SDIF files byte by byte for the tests and runs an external checker script on finished
 * files. The builders nest: matrix bytes go into frame_bytes, and its result is appended to
 * file_header_bytes. Sizes, counts and padding are worked out on the way, so the result is
 * consistent unless a test alters it afterwards. The example file is instead spelled out in hex
 * and shares no code with the builders, so a mistake in them cannot carry over into it.
 * sdifcheck_script must be asked first, as an empty result means the checker cannot be run.
 */
#include "tests/sdif/sdif_test_util.hpp"

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/temp_dir.hpp"

namespace ondrel::test {

// Pairs up digits across spaces and line breaks, so "4 4" gives one byte, 0x44. Any other
// character throws, which turns a typing error in a table into a failure instead of wrong bytes.
std::string hex_bytes(std::string_view hex) {
  std::string out;
  // The first digit of a pair waiting for its second, or -1 when none is waiting. Zero cannot
  // serve as the mark because it is a valid digit.
  int high = -1;
  for (const char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c == ' ' || c == '\n') continue;
    else throw std::invalid_argument("bad hex digit");
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

// Transcribed by hand from the annotated 440-byte example file of the format
// note: header, 1NVT (7 entries), 1IDS (ids 1 and 2, N = 2), one 1REB frame.
std::string example_file_bytes() {
  // The comment on each row is the file offset of its first byte. The short zero rows are padding:
  // the 1NVT text has 0x8b = 139 bytes from 0x38, ends at 0xc3 and needs 5 more to reach 0xc8, a
  // multiple of 8.
  static const char* const rows[] = {
      "53 44 49 46",  // 00000000
      "00 00 00 08",  // 00000004
      "00 00 00 03",  // 00000008
      "00 00 00 01",  // 0000000c
      "31 4e 56 54",  // 00000010
      "00 00 00 b0",  // 00000014
      "ff ef ff ff ff ff ff ff",  // 00000018
      "ff ff ff fd",  // 00000020
      "00 00 00 01",  // 00000024
      "31 4e 56 54",  // 00000028
      "00 00 03 01",  // 0000002c
      "00 00 00 8b",  // 00000030
      "00 00 00 01",  // 00000034
      "53 64 69 66 54 79 70 65 73 56 65 72 73 69 6f 6e",  // 00000038
      "09 33 2e 31 31 2e 37 0a 54 72 65 6e 6e 4c 69 62",  // 00000048
      "72 61 72 79 56 65 72 73 69 6f 6e 09 32 2e 30 2e",  // 00000058
      "34 0a 41 75 74 68 6f 72 09 6c 69 62 6e 6f 72 76",  // 00000068
      "61 78 0a 53 61 6d 70 6c 69 6e 67 52 61 74 65 09",  // 00000078
      "34 34 31 30 30 2e 30 30 30 0a 45 6e 64 54 69 6d",  // 00000088
      "65 09 32 2e 35 30 30 0a 42 75 66 66 65 72 53 69",  // 00000098
      "7a 65 09 35 31 32 0a 4e 75 6d 62 65 72 4f 66 43",  // 000000a8
      "68 61 6e 6e 65 6c 73 09 31 0a 00",  // 000000b8
      "00 00 00 00 00",  // 000000c3
      "31 49 44 53",  // 000000c8
      "00 00 00 80",  // 000000cc
      "ff ef ff ff ff ff ff ff",  // 000000d0
      "ff ff ff fc",  // 000000d8
      "00 00 00 01",  // 000000dc
      "31 49 44 53",  // 000000e0
      "00 00 03 01",  // 000000e4
      "00 00 00 5b",  // 000000e8
      "00 00 00 01",  // 000000ec
      "20 31 20 54 72 65 6e 6e 3a 50 61 74 63 68 34 2f",  // 000000f0
      "31 2f 52 45 42 2f 31 2f 32 2f 30 2e 30 30 30 30",  // 00000100
      "30 30 2f 32 2e 35 30 30 30 30 30 3b 0a 20 32 20",  // 00000110
      "54 72 65 6e 6e 3a 50 61 74 63 68 34 2f 31 2f 4e",  // 00000120
      "4f 49 2f 31 2f 30 2f 30 2e 30 30 30 30 30 30 2f",  // 00000130
      "32 2e 35 30 30 30 30 30 3b 0a 00",  // 00000140
      "00 00 00 00 00",  // 0000014b
      "31 52 45 42",  // 00000150
      "00 00 00 60",  // 00000154
      "00 00 00 00 00 00 00 00",  // 00000158
      "00 00 00 01",  // 00000160
      "00 00 00 02",  // 00000164
      "31 52 45 53",  // 00000168
      "00 00 00 04",  // 0000016c
      "00 00 00 02",  // 00000170
      "00 00 00 05",  // 00000174
      "43 dc 00 00 3f 00 00 00 40 00 00 00 00 00 00 00",  // 00000178
      "3f 80 00 00",  // 00000188
      "44 5c 00 00 3e 80 00 00 40 a0 00 00 00 00 00 00",  // 0000018c
      "3f 80 00 00",  // 0000019c
      "31 43 48 41",  // 000001a0
      "00 00 00 04",  // 000001a4
      "00 00 00 02",  // 000001a8
      "00 00 00 01",  // 000001ac
      "3f 80 00 00",  // 000001b0
      "3f 80 00 00",  // 000001b4
  };
  std::string bytes;
  // Each row is decoded by itself, so a digit missing from one row throws at once and cannot pair
  // with the next row.
  for (const char* row : rows) bytes += hex_bytes(row);
  return bytes;
}

std::string be32(std::uint32_t v) {
  std::string out(4, '\0');
  // Takes the highest byte first; the cast keeps the low 8 bits of the shifted value. 0x0301
  // becomes 00 00 03 01 on a host of either byte order.
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  return out;
}

std::string be64(std::uint64_t v) {
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(v >> (56 - 8 * i));
  return out;
}

// Copies the bit pattern and does not convert the number: 440.0f becomes 43 dc 00 00, where a
// plain cast to an integer would give 00 00 01 b8.
std::string be_f32(float v) { return be32(std::bit_cast<std::uint32_t>(v)); }
std::string be_f64(double v) { return be64(std::bit_cast<std::uint64_t>(v)); }

namespace {
std::string padded(std::string data) {
  // The outer % 8 keeps data that already fits unchanged; without it a length of 16 would gain 8
  // more bytes. Padding the data alone is enough, because matrix headers take 16 bytes and frame
  // headers 24.
  data.append((8 - data.size() % 8) % 8, '\0');
  return data;
}
}  // namespace

// The 8 counts the two words that follow it, not the signature or itself.
std::string file_header_bytes() { return "SDIF" + be32(8) + be32(3) + be32(1); }

std::string text_matrix_bytes(const std::string& signature, const std::string& text) {
  // The rows count the closing NUL but not the padding: "hello" gives 6 rows of one column and 8
  // bytes of data. Empty text still has one row.
  return signature + be32(0x0301) + be32(static_cast<std::uint32_t>(text.size() + 1)) + be32(1) +
         padded(text + '\0');
}

// The number of values is not checked against rows times columns, so the caller must keep them in
// step.
std::string float_matrix_bytes(const std::string& signature, std::uint32_t rows, std::uint32_t columns,
                               const std::vector<float>& values) {
  std::string data;
  for (const float v : values) data += be_f32(v);
  return signature + be32(0x0004) + be32(rows) + be32(columns) + padded(data);
}

std::string frame_bytes(const std::string& signature, double time, std::uint32_t stream_id,
                        const std::vector<std::string>& matrices) {
  std::string body;
  for (const std::string& m : matrices) body += m;
  // The size covers the 16 header bytes after it plus the body. The signature must have four
  // characters and each matrix a length divisible by 8, or the fields that follow shift.
  return signature + be32(static_cast<std::uint32_t>(16 + body.size())) + be_f64(time) + be32(stream_id) +
         be32(static_cast<std::uint32_t>(matrices.size())) + body;
}

// Returns an empty path when there is no corpus, no script or no working python3, so that callers
// can tell the checker is unavailable.
std::string sdifcheck_script() {
  // The checker sits beside the corpus, in the shared tools folder.
  const std::string corpus = corpus_dir();
  if (corpus.empty()) return {};
  const std::filesystem::path script = std::filesystem::path(corpus).parent_path() / "tools" / "sdifcheck.py";
  if (!std::filesystem::is_regular_file(script)) return {};
  if (std::system("python3 -c pass > /dev/null 2>&1") != 0) return {};
  return script.string();
}

int run_sdifcheck_strict(const std::string& script, const std::string& file) {
  // Test-only: both paths are ours (the corpus and a fresh temporary directory).
  const std::string command = "python3 '" + script + "' '" + file + "' --strict --quiet";
  // Returns the raw status of std::system. Zero means the checker accepted the file; on POSIX
  // other values are encoded, so exit code 1 usually arrives as 256.
  return std::system(command.c_str());
}

}  // namespace ondrel::test
