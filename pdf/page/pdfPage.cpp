#include "pdf/page/pdfPage.h"

#include <cmath>
#include <numbers>

#include "pdf/PDF.h"
#include "pdf/pdfAnnotations.h"
#include "pdf/pdfMisc.h"
#include "pdf/pdfZLib.h"

namespace velmora {

namespace {
constexpr Extended kBezierK = 0.5522847498L;
constexpr Extended kPi = std::numbers::pi_v<Extended>;
// Sweeps are compared with a little slack: a whole turn less three quarter
// turns must count as one quarter turn, not as one and a rounding error.
constexpr Extended kSweepSlack = 1e-12L;

struct TPaperSize {
  int Width, Height;
};
// Portrait sizes in points for the paper codes 1 to 19.
constexpr TPaperSize kPaperSizes[20] = {{0, 0},     {612, 792},  {595, 842},  {842, 1190}, {612, 1008},
                                        {516, 728}, {459, 649},  {595, 792},  {728, 1031}, {419, 595},
                                        {612, 936}, {522, 756},  {728, 1031}, {499, 708},  {323, 459},
                                        {312, 623}, {279, 540},  {279, 639},  {297, 684},  {324, 747}};

std::string N(Extended v) { return FormatNumber(v); }
} // namespace

// ---------------------------------------------------------------- TPDFPages

TPDFPages::~TPDFPages() { Clear(); }

TPDFPage* TPDFPages::Add() {
  auto page = std::make_unique<TPDFPage>(FDocument);
  page->FIsForm = FIsFormList;
  FItems.push_back(std::move(page));
  return FItems.back().get();
}

void TPDFPages::Clear() { FItems.clear(); }

int TPDFPages::IndexOf(const TPDFPage* page) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == page) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------- TPDFPage

TPDFPage::TPDFPage(TPDFDocument* document) : FDocument(document) {
  FPageObject = FDocument->GetNextObjectNumber();
  FForms = std::make_unique<TPDFPages>(document, true);
  FResolution = FDocument->Resolution();
  FScale = FResolution / 72.0L;
  SetSize(2);
  FRotation = 0;
  FSaveDepth = 0;
  SaveState();
  FDrawingStarted = false;
  FPathPending = false;
}

TPDFPage::~TPDFPage() { DeleteCanvas(); }

void TPDFPage::CheckNotDrawing() const {
  if (FDrawingStarted) throw TPDFException("Page in progress");
}

void TPDFPage::ResizeCanvas(bool width, bool height) {
  if (!FCanvas) return;
  const TDeviceContext& dc = FDocument->ReferenceDC();
  if (width) FMetafile->SetWidth(MulDiv(FWidth, dc.GetDeviceCaps(LOGPIXELSX), 72));
  if (height) FMetafile->SetHeight(MulDiv(FHeight, dc.GetDeviceCaps(LOGPIXELSY), 72));
  FCanvas.reset();
  FCanvas = std::make_unique<TMetafileCanvas>(*FMetafile, &dc);
}

void TPDFPage::SetWidth(int value) {
  CheckNotDrawing();
  int points = static_cast<int>(std::lrint(static_cast<double>(value / FScale)));
  if (points == FWidth) return;
  FWidth = points;
  FSize = 0;
  ResizeCanvas(true, false);
}

void TPDFPage::SetHeight(int value) {
  CheckNotDrawing();
  int points = static_cast<int>(std::lrint(static_cast<double>(value / FScale)));
  if (points == FHeight) return;
  FHeight = points;
  FSize = 0;
  ResizeCanvas(false, true);
}

void TPDFPage::SetSize(uint8_t code) {
  CheckNotDrawing();
  FSize = code;
  if (code >= 1 && code <= 19) {
    FWidth = kPaperSizes[code].Width;
    FHeight = kPaperSizes[code].Height;
  }
  SetOrientation(FOrientation);
  ResizeCanvas(true, true);
}

void TPDFPage::SetOrientation(uint8_t value) {
  CheckNotDrawing();
  FOrientation = value;
  if (value == 0) {
    if (FHeight < FWidth) std::swap(FWidth, FHeight);
  } else {
    if (FWidth < FHeight) std::swap(FWidth, FHeight);
  }
}

Extended TPDFPage::ToPointsX(Extended x) {
  FDrawingStarted = true;
  return x / FScale;
}

