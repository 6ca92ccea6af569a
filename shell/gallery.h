// The picture gallery: its menu and the two top-10 countdown lists.
#pragma once

#include <cstdint>

namespace shell {

// 0 while a countdown list is to open on "ten", 1 once one has run; zero at program start.
extern uint8_t CountdownShown;

void ResetGallery();
void GalleryMenu();
void PictureMenu();
void LogoMenu();

}  // namespace shell
