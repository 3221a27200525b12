// Whether writing one path would replace another file: the guard every
// program puts between its outputs and its inputs.
#pragma once

#include <string>

namespace ondrel::fileio {

// True when output names the file at other: the same file (device and
// inode, through links too) when both exist, the same path text otherwise.
bool same_file(const std::string& output, const std::string& other);

}  // namespace ondrel::fileio