Extended TPDFPage::ToPointsY(Extended y) {
  FDrawingStarted = true;
  return FHeight - y / FScale;
}

Extended TPDFPage::FromPointsX(Extended x) {
  FDrawingStarted = true;
  return x * FScale;
}

Extended TPDFPage::FromPointsY(Extended y) {
  FDrawingStarted = true;
  return (FHeight - y) * FScale;
}

// ---------------------------------------------------------------- canvas

void TPDFPage::CreateCanvas() {
  if (FMetafile) throw TPDFException("Canvas for this page already created");
  const TDeviceContext& dc = FDocument->ReferenceDC();
  FMetafile = std::make_unique<TMetafile>();
  FMetafile->SetHeight(MulDiv(FHeight, dc.GetDeviceCaps(LOGPIXELSY), 72));
  FMetafile->SetWidth(MulDiv(FWidth, dc.GetDeviceCaps(LOGPIXELSX), 72));
  FCanvas = std::make_unique<TMetafileCanvas>(*FMetafile, &dc);
}

void TPDFPage::CloseCanvas() {
  if (!FMetafile) return;
  FCanvas.reset();
  FMetafile->SetEnhanced(true);
  // The canvas records no drawing yet, so there is nothing to play: only a
  // metafile that holds records would be turned into content (underneath
  // what was drawn directly on the page).
  FMetafile.reset();
}

void TPDFPage::DeleteCanvas() {
  FCanvas.reset();
  FMetafile.reset();
}

void TPDFPage::EndText() {
  if (FInText) {
    AppendLine("ET");
    FInText = false;
  }
}

// ---------------------------------------------------------------- path, user units

void TPDFPage::MoveTo(Extended x, Extended y) {
  FPathPending = true;
  RawMoveTo(ToPointsX(x), ToPointsY(y));
}

void TPDFPage::LineTo(Extended x, Extended y) {
  FPathPending = true;
  RawLineTo(ToPointsX(x), ToPointsY(y));
}

void TPDFPage::CurveTo(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3) {
  FPathPending = true;
  RawCurveTo(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), ToPointsX(x3), ToPointsY(y3));
}

void TPDFPage::Rectangle(Extended x1, Extended y1, Extended x2, Extended y2) {
  NormalizeRectF(x1, y1, x2, y2);
  FPathPending = true;
  RawRectangle(ToPointsX(x1), ToPointsY(y2), ToPointsX(x2) - ToPointsX(x1), ToPointsY(y1) - ToPointsY(y2));
}

void TPDFPage::Ellipse(Extended x1, Extended y1, Extended x2, Extended y2) {
  FPathPending = true;
  RawEllipse(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2));
}

TPointF TPDFPage::Arc(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3, Extended x4,
                      Extended y4) {
  FPathPending = true;
  TPointF p = RawArc(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), ToPointsX(x4), ToPointsY(y4),
                     ToPointsX(x3), ToPointsY(y3));
  return {FromPointsX(p.X), FromPointsY(p.Y)};
}

TPointF TPDFPage::ArcByAngles(Extended x1, Extended y1, Extended x2, Extended y2, Extended begAngle,
                              Extended endAngle) {
  FPathPending = true;
  TPointF p = RawArcByAngles(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), -endAngle, -begAngle);
  return {FromPointsX(p.X), FromPointsY(p.Y)};
}

void TPDFPage::Pie(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3, Extended x4,
                   Extended y4) {
  RawPie(ToPointsX(x1), ToPointsY(y1), ToPointsX(x2), ToPointsY(y2), ToPointsX(x4), ToPointsY(y4), ToPointsX(x3),
         ToPointsY(y3));
}

void TPDFPage::RoundRect(int x1, int y1, int x2, int y2, int w, int h) {
  NormalizeRect(x1, y1, x2, y2);
  const Extended rx = w / 2.0L;
  const Extended ry = h / 2.0L;
  const Extended k = kBezierK;
  MoveTo(x1 + rx, y1);
  LineTo(x2 - rx, y1);
  CurveTo((x2 - rx) + k * rx, y1, x2, (y1 + ry) - k * ry, x2, y1 + ry);
  LineTo(x2, y2 - ry);
  CurveTo(x2, (y2 - ry) + k * ry, (x2 - rx) + k * rx, y2, x2 - rx, y2);
  LineTo(x1 + rx, y2);
  CurveTo(x1 + rx - k * rx, y2, x1, (y2 - ry) + k * ry, x1, y2 - ry);
  LineTo(x1, y1 + ry);
  CurveTo(x1, y1 + ry - k * ry, x1 + rx - k * rx, y1, x1 + rx, y1);
  ClosePath();
}

