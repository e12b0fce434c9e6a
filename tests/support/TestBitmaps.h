#pragma once
// 1-bit pictures for the fax coder and image tests: text-like strokes, noise,
// and a ladder of runs of every code length.
#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace velmora::test {

// From rows of '#' (black) and '.' (white); black and white palette.
inline TBitmap MonoFromRows(const std::vector<std::string>& rows) {
  const int width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  TBitmap bmp(width, static_cast<int>(rows.size()), pf1bit);
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < width; ++x)
      bmp.SetPixel(x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? clBlack : clWhite);
  return bmp;
}

inline void FillRect(TBitmap& bmp, int x0, int y0, int w, int h, TColor color) {
  for (int y = std::max(0, y0); y < std::min(bmp.Height(), y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(bmp.Width(), x0 + w); ++x) bmp.SetPixel(x, y, color);
}

// Lines of glyph-like strokes on white, as a scanned page of text has.
inline TBitmap TextLikeBitmap(int width, int height, unsigned seed) {
  TBitmap bmp(width, height, pf1bit);
  std::mt19937 random(seed);
  for (int line = 4; line + 14 < height; line += 20) {
    int x = 6 + static_cast<int>(random() % 9);
    while (x + 12 < width) {
      const int glyph = 4 + static_cast<int>(random() % 8);
      FillRect(bmp, x, line, 2, 12, clBlack);                                   // stem
      FillRect(bmp, x, line + static_cast<int>(random() % 10), glyph, 2, clBlack); // bar
      if (random() % 3 == 0) FillRect(bmp, x + glyph - 2, line + 3, 2, 9, clBlack);
      x += glyph + 2 + (random() % 6 == 0 ? 7 : 0);
    }
  }
  return bmp;
}

// Independent pixels, black with the given chance in percent.
inline TBitmap NoisyBitmap(int width, int height, unsigned seed, int blackPercent) {
  TBitmap bmp(width, height, pf1bit);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (static_cast<int>(random() % 100) < blackPercent) bmp.SetPixel(x, y, clBlack);
  return bmp;
}

// Each row is one run of length L followed by one of width - L, black first
// on every other row, for L from 0 to width in steps of 3 (every residue of
// 64 and every make-up length), rows shuffled so that neighbours differ.
inline TBitmap RunLadderBitmap(int width, unsigned seed) {
  std::vector<int> rows;
  for (int l = 0; l <= width; l += 3) {
    rows.push_back(l);
    rows.push_back(-l - 1); // black first
  }
  std::mt19937 random(seed);
  std::shuffle(rows.begin(), rows.end(), random);
  TBitmap bmp(width, static_cast<int>(rows.size()), pf1bit);
  for (int y = 0; y < bmp.Height(); ++y) {
    const int code = rows[static_cast<std::size_t>(y)];
    const bool blackFirst = code < 0;
    const int l = blackFirst ? -code - 1 : code;
    FillRect(bmp, 0, y, l, 1, blackFirst ? clBlack : clWhite);
    FillRect(bmp, l, y, width - l, 1, blackFirst ? clWhite : clBlack);
  }
  return bmp;
}

} // namespace velmora::test
