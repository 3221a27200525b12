// Opening the sound a companion analyses, with the checks and messages
// that every one of them gives.
#pragma once

#include <memory>
#include <string>

#include "analysis/soundfile/file_obj.hpp"

namespace ondrel::cli {

// The sound at path, open for reading ("-" is standard input). Throws
// Failure: input_unreadable "cannot open sound 'path'", input_unusable
// "sound 'path' holds no frames" or "sound 'path' has N channels; only mono
// sounds can be analysed".
std::unique_ptr<readsnd::FileObj> open_mono_sound(const std::string& path);

}  // namespace ondrel::cli