// ---------------------------------------------------------------- path, points

void TPDFPage::RawMoveTo(Extended x, Extended y) {
  EndText();
  AppendLine(N(x) + " " + N(y) + " m");
}

void TPDFPage::RawLineTo(Extended x, Extended y) {
  EndText();
  AppendLine(N(x) + " " + N(y) + " l");
}

void TPDFPage::RawCurveTo(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3) {
  EndText();
  AppendLine(N(x1) + " " + N(y1) + " " + N(x2) + " " + N(y2) + " " + N(x3) + " " + N(y3) + " c");
}

void TPDFPage::RawRectangle(Extended x, Extended y, Extended w, Extended h) {
  EndText();
  AppendLine(N(x) + " " + N(y) + " " + N(w) + " " + N(h) + " re");
}

void TPDFPage::RawEllipse(Extended x1, Extended y1, Extended x2, Extended y2) {
  EndText();
  const Extended a = (x2 - x1) / 2, b = (y2 - y1) / 2;
  const Extended cx = x1 + a, cy = y1 + b, k = kBezierK;
  RawMoveTo(cx + a, cy);
  RawCurveTo(cx + a, cy + k * b, cx + k * a, cy + b, cx, cy + b);
  RawCurveTo(cx - k * a, cy + b, cx - a, cy + k * b, cx - a, cy);
  RawCurveTo(cx - a, cy - k * b, cx - k * a, cy - b, cx, cy - b);
  RawCurveTo(cx + k * a, cy - b, cx + a, cy - k * b, cx + a, cy);
}

void TPDFPage::ArcSegment(bool moveFirst, Extended cx, Extended cy, Extended rx, Extended ry, Extended start,
                          Extended sweep) {
  if (sweep == 0) {
    const Extended x = cx + rx * std::cos(start), y = cy - ry * std::sin(start);
    if (moveFirst) RawMoveTo(x, y);
    RawLineTo(x, y);
    return;
  }
  const Extended h = sweep / 2;
  const Extended s = std::sin(h), c = std::cos(h);
  const Extended k = (1 - c) * 4 / 3;
  const Extended m = s - k * c / s;
  const double mu = static_cast<double>(start + h);
  const Extended sinMu = std::sin(mu), cosMu = std::cos(mu);
  auto map = [&](Extended px, Extended py) {
    return TPointF{cx + rx * (px * cosMu + py * sinMu) - 0.0001L, cy + ry * (-px * sinMu + py * cosMu) - 0.0001L};
  };
  const TPointF a = map(c, s), b = map(c + k, m), cc = map(c + k, -m), d = map(c, -s);
  if (moveFirst) RawMoveTo(a.X, a.Y);
  RawCurveTo(b.X, b.Y, cc.X, cc.Y, d.X, d.Y);
}

namespace {
void ArcGeometry(Extended x1, Extended y1, Extended x2, Extended y2, Extended& cx, Extended& cy, Extended& rx,
                 Extended& ry) {
  cx = (x1 + x2) / 2;
  cy = (y1 + y2) / 2;
  rx = (std::fabs(x1 - x2) - 1) / 2;
  ry = (std::fabs(y1 - y2) - 1) / 2;
  if (rx < 0) rx = 0;
  if (ry < 0) ry = 0;
}
} // namespace

// Quarter turns first, the rest last; only the first segment moves to its start.
// A sweep beyond one full turn only retraces the ellipse, so it is clamped to
// one turn: a sweep of millions of turns would otherwise emit millions of curves.
void TPDFPage::ArcSegments(Extended cx, Extended cy, Extended rx, Extended ry, Extended start, Extended sweep) {
  if (sweep > 2 * kPi) sweep = 2 * kPi;
  bool moveFirst = true;
  while (sweep > kPi / 2 + kSweepSlack) {
    ArcSegment(moveFirst, cx, cy, rx, ry, start, kPi / 2);
    sweep -= kPi / 2;
    start += kPi / 2;
    moveFirst = false;
  }
  if (sweep >= 0) ArcSegment(moveFirst, cx, cy, rx, ry, start, sweep);
}

