// The build step that compiles the built-in images: reads the ten sources named on the
// command line in the catalogue's order and writes the C++ source of the constant block.
// A refused source stops the build with its messages, each naming the image, row and column.
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "shell/images/imagegen.h"

int main(int argc, char** argv) {
  if (argc != 2 + static_cast<int>(imagegen::Catalogue.size())) {
    std::cerr << "usage: movra_imagegen OUTPUT.cpp SOURCE... (the ten sources in catalogue "
                 "order)\n";
    return 2;
  }
  std::array<std::string, imagegen::Catalogue.size()> sources;
  for (size_t i = 0; i < sources.size(); ++i) {
    std::ifstream file(argv[2 + i], std::ios::binary);
    if (!file) {
      std::cerr << argv[2 + i] << ": cannot be read\n";
      return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();
    sources[i] = text.str();
  }
  const imagegen::Compiled block = imagegen::BuildBlock(sources);
  if (!block.ok()) {
    for (const std::string& error : block.errors) std::cerr << "error: " << error << "\n";
    std::remove(argv[1]);
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << imagegen::WriteBlockSource(block.bytes);
  return out ? 0 : 1;
}
