// What every screen of the shell shares: putting a built-in image into video memory.
#pragma once

#include "console/pc/io.h"
#include "shell/images/images.h"

namespace shell {

// Writes the image's bytes into video memory from row 1, column 1: a whole background, or a
// header's seven rows.
inline void CopyImage(const images::BuiltInImage& image) {
  pc::VideoWrite(0, image.bytes, image.size);
}

}  // namespace shell
