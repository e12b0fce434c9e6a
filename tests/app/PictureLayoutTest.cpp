/*
 * Checks PlacePicture, which turns a picture's pixel size, resolution and orientation value,
 * together with a TPictureLayout, into a TPlacement: a page size, a corner, a width and height, a
 * rotation angle and an optional clip rectangle. The helpers below map the placed unit square onto
 * the page and take its bounding box, so the tests compare where the picture really lands rather
 * than the raw fields. The remaining tests cover the parsers for page sizes, lengths and fits, and
 * CheckLayout's refusal of bad margins.
 */
#include "app/PictureLayout.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace velmora;

namespace {
struct Point {
  double x, y;
};

// Where the image's unit-square point (u, v) lands on the page, as a reader
// applies the translation, rotation and scaling of the placement.
Point Apply(const TPlacement& p, double u, double v) {
  // Angle is in degrees and turns counter-clockwise about (X, Y), and acos(-1) is pi. With Angle
  // 90, Width 200 and Height 300, the point (1, 0) lands at (X, Y + 200).
  const double a = p.Angle * std::acos(-1.0) / 180;
  const double x = p.Width * u, y = p.Height * v;
  return {p.X + x * std::cos(a) - y * std::sin(a), p.Y + x * std::sin(a) + y * std::cos(a)};
}

struct Box {
  double x0, y0, x1, y1;
};

Box Bounds(const TPlacement& p) {
  // The box starts inverted at plus and minus 1e9, so the first corner replaces every side. The
  // result is the axis-aligned hull of the four turned corners.
  Box b {1e9, 1e9, -1e9, -1e9};
  for (double u : {0.0, 1.0})
    for (double v : {0.0, 1.0}) {
      const Point q = Apply(p, u, v);
      b = {std::min(b.x0, q.x), std::min(b.y0, q.y), std::max(b.x1, q.x), std::max(b.y1, q.y)};
    }
  return b;
}

void ExpectBox(const Box& b, double x0, double y0, double x1, double y1, const std::string& what) {
  EXPECT_NEAR(b.x0, x0, 1e-6) << what;
  EXPECT_NEAR(b.y0, y0, 1e-6) << what;
  EXPECT_NEAR(b.x1, x1, 1e-6) << what;
  EXPECT_NEAR(b.y1, y1, 1e-6) << what;
}
} // namespace

TEST(PictureLayout, TheDefaultIsTheSquarePageWithTheStretchedPicture) {
  for (auto [w, h] : {std::pair {640, 480}, std::pair {90, 300}}) {
    // Whatever the picture's proportions, the default layout stretches it into the 300 x 300 space
    // inside a 5-point margin on a 310-point square page.
    const TPlacement p = PlacePicture(w, h, 0, 0, 1, TPictureLayout {});
    EXPECT_EQ(p.PageWidth, 310);
    EXPECT_EQ(p.PageHeight, 310);
    EXPECT_EQ(p.X, 5);
    EXPECT_EQ(p.Y, 5);
    EXPECT_EQ(p.Width, 300);
    EXPECT_EQ(p.Height, 300);
    EXPECT_EQ(p.Angle, 0);
    EXPECT_FALSE(p.Clip);
  }
}

