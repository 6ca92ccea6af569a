// The ten built-in screen images: the intro picture, the six menu backgrounds, the two page
// headers and the end scroller. They lie in one contiguous constant block in the order of the
// catalogue; the block is compiled at build time from the text sources in this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace images {

// The whole block: every image's rows, one after another, 160 bytes a row.
constexpr std::size_t ImageBlockBytes = 42240;
extern const uint8_t ImageBlock[ImageBlockBytes];

// One image: where it lies in the block, how many 160-byte rows it has and its size in bytes.
struct BuiltInImage {
  std::string_view name;
  const uint8_t* bytes = nullptr;
  uint16_t rows = 0;
  uint16_t size = 0;
};

extern const BuiltInImage IntroImage;
extern const BuiltInImage MainMenuImage;
extern const BuiltInImage NewsHeaderImage;
extern const BuiltInImage ArticleListImage;
extern const BuiltInImage ArticleHeaderImage;
extern const BuiltInImage ReviewListImage;
extern const BuiltInImage GalleryImage;
extern const BuiltInImage PictureListImage;
extern const BuiltInImage LogoListImage;
extern const BuiltInImage EndImage;

// All ten in the catalogue's order, for tools that pick an image by its name.
extern const BuiltInImage AllImages[10];

// The image called `name` (letter case ignored), or nullptr when there is none.
const BuiltInImage* FindImage(std::string_view name);

}  // namespace images
