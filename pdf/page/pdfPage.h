/*
 * Declares the page list and the page class that a document fills and later writes. TPDFPages owns
 * its pages through unique_ptr, so destroying the list frees every page it holds. A page builds
 * its content stream as one string per operator line in FContent, which AppendLine extends and
 * Content reads back. Drawing, state and text calls come in user-unit forms and point-based Raw
 * forms. Text spacing and scaling are tracked alongside a stack that mirrors the graphics-state
 * nesting. The document drives the output through PrepareResources and WritePage.
 */
#pragma once
// A page: geometry, top-left user coordinates, the content stream as a list of
// operator lines, its resources and its metafile canvas; the path, painting,
// state and colour operators; image placement.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/pdfTypes.h"
#include "platform/Metafile.h"

namespace velmora {

// Forward declarations are enough here because the page refers to these types only through
// pointers and unique_ptr, and its destructor is declared out of line.
class TPDFDocument;
class TPDFPage;
class TPDFFont;
class TPDFImage;
class TPDFCustomAnnotation;
class TPDFActionAnnotation;

using Extended = long double;

// The point type returned by Arc, ArcByAngles and their Raw forms; both coordinates start at zero.
struct TPointF {
  Extended X = 0, Y = 0;
};

// A list of pages that is tied to one document and flagged at construction as a form list or not;
// a page keeps its own list of this kind in FForms.
class TPDFPages {
public:
  TPDFPages(TPDFDocument* document, bool isFormList) : FIsFormList(isFormList), FDocument(document) {}
  ~TPDFPages();
  TPDFPage* Add();
  void Clear();
  // Narrows the vector size to int, matching the int indices used by Items and IndexOf.
  int Count() const { return static_cast<int>(FItems.size()); }
  // at() throws std::out_of_range for any index outside 0..Count()-1; a negative index such as -1
  // converts to a huge size_t and also throws instead of reading outside the vector.
  TPDFPage* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }
  int IndexOf(const TPDFPage* page) const;

private:
  bool FIsFormList;
  TPDFDocument* FDocument;
  // Owning storage, so a page pointer handed out by Add or Items stays valid only while the page
  // remains in this vector.
  std::vector<std::unique_ptr<TPDFPage>> FItems;
};

class TPDFPage {
public:
  explicit TPDFPage(TPDFDocument* document);
  ~TPDFPage();
  // Copying is removed; the unique_ptr members (metafile, canvas, form list, annotations) would
  // forbid it anyway, and deleting it here also documents that a page is tied to one document.
  TPDFPage(const TPDFPage&) = delete;
  TPDFPage& operator=(const TPDFPage&) = delete;

  // ---- geometry
  int Width() const { return FWidth; }
  void SetWidth(int value);
  int Height() const { return FHeight; }
  void SetHeight(int value);
  uint8_t Size() const { return FSize; }
  void SetSize(uint8_t code);
  uint8_t Orientation() const { return FOrientation; }
  void SetOrientation(uint8_t value);
  uint8_t Rotation() const { return FRotation; }
  // Stores the value as given, with no range check.
  void SetRotation(uint8_t value) { FRotation = value; }
  int Resolution() const { return FResolution; }
  bool IsForm() const { return FIsForm; }

  Extended ToPointsX(Extended x);
  Extended ToPointsY(Extended y);
  Extended FromPointsX(Extended x);
  Extended FromPointsY(Extended y);

  // ---- canvas
  TMetafileCanvas* Canvas() const { return FCanvas.get(); }
  void CreateCanvas();
  void CloseCanvas();
  void DeleteCanvas();

  // ---- content
  void AppendLine(const std::string& line) { FContent.push_back(line); }
  void AppendLine(std::string&& line) { FContent.push_back(std::move(line)); }
  const std::vector<std::string>& Content() const { return FContent; }
  void EndText();

  // ---- path construction, user units
  void MoveTo(Extended x, Extended y);
  void LineTo(Extended x, Extended y);
  void CurveTo(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3);
  void Rectangle(Extended x1, Extended y1, Extended x2, Extended y2);
  void Ellipse(Extended x1, Extended y1, Extended x2, Extended y2);
  TPointF Arc(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3, Extended x4, Extended y4);
  TPointF ArcByAngles(Extended x1, Extended y1, Extended x2, Extended y2, Extended begAngle, Extended endAngle);
  void Pie(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3, Extended x4, Extended y4);
  void RoundRect(int x1, int y1, int x2, int y2, int w, int h);

  // ---- path construction, points
  void RawMoveTo(Extended x, Extended y);
  void RawLineTo(Extended x, Extended y);
  void RawCurveTo(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3);
  void RawRectangle(Extended x, Extended y, Extended w, Extended h);
  void RawEllipse(Extended x1, Extended y1, Extended x2, Extended y2);
  TPointF RawArc(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3, Extended x4,
                 Extended y4);
  TPointF RawArcByAngles(Extended x1, Extended y1, Extended x2, Extended y2, Extended begAngle, Extended endAngle);
  void RawPie(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3, Extended x4, Extended y4);
  void ArcSegment(bool moveFirst, Extended cx, Extended cy, Extended rx, Extended ry, Extended start, Extended sweep);
  void RotatedRectangle(Extended x, Extended y, Extended width, Extended height, Extended angle);