TPointF TPDFPage::RawArc(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3, Extended x4,
                         Extended y4) {
  EndText();
  Extended cx, cy, rx, ry;
  ArcGeometry(x1, y1, x2, y2, cx, cy, rx, ry);
  Extended start = std::atan2(-(y3 - cy) * rx, (x3 - cx) * ry);
  const Extended end = std::atan2(-(y4 - cy) * rx, (x4 - cx) * ry);
  Extended sweep = end - start;
  if (!(sweep > 0)) sweep += 2 * kPi;
  const TPointF result{cx + rx * std::cos(start), cy - ry * std::sin(start)};
  ArcSegments(cx, cy, rx, ry, start, sweep);
  return result;
}

TPointF TPDFPage::RawArcByAngles(Extended x1, Extended y1, Extended x2, Extended y2, Extended begAngle,
                                 Extended endAngle) {
  EndText();
  Extended cx, cy, rx, ry;
  ArcGeometry(x1, y1, x2, y2, cx, cy, rx, ry);
  Extended start = begAngle * kPi / 180;
  const Extended end = endAngle * kPi / 180;
  Extended sweep = end - start;
  if (sweep < 0) sweep += 2 * kPi;
  const TPointF result{cx + rx * std::cos(start), cy - ry * std::sin(start)};
  ArcSegments(cx, cy, rx, ry, start, sweep);
  return result;
}

void TPDFPage::RawPie(Extended x1, Extended y1, Extended x2, Extended y2, Extended x3, Extended y3, Extended x4,
                      Extended y4) {
  const TPointF start = RawArc(x1, y1, x2, y2, x3, y3, x4, y4);
  const Extended cx = x1 + (x2 - x1) / 2, cy = y1 + (y2 - y1) / 2;
  RawLineTo(cx, cy);
  RawMoveTo(start.X, start.Y);
  RawLineTo(cx, cy);
}

void TPDFPage::RotatedRectangle(Extended x, Extended y, Extended width, Extended height, Extended angle) {
  Extended ax, ay, bx, by, cx, cy;
  RotatePoint(width, 0, angle, ax, ay);
  RotatePoint(width, height, angle, bx, by);
  RotatePoint(0, height, angle, cx, cy);
  RawMoveTo(x, y);
  RawLineTo(x + ax, y + ay);
  RawLineTo(x + bx, y + by);
  RawLineTo(x + cx, y + cy);
  RawLineTo(x, y);
}

// ---------------------------------------------------------------- painting

void TPDFPage::ClosePath() {
  EndText();
  AppendLine("h");
}

void TPDFPage::NewPath() {
  EndText();
  AppendLine("n");
}

void TPDFPage::Clip() {
  EndText();
  if (FPathPending) AppendLine("W");
}

void TPDFPage::Stroke() {
  EndText();
  AppendLine("S");
  FPathPending = false;
}

void TPDFPage::Fill() {
  EndText();
  AppendLine("f");
  FPathPending = false;
}

void TPDFPage::EoFill() {
  EndText();
  AppendLine("f*");
  FPathPending = false;
}

void TPDFPage::FillAndStroke() {
  EndText();
  AppendLine("B");
  FPathPending = false;
}

void TPDFPage::EoFillAndStroke() {
  EndText();
  AppendLine("B*");
  FPathPending = false;
}

// ---------------------------------------------------------------- graphics state

void TPDFPage::SaveState() {
  EndText();
  ++FSaveDepth;
  AppendLine("q");
}

void TPDFPage::RestoreState() {
  if (FSaveDepth == 1) return;
  EndText();
  AppendLine("Q");
  --FSaveDepth;
  if (FFontDepth > FSaveDepth) FFontChanged = true;
}

void TPDFPage::Concat(Extended a, Extended b, Extended c, Extended d, Extended e, Extended f) {
  EndText();
  AppendLine(N(a) + " " + N(b) + " " + N(c) + " " + N(d) + " " + N(e) + " " + N(f) + " cm");
}

void TPDFPage::Translate(Extended x, Extended y) { Concat(1, 0, 0, 1, x, y); }

void TPDFPage::Rotate(Extended angle) {
  const Extended a = angle * kPi / 180;
  const Extended c = std::cos(a), s = std::sin(a);
  Concat(c, s, -s, c, 0, 0);
}

void TPDFPage::SetLineWidth(Extended width) { AppendLine(N(width / FScale) + " w"); }

