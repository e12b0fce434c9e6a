#include "app/PictureLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/Exif.h"

namespace velmora {

namespace {

// Where the stored picture's unit square (u to the right, v upwards) lands in
// the upright picture's unit square: s = a u + c v + e, t = b u + d v + f.
struct TOrientationMap {
  int a, b, c, d, e, f;
};

constexpr TOrientationMap kOrientations[9] = {
    {1, 0, 0, 1, 0, 0},   // (unused)
    {1, 0, 0, 1, 0, 0},   // 1 upright
    {-1, 0, 0, 1, 1, 0},  // 2 mirrored left to right
    {-1, 0, 0, -1, 1, 1}, // 3 half turn
    {1, 0, 0, -1, 0, 1},  // 4 mirrored top to bottom
    {0, -1, -1, 0, 1, 1}, // 5 mirrored along the main diagonal
    {0, -1, 1, 0, 0, 1},  // 6 stored a quarter turn counter-clockwise
    {0, 1, 1, 0, 0, 0},   // 7 mirrored along the other diagonal
    {0, 1, -1, 0, 1, 0},  // 8 stored a quarter turn clockwise
};

constexpr double kPointsPerInch = 72;

// A number followed by an optional unit; on success returns the rest of the
// text after the number and unit.
bool ReadLength(const std::string& text, std::size_t& pos, double& value, double& factor, bool& haveUnit) {
  const char* begin = text.data() + pos;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
  if (ec != std::errc() || ptr == begin || !std::isfinite(value)) return false;
  pos = static_cast<std::size_t>(ptr - text.data());
  static const struct {
    const char* name;
    double factor;
  } kUnits[] = {{"pt", 1}, {"mm", kPointsPerInch / 25.4}, {"cm", kPointsPerInch / 2.54}, {"in", kPointsPerInch}};
  haveUnit = false;
  factor = 1;
  for (const auto& unit : kUnits) {
    if (text.compare(pos, 2, unit.name) == 0) {
      factor = unit.factor;
      haveUnit = true;
      pos += 2;
      break;
    }
  }
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

} // namespace

TPlacement PlacePicture(int pixelWidth, int pixelHeight, double resolutionX, double resolutionY, int orientation,
                        const TPictureLayout& layout) {
  if (orientation < 1 || orientation > 8) orientation = 1;
  if (resolutionX <= 0 || resolutionY <= 0) resolutionX = resolutionY = kPointsPerInch;
  const double storedW = std::max(pixelWidth, 1) * kPointsPerInch / resolutionX;
  const double storedH = std::max(pixelHeight, 1) * kPointsPerInch / resolutionY;
  const bool turns = OrientationTurns(orientation);
  // The upright picture's size in points.
  double uprightW = turns ? storedH : storedW;
  double uprightH = turns ? storedW : storedH;

  TPlacement p;
  const double m = layout.Margin;
  if (layout.PictureSized()) {
    // Too large for a reader: shrink the page with its picture.
    const double room = kMaxPageSide - 2 * m;
    const double shrink = std::min({1.0, room / uprightW, room / uprightH});
    uprightW *= shrink;
    uprightH *= shrink;
    p.PageWidth = uprightW + 2 * m;
    p.PageHeight = uprightH + 2 * m;
  } else {
    p.PageWidth = layout.PageWidth;
    p.PageHeight = layout.PageHeight;
  }
  // Pages are whole points; a picture-sized page is off by less than half a
  // point, which the stretch below absorbs.
  p.PageWidth = std::clamp(std::round(p.PageWidth), kMinPageSide, kMaxPageSide);
  p.PageHeight = std::clamp(std::round(p.PageHeight), kMinPageSide, kMaxPageSide);

  // The space inside the margin, and the picture's box in it.
  const double boxX = m, boxY = m, boxW = p.PageWidth - 2 * m, boxH = p.PageHeight - 2 * m;
  double x = boxX, y = boxY, w = boxW, h = boxH;
  if (layout.Fit != pfStretch && !layout.PictureSized()) {
    const double sx = boxW / uprightW, sy = boxH / uprightH;
    const double scale = layout.Fit == pfContain ? std::min(sx, sy) : std::max(sx, sy);
    w = uprightW * scale;
    h = uprightH * scale;
    x = boxX + (boxW - w) / 2;
    y = boxY + (boxH - h) / 2;
    // Overhang of less than a thousandth of a point is rounding, not cropping.
    if (layout.Fit == pfCover && (w > boxW + 1e-3 || h > boxH + 1e-3)) {
      p.Clip = true;
      p.ClipX = boxX;
      p.ClipY = boxY;
      p.ClipWidth = boxW;
      p.ClipHeight = boxH;
    }
  }

  // Page point = (x + w s, y + h t) for the upright square's (s, t). As a
  // move, a turn by a multiple of 90 degrees and a signed scale:
  const TOrientationMap& o = kOrientations[orientation];
  p.X = x + w * o.e;
  p.Y = y + h * o.f;
  if (o.b == 0) {
    p.Angle = 0;
    p.Width = w * o.a;
    p.Height = h * o.d;
  } else {
    p.Angle = o.b > 0 ? 90 : -90;
    p.Width = h;
    p.Height = -w * o.c * o.b;
  }
  return p;
}

std::string CheckLayout(const TPictureLayout& layout) {
  if (!std::isfinite(layout.Margin) || layout.Margin < 0) return "the margin must not be negative";
  if (layout.PictureSized()) {
    if (2 * layout.Margin > kMaxPageSide - kMinPageSide) return "the margin is larger than the largest page";
    return {};
  }
  for (double side : {layout.PageWidth, layout.PageHeight})
    if (!std::isfinite(side) || side < kMinPageSide || side > kMaxPageSide)
      return "page sides must be from 3 to 14400 points (about 1 mm to 5 m)";
  if (2 * layout.Margin >= std::min(layout.PageWidth, layout.PageHeight))
    return "the margins leave no room for the picture";
  return {};
}

std::string ParsePageSize(const std::string& text, double& width, double& height) {
  const std::string name = Lower(text);
  if (name == "square") {
    width = height = 310;
    return {};
  }
  if (name == "a4") {
    // 210 x 297 mm in whole points.
    width = 595;
    height = 842;
    return {};
  }
  if (name == "letter") {
    width = 612;
    height = 792;
    return {};
  }
  if (name == "picture") {
    width = height = 0;
    return {};
  }
  const std::string bad = "page size '" + text + "' is not square, a4, letter, picture or WIDTHxHEIGHT[pt|mm|cm|in]";
  std::size_t pos = 0;
  double w = 0, h = 0, fw = 1, fh = 1;
  bool uw = false, uh = false;
  if (!ReadLength(name, pos, w, fw, uw) || pos >= name.size() || name[pos] != 'x') return bad;
  ++pos;
  if (!ReadLength(name, pos, h, fh, uh) || pos != name.size()) return bad;
  // "210x297mm": a unit after the pair applies to both numbers.
  if (!uw && uh) fw = fh;
  width = std::round(w * fw);
  height = std::round(h * fh);
  if (width < kMinPageSide || height < kMinPageSide || width > kMaxPageSide || height > kMaxPageSide)
    return "page size '" + text + "' is out of range (each side from 3 to 14400 points)";
  return {};
}

std::string ParseLength(const std::string& text, double& points) {
  const std::string name = Lower(text);
  std::size_t pos = 0;
  double value = 0, factor = 1;
  bool unit = false;
  if (!ReadLength(name, pos, value, factor, unit) || pos != name.size() || value < 0)
    return "length '" + text + "' is not a number with an optional unit pt, mm, cm or in";
  points = value * factor;
  return {};
}

std::string ParseFit(const std::string& text, TPageFit& fit) {
  const std::string name = Lower(text);
  if (name == "stretch")
    fit = pfStretch;
  else if (name == "contain")
    fit = pfContain;
  else if (name == "cover")
    fit = pfCover;
  else
    return "fit '" + text + "' is not stretch, contain or cover";
  return {};
}

} // namespace velmora
