#include <iostream>

#include "export/run.hpp"
#include "fileio/interrupts.hpp"

int main(int argc, char** argv) {
  // An interrupted export leaves no hidden temporary file behind.
  ondrel::fileio::remove_pending_files_on_signals();
  return ondrel::exporting::run(argc, argv, std::cout, std::cerr);
}
