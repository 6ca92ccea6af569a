// The default colours and the nearest-colour match.
#include "tools/import/colour.h"

#include "console/pc/hardware.h"

namespace importer {

namespace {

// The VGA's default DAC values of the 16 text colours.
constexpr uint8_t kVgaDac[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

ArtPalette MakeVga() {
  return PaletteFromDac(&kVgaDac[0][0]);
}

}  // namespace

const ArtPalette& VgaColours() {
  static const ArtPalette colours = MakeVga();
  return colours;
}

int NearestColour(uint32_t rgb, int count) {
  const ArtPalette& colours = VgaColours();
  const int r = static_cast<int>(rgb >> 16 & 0xFF);
  const int g = static_cast<int>(rgb >> 8 & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < count && i < 16; ++i) {
    const int dr = r - static_cast<int>(colours[i] >> 16 & 0xFF);
    const int dg = g - static_cast<int>(colours[i] >> 8 & 0xFF);
    const int db = b - static_cast<int>(colours[i] & 0xFF);
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

ArtPalette PaletteFromDac(const uint8_t* triples) {
  ArtPalette palette{};
  for (int i = 0; i < 16; ++i) {
    const uint8_t* t = triples + i * 3;
    palette[i] = static_cast<uint32_t>(pc::DacTo8Bit(t[0])) << 16 |
                 static_cast<uint32_t>(pc::DacTo8Bit(t[1])) << 8 | pc::DacTo8Bit(t[2]);
  }
  return palette;
}

}  // namespace importer
