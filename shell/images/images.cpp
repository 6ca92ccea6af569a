// The lookup of a built-in image by its name; the block and the names themselves are
// written at build time by the image compiler.
#include "shell/images/images.h"

#include <cctype>

namespace images {

const BuiltInImage* FindImage(std::string_view name) {
  for (const BuiltInImage& image : AllImages) {
    if (image.name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(image.name[i])) ==
             std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) return &image;
  }
  return nullptr;
}

}  // namespace images
