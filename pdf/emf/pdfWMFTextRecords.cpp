// The player's text records (EXTTEXTOUTA, EXTTEXTOUTW, SMALLTEXTOUT) and the
// choice of a page font for the metafile's current font. Every offset, count
// and array of a text record is checked against the record in 64-bit
// arithmetic before anything is drawn: a damaged record is skipped whole.
#include <algorithm>
#include <cmath>
#include <hb.h>
#include <numbers>

#include "pdf/emf/pdfWMF.h"
#include "pdf/emf/pdfWMFState.h"
#include "pdf/fonts/pdfResources.h"
#include "pdf/page/pdfPage.h"
#include "pdf/pdfMisc.h"

namespace velmora {

namespace {

constexpr Extended kPi = std::numbers::pi_v<Extended>;

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string CodePoints(const std::u16string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

// The codes of the Symbol face that stand for other characters than their
// Latin-1 namesakes: its Greek letters and the common mathematical signs.
char16_t SymbolToUnicode(uint8_t b) {
  static const char16_t kUpper[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,
                                      0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,
                                      0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
  static const char16_t kLower[26] = {0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9,
                                      0x3D5, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1,
                                      0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};
  if (b >= 'A' && b <= 'Z') return kUpper[b - 'A'];
  if (b >= 'a' && b <= 'z') return kLower[b - 'a'];
  switch (b) {
  case 0x22: return 0x2200;
  case 0x24: return 0x2203;
  case 0x27: return 0x220B;
  case 0x2A: return 0x2217;
  case 0x2D: return 0x2212;
  case 0x40: return 0x2245;
  case 0xA3: return 0x2264;
  case 0xA5: return 0x221E;
  case 0xAC: return 0x2190;
  case 0xAD: return 0x2191;
  case 0xAE: return 0x2192;
  case 0xAF: return 0x2193;
  case 0xB0: return 0xB0;
  case 0xB1: return 0xB1;
  case 0xB3: return 0x2265;
  case 0xB4: return 0xD7;
  case 0xB7: return 0x2022;
  case 0xB8: return 0xF7;
  case 0xB9: return 0x2260;
  case 0xBA: return 0x2261;
  case 0xBB: return 0x2248;
  case 0xD6: return 0x221A;
  case 0xD7: return 0x22C5;
  case 0xE5: return 0x2211;
  case 0xF2: return 0x222B;
  default: return b < 0x80 ? b : 0;
  }
}

// The dingbat faces have no installed twin: the bullets, boxes and marks
// that office documents use most are drawn with their Unicode namesakes,
// any other code is left blank (its advance kept).
char16_t DingbatToUnicode(bool second, uint8_t b) {
  if (second) { // Wingdings 2
    switch (b) {
    case 0x4F: return 0x2718;
    case 0x50: return 0x2714;
    case 0x51: return 0x2612;
    case 0x52: return 0x2611;
    case 0x53: return 0x2612;
    case 0x54: return 0x2612;
    case 0x97: return 0x25CF;
    case 0x98: return 0x25CF;
    case 0xA2: return 0x25A1;
    case 0xA3: return 0x25A1;
    case 0xA7: return 0x25AA;
    case 0xF0: return 0x2190;
    default: return 0;
    }
  }
  switch (b) {
  case 0x6C: return 0x25CF;
  case 0x6E: return 0x25A0;
  case 0x6F: return 0x25A1;
  case 0x71: return 0x2751;
  case 0x75: return 0x25C6;
  case 0x76: return 0x2756;
  case 0x77: return 0x25C6;
  case 0x9F: return 0x2022;
  case 0xA1: return 0x25CB;
  case 0xA7: return 0x25AA;
  case 0xA8: return 0x25FB;
  case 0xD8: return 0x27A2;
  case 0xE0: return 0x2192;
  case 0xE8: return 0x2192;
  case 0xF0: return 0x21E8;
  case 0xFB: return 0x2718;
  case 0xFC: return 0x2714;
  case 0xFE: return 0x2612;
  default: return 0;
  }
}

enum TSymbolFace { sfNone, sfSymbol, sfWingdings, sfWingdings2 };

TSymbolFace SymbolFaceOf(const std::string& upper) {
  if (upper == "SYMBOL") return sfSymbol;
  if (upper == "WINGDINGS") return sfWingdings;
  if (upper == "WINGDINGS 2") return sfWingdings2;
  return sfNone;
}

// Text of a symbol face: codes 0x20..0xFF, or the same codes in the private
// area at 0xF000 where Unicode text holds them.
void MapSymbolText(TSymbolFace face, std::u16string& text) {
  for (char16_t& u : text) {
    const char16_t code = (u >= 0xF020 && u <= 0xF0FF) ? static_cast<char16_t>(u - 0xF000) : u;
    if (code > 0xFF) continue;
    const auto b = static_cast<uint8_t>(code);
    char16_t mapped = face == sfSymbol ? SymbolToUnicode(b) : DingbatToUnicode(face == sfWingdings2, b);
    if (b == 0x20) mapped = u' ';
    u = mapped ? mapped : u' ';
  }
}

// A base character followed by combining diacritical marks (U+0300..U+036F)
// becomes its precomposed character where Unicode has one and the face can
// draw it; the advances of the parts are added up. Marks that do not compose
// stay, drawn over the base by their own zero-width glyphs.
void ComposeDiacritics(std::u16string& text, std::vector<int32_t>* dx, const TFont* face) {
  bool any = false;
  for (char16_t u : text)
    if (u >= 0x300 && u <= 0x36F) any = true;
  if (!any) return;
  hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
  std::u16string out;
  std::vector<int32_t> outDx;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    const int32_t advance = dx && i < dx->size() ? (*dx)[i] : 0;
    if (u >= 0x300 && u <= 0x36F && !out.empty() && !(out.back() >= 0xD800 && out.back() < 0xE000)) {
      hb_codepoint_t composed = 0;
      if (hb_unicode_compose(funcs, out.back(), u, &composed) && composed <= 0xFFFF &&
          (face == nullptr || face->HasChar(composed))) {
        out.back() = static_cast<char16_t>(composed);
        if (dx) outDx.back() += advance;
        continue;
      }
    }
    out += u;
    if (dx) outDx.push_back(advance);
  }
  text = std::move(out);
  if (dx) *dx = std::move(outDx);
}

} // namespace

// ---------------------------------------------------------------- fonts

TEMWParser::TLogFont TEMWParser::ReadLogFont(const TEMFView& d, uint64_t o) {
  TLogFont f;
  f.Height = d.I32(o);
  f.Width = d.I32(o + 4);
  f.Escapement = d.I32(o + 8);
  f.Orientation = d.I32(o + 12);
  f.Weight = d.I32(o + 16);
  f.Italic = d.U8(o + 20) != 0;
  f.Underline = d.U8(o + 21) != 0;
  f.StrikeOut = d.U8(o + 22) != 0;
  f.CharSet = d.U8(o + 23);
  f.PitchAndFamily = d.U8(o + 27);
  // Up to 32 UTF-16 units, ended by a zero or by the record.
  f.Face.clear();
  const std::u16string units = [&] {
    std::u16string s;
    for (uint64_t i = 0; i < 32 && d.Has(o + 28 + 2 * i, 2); ++i) {
      const char16_t u = d.U16(o + 28 + 2 * i);
      if (u == 0) break;
      s += u;
    }
    return s;
  }();
  for (char32_t c : CodePoints(units)) AppendUtf8(f.Face, c);
  return f;
}

TEMWParser::TLogFont TEMWParser::StockFont(uint32_t stock) {
  TLogFont f;
  switch (stock) {
  case 10: // OEM_FIXED_FONT
  case 11: // ANSI_FIXED_FONT
  case 16: // SYSTEM_FIXED_FONT
    f.Height = 13;
    f.Face = "Courier New";
    f.PitchAndFamily = 0x31;
    break;
  case 12: // ANSI_VAR_FONT
    f.Height = 13;
    f.Face = "MS Sans Serif";
    break;
  case 17: // DEFAULT_GUI_FONT
    f.Height = -11;
    f.Face = "MS Shell Dlg";
    break;
  default: // SYSTEM_FONT, DEVICE_DEFAULT_FONT
    f.Height = 16;
    f.Weight = 700;
    f.Face = "System";
    break;
  }
  return f;
}

const TEMWParser::TFaceInfo& TEMWParser::FaceInfo(const std::string& name, bool bold, bool italic) {
  for (const auto& info : FFaces)
    if (info->Bold == bold && info->Italic == italic && info->Name == name) return *info;
  // A file naming a great many faces cannot make the play open them all.
  if (FFaces.size() >= 64 && name != "Arial") return FaceInfo("Arial", bold, italic);
  auto info = std::make_unique<TFaceInfo>();
  info->Name = name;
  info->Bold = bold;
  info->Italic = italic;
  std::unique_ptr<TFont> font;
  if (!name.empty()) font = TFontSource::Instance().Select(name, bold ? 700 : 400, italic);
  if (font) {
    info->Found = true;
    const std::string key = UpperAscii(name);
    for (const std::string& family : font->Face().Families)
      if (UpperAscii(family) == key) info->Installed = true;
    const TTextMetrics tm = font->TextMetrics(1000);
    if (tm.Height > 0) {
      info->Height = tm.Height;
      info->Ascent = tm.Ascent;
      info->Descent = tm.Descent;
    }
    // LOGFONT widths are given against the face's own average width.
    if (tm.AveCharWidth > 0) info->AveCharWidth = tm.AveCharWidth;
    info->Font = std::move(font);
  }
  FFaces.push_back(std::move(info));
  return *FFaces.back();
}

// The em height of the current font in logical units: a negative lfHeight is
// the em itself, a positive one the cell (ascent and descent) of the face.
Extended TEMWParser::FontEm() const {
  const TLogFont& lf = FState->Font;
  if (lf.Height < 0) return -static_cast<Extended>(lf.Height);
  const int32_t cell = FCurrentFace ? FCurrentFace->Height : 1000;
  if (lf.Height > 0) return static_cast<Extended>(lf.Height) * 1000 / cell;
  return 12;
}

// Degrees counter-clockwise on the page: the escapement is a direction in
// logical space (counter-clockwise where y grows downwards), which the mapping
// turns like any other: a mapping with y upwards mirrors it, a rotating world
// transform rotates it.
Extended TEMWParser::TextAngle() const {
  const Extended phi = FState->Font.Escapement * kPi / 1800;
  const Extended cx = std::cos(phi), cy = -std::sin(phi);
  const Extended dx = (FA * cx + FC * cy) * FDeviceScaleX, dy = (FB * cx + FD * cy) * FDeviceScaleY;
  if (dx == 0 && dy == 0) return FState->Font.Escapement / 10.0L;
  // A mirrored x axis does not turn text round: GDI keeps it readable.
  Extended angle = std::atan2(-dy, std::fabs(dx) > 0 && FA < 0 && FB == 0 && FC == 0 ? -dx : dx) * 180 / kPi;
  if (std::fabs(angle) < 1e-9L) angle = 0;
  return angle;
}

void TEMWParser::SelectCurrentFont(const std::u16string& text) {
  const TLogFont& lf = FState->Font;
  const bool bold = lf.Weight >= 600, italic = lf.Italic;
  if (FFontDirty || !FCurrentFace) {
    FFontDirty = false;
    const std::string upper = UpperAscii(lf.Face);
    std::string face = lf.Face;
    // The names of the printer faces stand for their outline twins.
    if (upper == "COURIER") face = "Courier New";
    else if (upper == "TIMES") face = "Times New Roman";
    else if (upper == "HELVETICA") face = "Arial";
    const TFaceInfo* info = &FaceInfo(face, bold, italic);
    if (!info->Found) {
      // A face that is not here: one of the same kind as the record says
      // (roman, modern or fixed, swiss) when it covers the charset, else the
      // first face that covers it.
      const uint8_t family = lf.PitchAndFamily & 0xF0, pitch = lf.PitchAndFamily & 3;
      std::string substitute =
          family == 0x10 ? "Times New Roman" : (family == 0x30 || pitch == 1) ? "Courier New" : "Arial";
      const uint8_t cs = lf.CharSet;
      if (cs != ANSI_CHARSET && cs != DEFAULT_CHARSET && cs != SYMBOL_CHARSET) {
        // Looking through the faces is slow: once per face, charset and play.
        const std::string key = "\x01" + std::to_string(cs) + substitute;
        bool cached = false;
        for (const auto& f : FFaces)
          if (f->Name == key) {
            substitute = f->Family;
            cached = true;
          }
        if (!cached) {
          const std::string kind = substitute;
          if (!FontSupportsCharset(substitute, cs)) substitute = FindFontForCharset(cs);
          if (substitute.empty()) substitute = kind;
          auto note = std::make_unique<TFaceInfo>();
          note->Name = key;
          note->Family = substitute;
          FFaces.push_back(std::move(note));
        }
      }
      face = substitute;
      info = &FaceInfo(face, bold, italic);
    }
    FCurrentFace = info;
    FFontFace = face;
    FFontStyle = static_cast<uint8_t>((bold ? fsBold : 0) | (italic ? fsItalic : 0) |
                                      (lf.Underline ? fsUnderline : 0) | (lf.StrikeOut ? fsStrikeOut : 0));
    // Lengths along the text's up and along its baseline, logical units to
    // device pixels.
    const Extended up = std::hypot(FC, FD), along = std::hypot(FA, FB);
    const Extended em = FontEm();
    FFontPoints = em * up * FDeviceScaleY * 72 / FPage->Resolution();
    Extended scaling = 100;
    if (lf.Width != 0 && FCurrentFace->AveCharWidth > 0)
      scaling = std::fabs(static_cast<Extended>(lf.Width)) / (FCurrentFace->AveCharWidth * em / 1000) * 100;
    // A mapping that stretches one axis more than the other stretches text.
    if (up > 0 && FDeviceScaleY > 0) scaling *= along * FDeviceScaleX / (up * FDeviceScaleY);
    FFontScaling = std::clamp<Extended>(std::round(scaling * 100) / 100, 1, 1000);
    if (!std::isfinite(static_cast<double>(FFontPoints)) || FFontPoints <= 0 || FFontPoints > 100000) {
      FFontDirty = true; // the next text measures again rather than use this size
      throw EEMFError("font size out of range");
    }
  }
  // Characters the face lacks: a face that has them, where there is one.
  std::string face = FFontFace;
  if (FCurrentFace->Font) {
    char16_t missing = 0;
    for (char16_t u : text)
      if (u >= 0x100 && !(u >= 0xD800 && u < 0xE000) && !FCurrentFace->Font->HasChar(u)) {
        missing = u;
        break;
      }
    if (missing != 0) {
      const std::string key = "\x02" + std::to_string(missing);
      std::string other;
      bool cached = false;
      for (const auto& f : FFaces)
        if (f->Name == key) {
          other = f->Family;
          cached = true;
        }
      if (!cached && FFaces.size() < 64) {
        other = TFontSource::Instance().FindFamilyForText(std::u32string(1, missing));
        auto note = std::make_unique<TFaceInfo>();
        note->Name = key;
        note->Family = other;
        FFaces.push_back(std::move(note));
      }
      if (!other.empty()) face = other;
    }
  }
  FPage->SetFont(face, FFontStyle, FFontPoints, 0);
  FPage->SetHorizontalScaling(FFontScaling);
}

// ---------------------------------------------------------------- drawing

void TEMWParser::DrawTextRun(const std::u16string& text, const std::vector<uint16_t>* glyphs,
                             const std::vector<int32_t>* dx, const TRectL* rect, uint32_t options, int32_t x,
                             int32_t y) {
  TState& s = *FState;
  const bool clipped = (options & ETO_CLIPPED) && rect != nullptr;
  const bool opaqueRect = (options & ETO_OPAQUE) && rect != nullptr;
  const std::size_t count = glyphs ? glyphs->size() : text.size();
  const uint32_t align = s.TextAlign;
  const bool updateCP = (align & TA_UPDATECP) != 0;
  const uint32_t hAlign = align & TA_CENTER, vAlign = align & TA_BASELINE;
  FPage->BaselineOrigin(false);
  FPage->EndText();

  // Clip to the record's rectangle, within the clip in force; the opaque
  // rectangle is painted by the same path.
  const bool hadClip = FClipActive;
  bool painted = false;
  if (clipped && count > 0) {
    if (FClipActive) RestoreLevel();
    FClipActive = false;
    SaveLevel();
    for (const auto* parts : {&s.MetaClip, &s.Clip})
      for (const TClipPart& part : *parts) {
        for (const std::string& line : part.Lines) FPage->AppendLine(line);
        FPage->AppendLine(part.EvenOdd ? "W*" : "W");
        FPage->AppendLine("n");
      }
    if (opaqueRect) EmitFillColor(ResolveColor(s.BkColor));
    for (const std::string& line : LogicalRectLines(*rect)) FPage->AppendLine(line);
    FPage->AppendLine("W");
    FPage->AppendLine(opaqueRect ? "f" : "n");
    painted = opaqueRect;
  }
  if (opaqueRect && !painted) {
    EmitFillColor(ResolveColor(s.BkColor));
    for (const std::string& line : LogicalRectLines(*rect)) FPage->AppendLine(line);
    FPage->AppendLine("f");
  }

  if (count > 0) {
    SelectCurrentFont(text);
    const Extended along = std::hypot(FA, FB);
    const Extended toUser = along * FDeviceScaleX;
    std::vector<float> advances;
    Extended widthLogical = 0;
    if (dx) {
      advances.resize(count);
      for (std::size_t i = 0; i < count; ++i) {
        const int32_t v = i < dx->size() ? (*dx)[i] : 0;
        advances[i] = static_cast<float>(v * toUser);
        widthLogical += v;
      }
    } else if (!glyphs) {
      const Extended user = FPage->WideTextWidth(text.data(), static_cast<int>(text.size()));
      widthLogical = toUser > 0 ? user / toUser : 0;
    }
    // Reference point: the current position, which the text moves, or the
    // record's point.
    int32_t rx = x, ry = y;
    const Extended phi = s.Font.Escapement * kPi / 1800;
    if (updateCP) {
      rx = FPosX;
      ry = FPosY;
      const Extended sign = hAlign == 0 ? 1 : hAlign == TA_RIGHT ? -1 : 0;
      FPosX = static_cast<int32_t>(std::clamp<Extended>(
          FPosX + std::round(sign * std::cos(phi) * widthLogical), INT32_MIN, INT32_MAX));
      FPosY = static_cast<int32_t>(std::clamp<Extended>(
          FPosY - std::round(sign * std::sin(phi) * widthLogical), INT32_MIN, INT32_MAX));
    }
    const Extended angle = TextAngle();
    const Extended theta = angle * kPi / 180;
    const Extended ux = std::cos(theta), uy = -std::sin(theta);  // along the baseline (page, y down)
    const Extended upX = -std::sin(theta), upY = -std::cos(theta); // towards the top of the text
    TPt p = Map(rx, ry);
    const Extended widthUser = widthLogical * toUser;
    if (hAlign == TA_RIGHT) {
      p.X -= ux * widthUser;
      p.Y -= uy * widthUser;
    } else if (hAlign == TA_CENTER) {
      p.X -= ux * widthUser / 2;
      p.Y -= uy * widthUser / 2;
    }
    // Ascent and descent on the page, user units.
    const Extended emUser = FFontPoints * FPage->Resolution() / 72;
    const Extended ascent = FCurrentFace->Ascent * emUser / 1000, descent = FCurrentFace->Descent * emUser / 1000;
    Extended bx = p.X, by = p.Y; // baseline origin
    if (vAlign == 0) {
      bx -= upX * ascent;
      by -= upY * ascent;
    } else if (vAlign == TA_BOTTOM) {
      bx += upX * descent;
      by += upY * descent;
    }
    // An opaque background mode paints the text's cell.
    if (s.OpaqueBackground && !opaqueRect && widthUser > 0) {
      EmitFillColor(ResolveColor(s.BkColor));
      const Extended tx = bx + upX * ascent, ty = by + upY * ascent;
      const Extended corners[4][2] = {{tx, ty},
                                      {tx + ux * widthUser, ty + uy * widthUser},
                                      {bx - upX * descent + ux * widthUser, by - upY * descent + uy * widthUser},
                                      {bx - upX * descent, by - upY * descent}};
      for (int i = 0; i < 4; ++i)
        FPage->AppendLine(FormatNumber(FPage->ToPointsX(corners[i][0])) + " " +
                          FormatNumber(FPage->ToPointsY(corners[i][1])) + (i ? " l" : " m"));
      FPage->AppendLine("h");
      FPage->AppendLine("f");
    }
    EmitFillColor(ResolveColor(s.TextColor));
    // Top alignment is the page's own; the others give the baseline.
    Extended px = p.X, py = p.Y;
    if (vAlign != 0) {
      FPage->BaselineOrigin(true);
      px = bx;
      py = by;
    }
    const float* a = dx ? advances.data() : nullptr;
    if (glyphs) {
      // Glyph ids are the recording face's: only that face can draw them.
      if (FCurrentFace->Installed)
        FPage->GlyphTextOut(glyphs->data(), static_cast<int>(count), a, px, py, angle);
    } else {
      // Narrowed glyphs placed at the record's wider advances leave gaps that
      // text extraction reads as spaces between letters; the span gives
      // readers the run's own text instead.
      const bool span = a && count > 1 && FFontScaling < 100;
      if (span) {
        std::string actual = "/Span <</ActualText <FEFF";
        for (uint64_t i = 0; i < count; ++i) AppendWordHex(actual, static_cast<uint16_t>(text[i]));
        FPage->AppendLine(actual + ">>> BDC");
      }
      if (a)
        FPage->WideExtTextOut(text.data(), static_cast<int>(count), a, px, py, angle);
      else
        FPage->WideTextOut(text.data(), static_cast<int>(count), px, py, angle);
      FPage->EndText();
      if (span) FPage->AppendLine("EMC");
    }
    if (glyphs) FPage->EndText();
  }

  if (clipped && count > 0) {
    RestoreLevel();
    if (hadClip) ApplyClip();
  }
}

namespace {
// The fixed part of EXTTEXTOUTA/W: header, bounds, mode, scales, EMRTEXT.
constexpr uint64_t kExtTextFixed = 76;
} // namespace

void TEMWParser::PlayText(const TEMFRecord& r, bool wide) {
  const TEMFView& d = r.Data;
  d.Need(0, kExtTextFixed);
  const int32_t x = d.I32(36), y = d.I32(40);
  const uint64_t count = d.U32(44), offString = d.U32(48);
  const uint32_t options = d.U32(52);
  const TRectL rcl = d.Rect(56);
  const uint64_t offDx = d.U32(72);
  const uint64_t size = d.Size();
  const bool glyphMode = wide && (options & ETO_GLYPH_INDEX);
  // The string and the advances must lie inside the record, after its fixed
  // part; a record that says otherwise is damaged and skipped.
  if (count > 0) {
    const uint64_t unit = wide ? 2 : 1;
    if (offString < kExtTextFixed || offString > size || count > (size - offString) / unit)
      throw EEMFError("text beyond its record");
    if (offDx != 0) {
      const uint64_t entry = (options & ETO_PDY) ? 8 : 4;
      if (offDx < kExtTextFixed || offDx > size || count > (size - offDx) / entry)
        throw EEMFError("advances beyond their record");
    }
  }
  if (FInPath) return; // text adds no outline to a path here
  std::u16string text;
  std::vector<uint16_t> glyphs;
  std::vector<int32_t> dx;
  if (offDx != 0 && count > 0) {
    const uint64_t step = (options & ETO_PDY) ? 8 : 4;
    dx.resize(count);
    for (uint64_t i = 0; i < count; ++i) dx[i] = d.I32(offDx + i * step);
  }
  const TSymbolFace symbol = SymbolFaceOf(UpperAscii(FState->Font.Face));
  if (glyphMode) {
    glyphs.resize(count);
    for (uint64_t i = 0; i < count; ++i) glyphs[i] = d.U16(offString + 2 * i);
  } else if (wide) {
    text.resize(count);
    for (uint64_t i = 0; i < count; ++i) text[i] = d.U16(offString + 2 * i);
  } else if (count > 0) {
    const std::string bytes(reinterpret_cast<const char*>(d.Data() + offString), count);
    if (symbol != sfNone || FState->Font.CharSet == SYMBOL_CHARSET) {
      for (char b : bytes) text += static_cast<char16_t>(static_cast<uint8_t>(b));
    } else {
      // Each byte keeps its advance: a character of two bytes takes both.
      std::vector<int> sourceBytes;
      text = CodePageToUTF16(bytes, CharsetToCodePage(FState->Font.CharSet), sourceBytes);
      if (text.empty()) throw EEMFError("text in an unknown code page");
      if (!dx.empty()) {
        std::vector<int32_t> merged(text.size(), 0);
        std::size_t at = 0;
        for (std::size_t k = 0; k < text.size(); ++k)
          for (int b = 0; b < sourceBytes[k]; ++b, ++at)
            if (at < dx.size()) merged[k] += dx[at];
        dx = std::move(merged);
      }
    }
  }
  if (!glyphMode) {
    if (symbol != sfNone) MapSymbolText(symbol, text);
    for (char16_t& u : text)
      if (u == 0) u = u' ';
    if (!FCurrentFace || FFontDirty) SelectCurrentFont(u"");
    ComposeDiacritics(text, dx.empty() ? nullptr : &dx, FCurrentFace->Font.get());
  }
  const bool rectSet = rcl.Right > rcl.Left && rcl.Bottom > rcl.Top;
  DrawTextRun(text, glyphMode ? &glyphs : nullptr, dx.empty() ? nullptr : &dx, rectSet ? &rcl : nullptr, options,
              x, y);
}

void TEMWParser::DoExtTextOutA(const TEMFRecord& r) { PlayText(r, false); }
void TEMWParser::DoExtTextOutW(const TEMFRecord& r) { PlayText(r, true); }

// SMALLTEXTOUT: a point, a count, options, an optional clip rectangle and
// the text, 8-bit with ETO_SMALL_CHARS. No advances, no current position.
void TEMWParser::DoSmallTextOut(const TEMFRecord& r) {
  const TEMFView& d = r.Data;
  d.Need(0, 36);
  const int32_t x = d.I32(8), y = d.I32(12);
  const uint64_t count = d.U32(16);
  const uint32_t options = d.U32(20);
  const bool hasRect = (options & ETO_NO_RECT) == 0;
  const uint64_t textAt = hasRect ? 52 : 36;
  const bool small = (options & ETO_SMALL_CHARS) != 0;
  const uint64_t unit = small ? 1 : 2;
  if (textAt > d.Size() || count > (d.Size() - textAt) / unit) throw EEMFError("text beyond its record");
  if (count == 0 || FInPath) return;
  TRectL rect;
  if (hasRect) rect = d.Rect(36);
  std::u16string text;
  std::vector<uint16_t> glyphs;
  const bool glyphMode = (options & ETO_GLYPH_INDEX) != 0 && !small;
  for (uint64_t i = 0; i < count; ++i) {
    const char16_t u = small ? d.U8(textAt + i) : d.U16(textAt + 2 * i);
    if (glyphMode)
      glyphs.push_back(u);
    else
      text += u;
  }
  if (!glyphMode) {
    if (small && FState->Font.CharSet != SYMBOL_CHARSET) {
      std::string bytes;
      for (char16_t u : text) bytes += static_cast<char>(u);
      text = CodePageToUTF16(bytes, CharsetToCodePage(FState->Font.CharSet));
      if (text.empty()) throw EEMFError("text in an unknown code page");
    }
    const TSymbolFace symbol = SymbolFaceOf(UpperAscii(FState->Font.Face));
    if (symbol != sfNone) MapSymbolText(symbol, text);
  }
  // The horizontal alignment and the current position do not apply here,
  // and the rectangle only clips.
  const uint32_t align = FState->TextAlign;
  FState->TextAlign = align & TA_BASELINE;
  const bool rectSet = hasRect && rect.Right > rect.Left && rect.Bottom > rect.Top;
  try {
    DrawTextRun(text, glyphMode ? &glyphs : nullptr, nullptr, rectSet ? &rect : nullptr, rectSet ? uint32_t{ETO_CLIPPED} : uint32_t{0},
                x, y);
  } catch (...) {
    FState->TextAlign = align;
    throw;
  }
  FState->TextAlign = align;
}

} // namespace velmora
