// The canvas's text: the font as an EXTCREATEFONTINDIRECTW object, the text
// colour and background, and EXTTEXTOUTW with the advances of the face that
// serves the font's name.
#include <algorithm>
#include <cmath>

#include "platform/FontSource.h"
#include "platform/Metafile.h"

namespace velmora {

namespace {
enum : uint32_t {
  EMR_SETBKMODE = 18,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTW = 84,
};
constexpr int kPixelsPerInch = 96;

// UTF-8 to UTF-16; a malformed sequence gives U+FFFD for its first byte.
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0;
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    }
    if (!ok || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(extra) + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}
} // namespace

void TMetafileCanvas::RealizeFont() {
  if (FFont == FRealFont) return;
  const uint32_t slot = NewSlot();
  TEMFWriter& w = FMetafile.Writer();
  w.Begin(EMR_EXTCREATEFONTINDIRECTW);
  w.U32(slot);
  // LOGFONTW: the em height in pixels (negative), the rest from the style.
  w.I32(-static_cast<int32_t>(std::lround(std::abs(FFont.Size) * static_cast<double>(kPixelsPerInch) / 72)));
  w.I32(0); // width
  w.I32(0); // escapement
  w.I32(0); // orientation
  w.I32((FFont.Style & 1) ? 700 : 400);
  w.U8((FFont.Style & 2) ? 1 : 0);
  w.U8((FFont.Style & 4) ? 1 : 0);
  w.U8((FFont.Style & 8) ? 1 : 0);
  w.U8(FFont.Charset);
  w.U8(0); // OUT_DEFAULT_PRECIS
  w.U8(0); // CLIP_DEFAULT_PRECIS
  w.U8(0); // DEFAULT_QUALITY
  w.U8(0); // DEFAULT_PITCH | FF_DONTCARE
  const std::u16string face = Utf16(FFont.Name);
  for (std::size_t i = 0; i < 32; ++i) w.U16(i < face.size() && i < 31 ? face[i] : 0);
  w.End();
  SelectObject(slot);
  DeleteObject(FFontSlot);
  FFontSlot = slot;
  FRealFont = FFont;
}

void TMetafileCanvas::TextOut(int x, int y, const std::string& text) {
  const std::u16string units = Utf16(text);
  if (units.empty()) return;
  RealizeFont();
  TEMFWriter& w = FMetafile.Writer();
  const TColor color = FFont.Color & 0xFFFFFF;
  if (color != FRealTextColor) {
    w.Begin(EMR_SETTEXTCOLOR);
    w.U32(color);
    w.End();
    FRealTextColor = color;
  }
  const bool opaque = FBrush.Style != bsClear;
  if (opaque != FRealOpaque) {
    w.Begin(EMR_SETBKMODE);
    w.U32(opaque ? 2 : 1);
    w.End();
    FRealOpaque = opaque;
  }
  const TColor background = FBrush.Color & 0xFFFFFF;
  if (opaque && background != FRealBkColor) {
    w.Begin(EMR_SETBKCOLOR);
    w.U32(background);
    w.End();
    FRealBkColor = background;
  }
  // Advances in whole pixels, as the system hands them out, from the face
  // that stands for the name here.
  const int em = static_cast<int>(std::lround(std::abs(FFont.Size) * static_cast<double>(kPixelsPerInch) / 72));
  std::unique_ptr<TFont> face = TFontSource::Instance().Select(FFont.Name, (FFont.Style & 1) ? 700 : 400,
                                                               (FFont.Style & 2) != 0);
  if (!face) face = TFontSource::Instance().Select("Arial", (FFont.Style & 1) ? 700 : 400, (FFont.Style & 2) != 0);
  std::vector<int32_t> dx(units.size(), 0);
  int32_t ascent = em, descent = 0;
  if (face) {
    const TTextMetrics tm = face->TextMetrics(em);
    ascent = tm.Ascent;
    descent = tm.Descent;
    for (std::size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      const TABC abc = face->CharABCWidths(c, em);
      dx[i] = abc.A + abc.B + abc.C;
      if (c >= 0x10000) ++i; // the second unit of the pair advances by 0
    }
  }
  int64_t width = 0;
  for (int32_t v : dx) width += v;
  const int right = static_cast<int>(std::clamp<int64_t>(x + width, INT32_MIN, INT32_MAX));
  const int bottom = y + ascent + descent;
  const uint32_t stringBytes = static_cast<uint32_t>(units.size() * 2);
  const uint32_t offString = 76, offDx = offString + ((stringBytes + 3) & ~3u);
  w.Begin(EMR_EXTTEXTOUTW);
  w.Rect(x, y, right - 1, bottom - 1); // bounds, inclusive
  w.U32(1);                            // GM_COMPATIBLE
  w.F32(2540.0f / kPixelsPerInch);     // 0.01 mm per pixel
  w.F32(2540.0f / kPixelsPerInch);
  w.I32(x);
  w.I32(y);
  w.U32(static_cast<uint32_t>(units.size()));
  w.U32(offString);
  w.U32(0);             // options
  w.Rect(0, 0, -1, -1); // no rectangle
  w.U32(offDx);
  for (char16_t u : units) w.U16(u);
  while ((w.Data().size() % 4) != 0) w.U8(0);
  for (int32_t v : dx) w.I32(v);
  w.End();
  FMetafile.AddBounds(x, y, right - 1, bottom - 1);
}

} // namespace velmora