TEST(PictureLayout, EachOrientationPutsTheStoredCornersWhereTheyBelong) {
  // Where the stored picture's top-left and top-right corners are seen once
  // the picture stands upright, by the EXIF definition of each value.
  enum Corner { TL, TR, BL, BR };
  const struct {
    int orientation;
    Corner topLeft, topRight;
  } cases[] = {{1, TL, TR}, {2, TR, TL}, {3, BR, BL}, {4, BL, BR}, {5, TL, BL}, {6, TR, BR}, {7, BR, TR}, {8, BL, TL}};
  TPictureLayout layout;
  layout.PageWidth = 600;
  layout.PageHeight = 400;
  layout.Margin = 0;
  layout.Fit = pfContain;
  for (const auto& c : cases) {
    // Stored 300 x 200; turned ones stand 200 x 300 and fill the height.
    const TPlacement p = PlacePicture(300, 200, 0, 0, c.orientation, layout);
    const bool turned = c.orientation >= 5;
    // Upright pictures scale by 2 to fill 600 x 400 exactly. Turned ones stand 200 x 300 and fill
    // the 400-point height, so they are 266.67 wide and start at x0 = 166.67.
    const double w = turned ? 400.0 * 2 / 3 : 600, x0 = (600 - w) / 2;
    const Point corners[] = {{x0, 400}, {x0 + w, 400}, {x0, 0}, {x0 + w, 0}};
    const std::string what = "orientation " + std::to_string(c.orientation);
    const Point tl = Apply(p, 0, 1), tr = Apply(p, 1, 1);
    EXPECT_NEAR(tl.x, corners[c.topLeft].x, 1e-6) << what;
    EXPECT_NEAR(tl.y, corners[c.topLeft].y, 1e-6) << what;
    EXPECT_NEAR(tr.x, corners[c.topRight].x, 1e-6) << what;
    EXPECT_NEAR(tr.y, corners[c.topRight].y, 1e-6) << what;
  }
  // Values outside 1 to 8 are upright.
  for (int o : {0, 9, -1}) {
    const TPlacement p = PlacePicture(300, 200, 0, 0, o, layout);
    EXPECT_EQ(p.Angle, 0);
    EXPECT_GT(p.Width, 0);
    EXPECT_GT(p.Height, 0);
  }
}

TEST(PictureLayout, FitsWideTallAndSquarePictures) {
  TPictureLayout layout;
  layout.PageWidth = 612;
  layout.PageHeight = 792;
  layout.Margin = 36; // space inside: 540 x 720 at (36, 36)
  // For 800 x 400, contain scales by min(540/800, 720/400) = 0.675 to 540 x 270, starting at y =
  // 36 + 225 = 261. Cover scales by the larger 1.8 to 1440 x 720, starting at x = 36 - 450 = -414.
  const struct {
    int w, h;
    TPageFit fit;
    Box box;
    bool clip;
  } cases[] = {
      {800, 400, pfStretch, {36, 36, 576, 756}, false},
      {800, 400, pfContain, {36, 261, 576, 531}, false},
      {800, 400, pfCover, {-414, 36, 1026, 756}, true},
      {300, 900, pfStretch, {36, 36, 576, 756}, false},
      {300, 900, pfContain, {186, 36, 426, 756}, false},
      {300, 900, pfCover, {36, -414, 576, 1206}, true},
      {500, 500, pfStretch, {36, 36, 576, 756}, false},
      {500, 500, pfContain, {36, 126, 576, 666}, false},
      {500, 500, pfCover, {-54, 36, 666, 756}, true},
      // Same proportions as the space: covering crops nothing.
      {540, 720, pfCover, {36, 36, 576, 756}, false},
  };
  for (const auto& c : cases) {
    layout.Fit = c.fit;
    const TPlacement p = PlacePicture(c.w, c.h, 0, 0, 1, layout);
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " fit " + std::to_string(c.fit);
    EXPECT_EQ(p.PageWidth, 612) << what;
    EXPECT_EQ(p.PageHeight, 792) << what;
    ExpectBox(Bounds(p), c.box.x0, c.box.y0, c.box.x1, c.box.y1, what);
    EXPECT_EQ(p.Clip, c.clip) << what;
    // Only a covering picture that overhangs is clipped, and the clip is the space inside the
    // margins.
    if (p.Clip) {
      EXPECT_EQ(p.ClipX, 36);
      EXPECT_EQ(p.ClipY, 36);
      EXPECT_EQ(p.ClipWidth, 540);
      EXPECT_EQ(p.ClipHeight, 720);
    }
  }
}