  // ---- painting and clipping
  void ClosePath();
  void NewPath();
  void Clip();
  void Stroke();
  void Fill();
  void EoFill();
  void FillAndStroke();
  void EoFillAndStroke();

  // ---- graphics state
  void SaveState();
  void RestoreState();
  void Concat(Extended a, Extended b, Extended c, Extended d, Extended e, Extended f);
  void Translate(Extended x, Extended y);
  void Rotate(Extended angle);
  void SetLineWidth(Extended width);
  void SetLineCap(uint8_t cap);
  void SetLineJoin(uint8_t join);
  void SetDash(const std::string& dash);
  // An empty dash array with phase 0 gives a solid line, the same value FDash starts with.
  void NoDash() { SetDash("[] 0"); }
  void SetFillColor(Extended r, Extended g, Extended b);
  void SetStrokeColor(Extended r, Extended g, Extended b);

  // ---- text state
  void BeginText();
  void SetFont(const std::string& name, uint8_t style, Extended size, uint8_t charset = 0);
  void SelectFont(bool unicode);
  void SetTextMatrix(Extended x, Extended y, Extended angle);
  // Spacing is kept in points; the operators carry it in text-space units
  // (points divided by the font size of the text matrix).
  void SetCharSpacing(Extended spacing);
  void RawSetCharSpacing(Extended spacing);
  void SetWordSpacing(Extended spacing);
  void RawSetWordSpacing(Extended spacing);
  void SetHorizontalScaling(Extended percent);
  // Only records the flag; no operator is written by this call.
  void BaselineOrigin(bool value) { FBaselineOrigin = value; }
  const std::string& FontName() const { return FFontName; }
  uint8_t FontStyle() const { return FFontStyle; }
  Extended FontSize() const { return FFontSize; }
  uint8_t Charset() const { return FCharset; }
  TPDFFont* CurrentFont() const { return FCurrentFont; }
  const std::vector<TPDFFont*>& Fonts() const { return FFonts; }

  // ---- text, user units
  void TextOut(const std::string& text, Extended x, Extended y, Extended angle);
  void WideTextOut(const char16_t* text, int count, Extended x, Extended y, Extended angle);
  void ExtTextOut(const std::string& text, const float* advances, Extended x, Extended y, Extended angle);
  void WideExtTextOut(const char16_t* text, int count, const float* advances, Extended x, Extended y,
                      Extended angle);
  void GlyphTextOut(const uint16_t* glyphs, int count, const float* advances, Extended x, Extended y,
                    Extended angle);

  // ---- text at the current text matrix, points; advances in font-size units
  void ShowText(const std::string& text);
  void ShowWideText(const char16_t* text, int count);
  void ShowTextSpaced(const std::string& text, const std::vector<Extended>& advances);
  void ShowWideTextSpaced(const char16_t* text, int count, const std::vector<Extended>& advances);
  void ShowGlyphs(const uint16_t* glyphs, int count, const std::vector<Extended>* advances);
  void PlaceText(const std::string& text, Extended x, Extended y, Extended angle);
  void PlaceWideText(const char16_t* text, int count, Extended x, Extended y, Extended angle);
  void PlaceTextSpaced(const std::string& text, const std::vector<Extended>& advances, Extended x, Extended y,
                       Extended angle);
  void PlaceWideTextSpaced(const char16_t* text, int count, const std::vector<Extended>& advances, Extended x,
                           Extended y, Extended angle);
  void PlaceGlyphs(const uint16_t* glyphs, int count, const std::vector<Extended>* advances, Extended x,
                   Extended y, Extended angle);

  // ---- measuring
  Extended RawTextWidth(const std::string& text);
  // Multiplies the point width by FScale, so a raw width of 50 with FScale 2 gives 100.
  Extended TextWidth(const std::string& text) { return RawTextWidth(text) * FScale; }
  Extended RawWideTextWidth(const char16_t* text, int count);
  // Unlike TextWidth, this converts the width through FromPointsX rather than multiplying by
  // FScale.
  Extended WideTextWidth(const char16_t* text, int count) { return FromPointsX(RawWideTextWidth(text, count)); }
  Extended TextAscent();

  // ---- images
  void ShowImage(int index, Extended x, Extended y, Extended width, Extended height, Extended angle);
  void RawShowImage(int index, Extended x, Extended y, Extended width, Extended height, Extended angle);

