#include <iostream>

#include "render/run.hpp"

int main(int argc, char** argv) { return ondrel::render::run(argc, argv, std::cout, std::cerr); }