TEST(PictureLayout, PictureSizedPagesFollowTheResolution) {
  TPictureLayout layout;
  // A zero page size makes the page the size of the picture plus the margin on each side.
  layout.PageWidth = layout.PageHeight = 0;
  layout.Margin = 10;
  // 600 x 300 pixels at 300 dpi are 144 x 72 points; adding 2 x 10 of margin gives 164 x 92. The
  // huge picture is cut to a 14400-point page, which leaves 0.1438 points per pixel and a height
  // of 1.438 + 20 = 21.438.
  const struct {
    int w, h;
    double dpiX, dpiY;
    int orientation;
    double pageW, pageH;
  } cases[] = {
      {640, 480, 0, 0, 1, 660, 500},        // no resolution: a pixel is a point
      {600, 300, 300, 300, 1, 164, 92},     // 2 x 1 inch
      {600, 300, 300, 300, 6, 92, 164},     // the same, standing
      {600, 300, 300, 150, 1, 164, 164},    // tall pixels
      {100000, 10, 0, 0, 1, 14400, 21.438}, // shrunk to the largest page
  };
  for (const auto& c : cases) {
    const TPlacement p = PlacePicture(c.w, c.h, c.dpiX, c.dpiY, c.orientation, layout);
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h);
    // Page sizes come back whole, so the expected values are rounded first. The picture must then
    // fill the rounded page inside the margins.
    EXPECT_EQ(p.PageWidth, std::round(c.pageW)) << what;
    EXPECT_EQ(p.PageHeight, std::round(c.pageH)) << what;
    ExpectBox(Bounds(p), 10, 10, p.PageWidth - 10, p.PageHeight - 10, what);
  }
}

TEST(PictureLayout, ParsesPageSizesLengthsAndFits) {
  // Each number may carry its own unit, and metric sizes round to whole points, so 210 mm (595.28
  // points) gives 595. "picture" gives the zero size of a picture-sized page.
  const struct {
    const char* text;
    double w, h; // -1: refused
  } sizes[] = {
      {"square", 310, 310},    {"A4", 595, 842},        {"letter", 612, 792},   {"picture", 0, 0},
      {"500x400", 500, 400},   {"210x297mm", 595, 842}, {"8.5x11in", 612, 792}, {"100mmx4in", 283, 288},
      {"21x29.7cm", 595, 842}, {"a5", -1, -1},          {"10x", -1, -1},        {"x10", -1, -1},
      {"2x2", -1, -1},         {"-50x50", -1, -1},      {"10x10ft", -1, -1},    {"", -1, -1},
      {"20000x100", -1, -1},
  };
  for (const auto& c : sizes) {
    double w = -1, h = -1;
    const std::string error = ParsePageSize(c.text, w, h);
    if (c.w < 0) {
      EXPECT_FALSE(error.empty()) << c.text;
    } else {
      EXPECT_EQ(error, "") << c.text;
      EXPECT_EQ(w, c.w) << c.text;
      EXPECT_EQ(h, c.h) << c.text;
    }
  }
  const struct {
    const char* text;
    double points; // -1: refused
  } lengths[] = {{"5", 5},   {"0", 0},   {"10mm", 72 / 2.54}, {"0.5in", 36}, {"2pt", 2},
                 {"-1", -1}, {"mm", -1}, {"5 mm", -1},        {"", -1}};
  for (const auto& c : lengths) {
    double points = -1;
    const std::string error = ParseLength(c.text, points);
    if (c.points < 0) {
      EXPECT_FALSE(error.empty()) << c.text;
    } else {
      EXPECT_EQ(error, "") << c.text;
      EXPECT_NEAR(points, c.points, 1e-9) << c.text;
    }
  }
  TPageFit fit = pfStretch;
  // Fit names match in any case, as "Cover" shows, and the refusal names the three accepted words.
  EXPECT_EQ(ParseFit("Cover", fit), "");
  EXPECT_EQ(fit, pfCover);
  EXPECT_EQ(ParseFit("contain", fit), "");
  EXPECT_EQ(fit, pfContain);
  EXPECT_EQ(ParseFit("fill", fit), "fit 'fill' is not stretch, contain or cover");
}

TEST(PictureLayout, RefusesMarginsThatLeaveNoRoom) {
  TPictureLayout layout;
  EXPECT_EQ(CheckLayout(layout), "");
  // 155 points on each side of the default 310-point page leaves 0 points, which is refused.
  layout.Margin = 155;
  EXPECT_EQ(CheckLayout(layout), "the margins leave no room for the picture");
  layout.Margin = -1;
  EXPECT_EQ(CheckLayout(layout), "the margin must not be negative");
  layout.Margin = 0;
  layout.PageWidth = 2;
  EXPECT_FALSE(CheckLayout(layout).empty());
  // A picture-sized page has no fixed space to use up, so even a 500-point margin passes.
  layout.PageWidth = layout.PageHeight = 0;
  layout.Margin = 500;
  EXPECT_EQ(CheckLayout(layout), "");
}
