// A whole rendering, block by block, on every core: blocks are rendered side
// by side and handed on in frame order. render_frames restarts every voice at
// each block start, so a block's samples do not depend on which thread made
// it or on how many there are: the output is the same as on one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "synthesis/synthesis.hpp"

namespace ondrel::synthesis {

// Renders frames 0 .. frames - 1 of plan in blocks of block_frames and calls
// consume(first_frame, samples) for each block in order, then progress(done)
// with the fraction of frames rendered so far (0 < done <= 1) after every
// batch of blocks. threads 0 means one per core. An exception from consume or
// progress stops the rendering and propagates.
void render_blocks(const RenderPlan& plan, std::int64_t frames, unsigned threads,
                   const std::function<void(std::int64_t first_frame, std::span<const double> samples)>& consume,
                   const std::function<void(double done)>& progress);

}  // namespace ondrel::synthesis
