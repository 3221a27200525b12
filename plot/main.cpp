#include <iostream>

#include "plot/plot_run.hpp"

int main(int argc, char** argv) {
  return ondrel::cli::code(ondrel::plot::run_plot(argc, argv, std::cout, std::cerr));
}
