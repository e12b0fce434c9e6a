#pragma once
// Where a picture goes on its page: the page size, the margin, how the
// picture fills the space inside the margin, and which way up it is shown.
// Pure geometry in PDF points (origin at the lower-left corner).
#include <cstdint>
#include <string>

namespace velmora {

enum TPageFit : uint8_t {
  pfStretch, // the picture fills the space, proportions ignored
  pfContain, // the whole picture, proportions kept, centred
  pfCover,   // the space filled, proportions kept, centred, the overhang clipped
};

struct TPictureLayout {
  // Page size in points (rounded to whole points); 0 x 0 makes each page the
  // size of its picture at the picture's resolution (72 pixels per inch when
  // the file gives none), plus the margin.
  double PageWidth = 310;
  double PageHeight = 310;
  // Blank space on every side, in points.
  double Margin = 5;
  TPageFit Fit = pfStretch;
  bool PictureSized() const { return PageWidth == 0 && PageHeight == 0; }
};

// Smallest and largest page side that readers accept, in points.
constexpr double kMinPageSide = 3;
constexpr double kMaxPageSide = 14400;

struct TPlacement {
  double PageWidth = 0;
  double PageHeight = 0;
  // The arguments of the page's RawShowImage: the image's unit square is
  // scaled by Width x Height (negative for a mirror), turned by Angle and
  // moved to (X, Y).
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
  double Angle = 0;
  // Set when the picture overhangs the space inside the margin (cover).
  bool Clip = false;
  double ClipX = 0;
  double ClipY = 0;
  double ClipWidth = 0;
  double ClipHeight = 0;
};

// Places a picture of pixelWidth x pixelHeight stored pixels, with the given
// resolution (0 = not known) and EXIF orientation (1 to 8; anything else is
// taken as 1), on a page laid out as layout says. The layout must be valid
// (see CheckLayout).
TPlacement PlacePicture(int pixelWidth, int pixelHeight, double resolutionX, double resolutionY, int orientation,
                        const TPictureLayout& layout);

// Empty when the layout can be used, otherwise the reason.
std::string CheckLayout(const TPictureLayout& layout);

// Front-end helpers; each returns an empty string on success, else the
// reason the text was refused.
// "square" (310 x 310), "a4" (595 x 842), "letter" (612 x 792), "picture"
// (0 x 0), or WxH, rounded to whole points, with an optional
// unit pt, mm, cm or in after each number or after the pair ("210x297mm").
std::string ParsePageSize(const std::string& text, double& width, double& height);
// A length with an optional unit pt, mm, cm or in ("5", "10mm", "0.5in").
std::string ParseLength(const std::string& text, double& points);
// "stretch", "contain" or "cover".
std::string ParseFit(const std::string& text, TPageFit& fit);

} // namespace velmora
