#pragma once
// The player's drawing state: what a device context keeps between records and
// what SAVEDC pushes. Private to the player's sources.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/emf/pdfWMF.h"
#include "platform/FontSource.h"

namespace velmora {

// Values of the published format used by the player.
enum : uint32_t {
  MM_TEXT = 1,
  MM_LOMETRIC = 2,
  MM_HIMETRIC = 3,
  MM_LOENGLISH = 4,
  MM_HIENGLISH = 5,
  MM_TWIPS = 6,
  MM_ISOTROPIC = 7,
  MM_ANISOTROPIC = 8,
  PS_SOLID = 0,
  PS_DASH = 1,
  PS_DOT = 2,
  PS_DASHDOT = 3,
  PS_DASHDOTDOT = 4,
  PS_NULL = 5,
  PS_INSIDEFRAME = 6,
  PS_USERSTYLE = 7,
  PS_ALTERNATE = 8,
  PS_ENDCAP_MASK = 0xF00,
  PS_ENDCAP_SQUARE = 0x100,
  PS_ENDCAP_FLAT = 0x200,
  PS_JOIN_MASK = 0xF000,
  PS_JOIN_BEVEL = 0x1000,
  PS_JOIN_MITER = 0x2000,
  PS_GEOMETRIC = 0x10000,
  BS_SOLID = 0,
  BS_NULL = 1,
  BS_HATCHED = 2,
  BS_PATTERN = 3,
  BS_DIBPATTERN = 5,
  BS_DIBPATTERNPT = 6,
  TA_UPDATECP = 1,
  TA_RIGHT = 2,
  TA_CENTER = 6,
  TA_BOTTOM = 8,
  TA_BASELINE = 24,
  ETO_OPAQUE = 2,
  ETO_CLIPPED = 4,
  ETO_GLYPH_INDEX = 0x10,
  ETO_NO_RECT = 0x100,
  ETO_SMALL_CHARS = 0x200,
  ETO_PDY = 0x2000,
  TRANSPARENT = 1,
  OPAQUE = 2,
  ALTERNATE = 1,
  WINDING = 2,
  AD_COUNTERCLOCKWISE = 1,
  AD_CLOCKWISE = 2,
  R2_BLACK = 1,
  R2_NOT = 6,
  R2_NOP = 11,
  R2_COPYPEN = 13,
  R2_WHITE = 16,
  RGN_AND = 1,
  RGN_OR = 2,
  RGN_XOR = 3,
  RGN_DIFF = 4,
  RGN_COPY = 5,
  MWT_IDENTITY = 1,
  MWT_LEFTMULTIPLY = 2,
  MWT_RIGHTMULTIPLY = 3,
  MWT_SET = 4,
};

struct TEMWParser::TPen {
  uint32_t Style = PS_SOLID; // low four bits of the style
  Extended Width = 0;        // logical units; 0 draws one pixel
  uint32_t Color = 0;
  bool Cosmetic = true;   // one device pixel whatever the width
  bool Geometric = false; // dashes scale with the width; caps and joins apply
  int Cap = 1, Join = 1;  // PDF codes
  std::vector<Extended> UserStyle;
};

struct TEMWParser::TBrush {
  uint32_t Style = BS_SOLID;
  uint32_t Color = 0xFFFFFF;
  uint32_t Hatch = 0;
};

// A LOGFONT as the records give it; the face name in UTF-8.
struct TEMWParser::TLogFont {
  int32_t Height = -16, Width = 0, Escapement = 0, Orientation = 0, Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
  uint8_t CharSet = 1, PitchAndFamily = 0;
  std::string Face = "Arial";
};

// What the text records need of an installed face, measured once per play.
struct TEMWParser::TFaceInfo {
  std::string Name;   // as asked for
  std::string Family; // for the notes of substitutes: the family found
  bool Bold = false, Italic = false;
  bool Installed = false; // a face of that very family is installed (glyph ids are its own)
  bool Found = false;     // the name or one of its aliases is installed
  int32_t Height = 1000, Ascent = 800, Descent = 200, AveCharWidth = 500; // per 1000 em
  std::shared_ptr<TFont> Font;
};

struct TEMWParser::TObject {
  enum TKind : uint8_t { okNone, okPen, okBrush, okFont, okPalette } Kind = okNone;
  TPen Pen;
  TBrush Brush;
  TLogFont Font;
};

// One clip shape in page user units: path lines followed by W (or W*) n.
struct TEMWParser::TClipPart {
  std::vector<std::string> Lines;
  bool EvenOdd = false;
};

struct TEMWParser::TState {
  uint32_t MapMode = MM_TEXT;
  Extended WindowOrgX = 0, WindowOrgY = 0, WindowExtX = 1, WindowExtY = 1;
  Extended ViewportOrgX = 0, ViewportOrgY = 0, ViewportExtX = 1, ViewportExtY = 1;
  TXForm Transform;
  bool OpaqueBackground = true;
  uint32_t BkColor = 0xFFFFFF;
  uint32_t TextColor = 0;
  bool AlternateFill = true;
  uint32_t TextAlign = 0;
  bool CounterClockwise = true;
  uint32_t ROP2 = R2_COPYPEN;
  TPen Pen;     // BLACK_PEN
  TBrush Brush; // WHITE_BRUSH
  TLogFont Font;
  std::vector<TClipPart> Clip;
  std::vector<TClipPart> MetaClip;
};

} // namespace velmora
