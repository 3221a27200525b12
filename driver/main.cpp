/*
 * Passes the arguments and standard streams to run and returns its status.
 */
#include <iostream>

#include "driver/run.hpp"

int main(int argc, char** argv) { return ondrel::run(argc, argv, std::cout, std::cerr); }
