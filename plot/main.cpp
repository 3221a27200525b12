/*
 * Sets up signal cleanup of pending files before the plot run can create any.
 */
#include <iostream>

#include "cli/status.hpp"
#include "fileio/interrupts.hpp"
#include "plot/plot_run.hpp"

int main(int argc, char** argv) {
  ondrel::fileio::remove_pending_files_on_signals();
  return ondrel::cli::code(ondrel::plot::run_plot(argc, argv, std::cout, std::cerr));
}