void TPDFPage::SetLineCap(uint8_t cap) { AppendLine(IntToStr(cap) + " J"); }

void TPDFPage::SetLineJoin(uint8_t join) { AppendLine(IntToStr(join) + " j"); }

void TPDFPage::SetDash(const std::string& dash) {
  if (dash == FDash) return;
  FDash = dash;
  AppendLine(dash + " d");
}

void TPDFPage::SetFillColor(Extended r, Extended g, Extended b) { AppendLine(N(r) + " " + N(g) + " " + N(b) + " rg"); }

void TPDFPage::SetStrokeColor(Extended r, Extended g, Extended b) {
  AppendLine(N(r) + " " + N(g) + " " + N(b) + " RG");
}

// ---------------------------------------------------------------- images

void TPDFPage::ShowImage(int index, Extended x, Extended y, Extended width, Extended height, Extended angle) {
  if (width == 0 || height == 0) return;
  const Extended px = ToPointsX(x);
  const Extended py = ToPointsY(y) - height / FScale;
  RawShowImage(index, px, py, width / FScale, height / FScale, angle);
}

void TPDFPage::RawShowImage(int index, Extended x, Extended y, Extended width, Extended height, Extended angle) {
  TPDFImages& images = FDocument->Images();
  if (index < 0 || index > images.Count() - 1) throw TPDFException("Out of range");
  TPDFImage* image = images.Items(index);
  if (image->BitsPerComponent() == 1 || image->Gray())
    FUsesImageB = true;
  else
    FUsesImageC = true;
  SaveState();
  Translate(x, y);
  if (std::fabs(angle) > 0.001L) Rotate(angle);
  Concat(width, 0, 0, height, 0, 0);
  AppendLine("/" + image->Name() + " Do");
  RestoreState();
  for (TPDFImage* used : FImages)
    if (used == image) return;
  FImages.push_back(image);
}

// ---------------------------------------------------------------- links

TPDFActionAnnotation* TPDFPage::AddURLLink(int left, int top, int right, int bottom, const std::string& url) {
  if (FIsForm) throw TPDFException("Cannot create URL to watermark");
  // Checked before the link is made, so that a refused address leaves no link behind.
  auto action = std::make_unique<TPDFURLAction>(url);
  TPDFActionAnnotation* link = TPDFActionAnnotation::Create(this);
  link->SetRect(left, top, right, bottom);
  link->SetAction(FDocument->RegisterAction(std::move(action)));
  link->SetBorder("[]");
  return link;
}

// ---------------------------------------------------------------- writing

void TPDFPage::PrepareResources() {
  for (TPDFFont* font : FFonts)
    if (font->FontNumber() == -1 && font->Used()) font->SetFontNumber(FDocument->GetNextObjectNumber());
  for (TPDFImage* image : FImages)
    if (image->ObjectNumber() == -1) image->WriteImage(*FDocument);
  for (auto& annotation : FAnnotations)
    if (annotation->AnnotationObjectNumber() == -1)
      annotation->SetAnnotationObjectNumber(FDocument->GetNextObjectNumber());
  if (FThumbnailIndex >= 0) {
    TPDFImage* thumb = FDocument->Images().Items(FThumbnailIndex);
    if (thumb->ObjectNumber() == -1) thumb->WriteImage(*FDocument);
  }
}

std::string TPDFPage::ContentText() const {
  std::size_t size = 0;
  for (const auto& line : FContent) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& line : FContent) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TPDFPage::WriteContentStream(int objectNumber) {
  TPDFDocument& doc = *FDocument;
  std::string text = ContentText();
  if (doc.Compression() == ctFlate) {
    TMemoryStream packed;
    {
      TCompressionStream z(zlDefault, packed);
      z.Write(text.data(), text.size());
      z.Finish();
    }
    doc.WriteLine("/Length " + IntToStr(packed.Size()));
    doc.WriteLine("/Filter /FlateDecode");
    doc.CloseDictionary();
    doc.StartStream();
    doc.EncryptStream(packed, objectNumber);
    packed.SetPosition(0);
    doc.Output().CopyFrom(packed, packed.Size());
    doc.WriteLine("");
  } else {
    doc.WriteLine("/Length " + IntToStr(static_cast<int64_t>(text.size())));
    doc.CloseDictionary();
    doc.StartStream();
    doc.WriteLine(doc.EncryptString(text, objectNumber));
  }
}

