/*
 * Checks from which iteration each output format is written and how the file names are put
 * together.
 */
#include "driver/output_plan.hpp"

#include <gtest/gtest.h>

namespace ondrel {
namespace {

TEST(OutputPlan, FirstOutputIteration) {
  // Iterations count from 0, so with three of them a first iteration of 3 is never reached: no
  // file.
  EXPECT_EQ(first_output_iteration(OutputMode::none, 3), 3u);
  EXPECT_EQ(first_output_iteration(OutputMode::each_iteration, 3), 0u);
  EXPECT_EQ(first_output_iteration(OutputMode::final_only, 3), 2u);
  EXPECT_EQ(first_output_iteration(OutputMode::final_only, 1), 0u);
  OutputSelection sel;
  sel.fof = OutputMode::final_only;
  sel.max = OutputMode::each_iteration;
  // Formats left unset get 4, the iteration count; FOF starts at 3, the last.
  EXPECT_EQ(output_schedule(sel, 4), (OutputSchedule{4, 3, 4, 0}));
}

TEST(OutputPlan, FileNames) {
  EXPECT_EQ(output_file_path("out", 0, OutputFormat::fil), "out.0.FIL.sdif");
  EXPECT_EQ(output_file_path("out", 0, OutputFormat::fof), "out.0.FOF.sdif");
  EXPECT_EQ(output_file_path("dir/a.b", 0, OutputFormat::lisp), "dir/a.b.0.ll");
  EXPECT_EQ(output_file_path("", 12, OutputFormat::max), ".12.max");
}

}  // namespace
}  // namespace ondrel
