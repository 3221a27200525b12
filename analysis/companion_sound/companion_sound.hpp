// The one way every companion that reads a sound's samples (refine, plot,
// preset check and suggest) opens it: the checks and messages all of them
// give, the channel of a multichannel sound chosen with --channel, and the
// refusal, before the work starts, of what no companion can serve.
//
// A module of its own beside the sound reader, not inside it: ondrel itself
// opens its sound its own way, with its own limits and messages, and links
// only the reader; these checks speak the companions' status table
// (cli/status.hpp) and would change nothing ondrel prints. The command-line
// layer parses --channel; this module opens.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "analysis/soundfile/file_obj.hpp"
#include "cli/sound_channel.hpp"

namespace ondrel::companion_sound {

// The rates a companion serves, Hz: those render and export write and
// preset --rate takes. Below 1000 Hz a preset's windows of milliseconds
// hold a handful of samples and refine's narrowest band (+-10 Hz) does not
// fit under the sound's Nyquist frequency with its transition band; above
// 768 kHz no converter records, and a header that claims such a rate
// (2 GHz, say) only makes every window of seconds billions of samples long.
inline constexpr int min_sample_rate = 1000;
inline constexpr int max_sample_rate = 768000;

// The most 32-bit samples of the whole sound a companion holds at once:
// 2^30 (4 GiB), ondrel's bound for an iteration's analysis.
inline constexpr std::int64_t max_samples_at_once = std::int64_t{1} << 30;

// The largest sample magnitude a companion computes with: 1e12, +240 dBFS.
// A float file's full scale is 1; beyond this bound the single-precision
// power spectra the analysis and refine's noise floor take (a sample times
// a window sum of up to 1024, squared) come within a few decades of the
// float range, and no recording holds such a level.
inline constexpr double max_sample_magnitude = 1e12;

// What the caller holds of the sound beside the reader's ring.
struct SoundUse {
  // Copies of the whole sound, one 32-bit sample a frame, held at once
  // (refine reads the sound whole: 1). The opener adds its own copy of a
  // channel when it makes one.
  std::int64_t whole_copies = 0;
};

// The sound a companion reads, and how it is named after its path in a
// report or a title: "" for a mono sound, else ", channel 2" or ", mix of 2
// channels".
struct CompanionSound {
  std::unique_ptr<readsnd::FileObj> reader;  // one channel
  std::string channel_note;
};

// The sound at path, open for reading as one channel ("-" is standard
// input), for the analysis reader, which reads mono sounds only.
//
// A mono sound that can seek is opened as it is, with or without --channel
// (1 and mix both name its one channel), so that every sample read is the
// one ondrel reads from that file. Of a sound of several channels, the
// chosen channel, or the mean of all of them (summed in double, rounded
// once to float), is copied into an anonymous in-memory mono file of 32-bit
// floats, which holds every sample the reader delivers exactly, and that
// file is opened: it has the sound's rate and frame count, and beyond the
// frames the file delivers it holds the silence the reader would give. A
// mono stream that cannot seek (a pipe) is copied the same way, so that the
// companions can read it more than once. The copy takes 4 bytes per frame
// of memory until the reader is destroyed.
//
// Before any sample is read, a rate outside min_sample_rate ..
// max_sample_rate, and a sound whose whole copies (use.whole_copies and the
// channel's copy) would exceed max_samples_at_once, are refused. Then every
// sample analysed is read once, in blocks (during the copy when there is
// one): a NaN, an infinity or a magnitude above max_sample_magnitude is
// refused, naming its time and frame.
//
// Throws cli::Failure: input_unreadable "cannot open sound 'path'" (or
// "cannot read sound 'path'" while reading); input_unusable "sound 'path'
// holds no frames", "sound 'path' has a sample rate of R Hz; the companions
// read sounds of 1000 to 768000 Hz", "sound 'path' would hold N samples at
// once, more than the 1073741824 allowed (sample rate R Hz, F frames)",
// "sound 'path' holds a sample that is not a finite number at T s (frame
// F)", "sound 'path' holds a sample of magnitude M at T s (frame F), more
// than the 1e+12 (+240 dBFS) the companions compute with", or, without a
// channel, "sound 'path' has N channels; choose one with --channel N (1 to
// N) or --channel mix"; usage "sound 'path' has N channels; there is no
// channel K (--channel 1 to N, or mix)"; other "cannot hold a mono copy of
// sound 'path': ..." when the memory file cannot be made.
CompanionSound open_sound(const std::string& path, std::optional<cli::SoundChannel> channel,
                                    SoundUse use = {});

}  // namespace ondrel::companion_sound