void TPDFPage::WritePage() {
  TPDFDocument& doc = *FDocument;
  const int depth = FSaveDepth;
  for (int i = 0; i < depth; ++i) RestoreState();
  PrepareResources();
  for (int i = 0; i < FForms->Count(); ++i) FForms->Items(i)->WritePage();
  FResourcesObject = doc.GetNextObjectNumber();
  if (!FIsForm) FContentObject = doc.GetNextObjectNumber();
  FSaveDepth = 2;
  RestoreState();
  for (auto& annotation : FAnnotations) annotation->WriteObject(doc);

  doc.StartObject(FResourcesObject);
  std::string procSet = " /ProcSet [/PDF ";
  if (FUsesText) procSet += "/Text ";
  if (FUsesImageB) procSet += "/ImageB ";
  if (FUsesImageC) procSet += "/ImageC ";
  doc.WriteLine(procSet + "]");
  if (!FFonts.empty()) {
    doc.WriteLine("/Font <<");
    for (TPDFFont* font : FFonts)
      if (font->Used()) doc.WriteLine("/" + font->Alias() + " " + IntToStr(font->FontNumber()) + " 0 R");
    doc.WriteLine(">>");
  }
  if (!FImages.empty() || FFormIndex >= 0 || FForms->Count() > 0) {
    doc.WriteLine(" /XObject <<");
    for (TPDFImage* image : FImages) doc.WriteLine("/" + image->Name() + " " + IntToStr(image->ObjectNumber()) + " 0 R");
    if (FFormIndex >= 0)
      doc.WriteLine("/Form" + IntToStr(FFormIndex) + " " +
                    IntToStr(doc.FormPages().Items(FFormIndex)->PageObjectNumber()) + " 0 R");
    for (int i = 0; i < FForms->Count(); ++i)
      doc.WriteLine("/IF" + IntToStr(i) + " " + IntToStr(FForms->Items(i)->PageObjectNumber()) + " 0 R");
    doc.WriteLine(">>");
  }
  doc.CloseDictionary();
  doc.EndObject();

  if (!FIsForm) {
    if (FFormIndex >= 0) FContent.insert(FContent.begin(), "q /Form" + IntToStr(FFormIndex) + " Do   Q");
    doc.StartObject(FContentObject);
    WriteContentStream(FContentObject);
    std::vector<std::string>().swap(FContent);
    doc.EndStream();
    doc.EndObject();

    doc.StartObject(FPageObject);
    doc.WriteLine("/Type /Page");
    doc.WriteLine("/Parent " + IntToStr(doc.PagesNumber()) + " 0 R");
    doc.WriteLine("/Resources " + IntToStr(FResourcesObject) + " 0 R");
    doc.WriteLine("/Contents [" + IntToStr(FContentObject) + " 0 R]");
    if (FThumbnailIndex >= 0)
      doc.WriteLine("/Thumb " + IntToStr(doc.Images().Items(FThumbnailIndex)->ObjectNumber()) + " 0 R");
    doc.WriteLine("/MediaBox [0 0 " + IntToStr(FWidth) + " " + IntToStr(FHeight) + "]");
    if (FRotation >= 1 && FRotation <= 3) doc.WriteLine("/Rotate " + IntToStr(FRotation * 90));
    if (!FAnnotations.empty()) {
      doc.WriteLine("/Annots [");
      for (auto& annotation : FAnnotations) doc.WriteLine(IntToStr(annotation->AnnotationObjectNumber()) + " 0 R");
      doc.WriteLine("]");
    }
    doc.CloseDictionary();
    doc.EndObject();
  } else {
    doc.StartObject(FPageObject);
    doc.WriteLine("/Type /XObject");
    doc.WriteLine("/Subtype /Form");
    doc.WriteLine("/Resources " + IntToStr(FResourcesObject) + " 0 R");
    std::string matrix = "/Matrix [";
    for (int i = 0; i < 6; ++i) matrix += (i ? " " : "") + N(FFormMatrix[i]);
    doc.WriteLine(matrix + " ]");
    doc.WriteLine("/BBox [0 0 " + IntToStr(FWidth) + " " + IntToStr(FHeight) + "]");
    WriteContentStream(FPageObject);
    std::vector<std::string>().swap(FContent);
    doc.EndStream();
    doc.EndObject();
  }
}

} // namespace velmora