  // ---- writing (called by the document)
  void PrepareResources();
  void WritePage();
  // Stays 0, the FPageObject default, until a number is assigned.
  int PageObjectNumber() const { return FPageObject; }
  int SaveDepth() const { return FSaveDepth; }
  bool DrawingStarted() const { return FDrawingStarted; }
  // A mutable reference, so that TPDFCustomAnnotation::AttachToPage can move annotations into the
  // list the page owns.
  std::vector<std::unique_ptr<TPDFCustomAnnotation>>& Annotations() { return FAnnotations; }
  TPDFDocument* Document() const { return FDocument; }
  // True once WritePage has put the page into the file.
  bool Written() const { return FResourcesObject != 0; }
  // A link over a rectangle (user units) that opens url; border "[]". Raises
  // "Cannot create URL to watermark" on a form page, "URL cannot be empty".
  TPDFActionAnnotation* AddURLLink(int left, int top, int right, int bottom, const std::string& url);
  const std::vector<TPDFImage*>& Images() const { return FImages; }
  // Form XObject and thumbnail hooks; nothing in this system sets them. The
  // index must name one of the document's form pages (images), or be -1 for
  // none; anything else raises "Out of range" at once.
  void SetFormIndex(int value);
  void SetThumbnailIndex(int value);

private:
  void EmitSpacing(Extended spacing, Extended& writtenAtSize, const char* op);
  // Gives the page list access to the page's private members.
  friend class TPDFPages;
  void CheckNotDrawing() const;
  void ArcSegments(Extended cx, Extended cy, Extended rx, Extended ry, Extended start, Extended sweep);
  void ResizeCanvas(bool width, bool height);
  void WriteContentStream(int objectNumber);
  void DrawTextDecoration(Extended width);
  void UseFont(TPDFFont* font);
  TPDFFont* MeasureFont(bool unicode);
  std::u16string ToUnicodeText(const std::string& text, std::vector<int>* sourceBytes);
  Extended DecorationWidth(Extended widths, int counted, int blanks) const;
  void ShowRuns(const std::u16string& text, const std::vector<Extended>* advances, bool glyphs);
  void TextOrigin(Extended x, Extended y, Extended angle, Extended& ox, Extended& oy);
  void ScanLinks(const std::u16string& text, const std::vector<Extended>* advances, bool single, Extended x,
                 Extended y);
  std::string ContentText() const;

  // The content stream in emission order, one operator line per element.
  std::vector<std::string> FContent;
  TPDFDocument* FDocument;
  std::vector<std::unique_ptr<TPDFCustomAnnotation>> FAnnotations;
  // Starts as the identity matrix in the a b c d e f order of a PDF transformation.
  Extended FFormMatrix[6] = {1, 0, 0, 1, 0, 0};
  std::unique_ptr<TPDFPages> FForms;
  bool FIsForm = false;
  // Resolution and scale have no default initializer, so the constructor must set them before any
  // conversion or measuring uses them.
  int FResolution;
  Extended FScale;
  bool FUsesText = false, FUsesImageB = false, FUsesImageC = false;
  int FHeight = 0;
  int FWidth = 0;
  uint8_t FSize = 0;
  uint8_t FRotation = 0;
  std::vector<TPDFFont*> FFonts;
  std::vector<TPDFImage*> FImages;
  // Object numbers of 0 mean none has been assigned yet; Written tests FResourcesObject against 0.
  int FResourcesObject = 0;
  int FPageObject = 0;
  int FContentObject = 0;
  Extended FTextX = 0, FTextY = 0;
  // Text-state defaults: 8-point Helvetica with no font object selected yet.
  Extended FFontSize = 8;
  TPDFFont* FCurrentFont = nullptr;
  std::string FDash = "[] 0";
  // In percent, so 100 means glyphs are not stretched horizontally.
  Extended FHorizontalScaling = 100;
  Extended FCharSpacing = 0;
  Extended FWordSpacing = 0;
  bool FInText = false;
  // The nesting depth of saved states, reported by SaveDepth.
  int FSaveDepth = 0;
  Extended FTextAngle = 0;
  uint8_t FOrientation = 0;
  bool FDrawingStarted = false;
  std::unique_ptr<TMetafile> FMetafile;
  std::unique_ptr<TMetafileCanvas> FCanvas;
  // Both default to -1, which means no form and no thumbnail.
  int FFormIndex = -1;
  int FThumbnailIndex = -1;
  bool FBaselineOrigin = false;
  uint8_t FCharset = 0;
  std::string FFontName = "Helvetica";
  uint8_t FFontStyle = 0;
  // Starts true, so the first text output must still select a font.
  bool FFontChanged = true;
  bool FFontIsUnicode = false;
  int FFontDepth = 0;
  bool FPathPending = false;
  // Font size the last Tc and Tw were divided by.
  Extended FCharSpacingSize = 0, FWordSpacingSize = 0;
  // Tc, Tw and Tz belong to the graphics state: Q brings back what q saved.
  struct TSpacingState {
    // Each field copies the page member of the same name, so a restore also restores the sizes
    // that Tc and Tw were last divided by.
    Extended CharSpacing, WordSpacing, HorizontalScaling, CharSpacingSize, WordSpacingSize;
  };
  // Used as a stack, with the most recently saved state at the back.
  std::vector<TSpacingState> FSpacingStack;
};

} // namespace velmora
