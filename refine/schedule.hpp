// Runs the refinement's work on bands in parallel in an order that does not
// depend on the threads: an item starts only when every item it waits for
// has finished, so that what it reads of them is the same whatever the
// jobs. No barriers between groups: an item runs as soon as its own
// predecessors are done, not when a whole wave is.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace ondrel::refine {

// Calls work(i) once for every i below after.size(), on up to jobs threads
// (the caller's among them), each after every item in after[i] returned.
// Ready items are started lowest index first. The first exception thrown
// by work is rethrown once every item has run. after must hold no cycle.
void run_in_order(const std::vector<std::vector<std::size_t>>& after, unsigned jobs,
                  const std::function<void(std::size_t)>& work);

}  // namespace ondrel::refine
