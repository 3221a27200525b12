// Hand-assembled SDIF bytes and the independent checker, for the SDIF layer
// and model writer tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::test {

// Bytes of hex text; spaces and line feeds are ignored.
std::string hex_bytes(std::string_view hex);

// The 440-byte example file of the format note, typed in from its listing.
std::string example_file_bytes();

// Big-endian fields.
std::string be32(std::uint32_t v);
std::string be64(std::uint64_t v);
std::string be_f32(float v);
std::string be_f64(double v);

// Blocks assembled by hand, independently of the layer under test.
std::string file_header_bytes();
std::string text_matrix_bytes(const std::string& signature, const std::string& text);
std::string float_matrix_bytes(const std::string& signature, std::uint32_t rows, std::uint32_t columns,
                               const std::vector<float>& values);
std::string frame_bytes(const std::string& signature, double time, std::uint32_t stream_id,
                        const std::vector<std::string>& matrices);

// Path of sdifcheck.py when it and python3 are available, else empty.
std::string sdifcheck_script();

// Exit status of `sdifcheck.py file --strict --quiet`.
int run_sdifcheck_strict(const std::string& script, const std::string& file);

}  // namespace ondrel::test
