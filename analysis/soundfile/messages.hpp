// Fixed texts of the sound reader's failures. The two libsndfile error texts
// end in a blank and a line feed, as the driver prints them after "Error: ".
#pragma once

namespace readsnd::messages {

inline constexpr const char* read_error = "readsnd::FileObj::read error \n";
inline constexpr const char* seek_error = "readsnd::FileObj::seek error \n";
inline constexpr const char* not_open = "readsnd::FileObj::read: no sound file is open";
inline constexpr const char* no_channels = "readsnd::FileObj::read: the sound has no channels";
inline constexpr const char* ring_too_long_prefix = "readsnd::FileObj::read: a request of ";
inline constexpr const char* ring_alloc_prefix = "readsnd::FileObj::read: cannot allocate a ring of ";

}  // namespace readsnd::messages
