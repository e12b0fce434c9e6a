// Drives the engine with a sequence of calls decoded from the input: document
// settings and encryption, pages, images from fuzzed bytes, graphics operators
// with fuzzed numbers, outlines, links and actions, then writes the file.
// Whatever the calls, the engine must raise or produce a file that holds
// together, and after a failure it must be idle.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "PdfCheck.h"
#include "pdf/PDF.h"
#include "pdf/pdfAnnotations.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"

using namespace velmora;

namespace {

// Reports to stderr and traps, so the fuzzer records the input as a crash along with its reason.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "document_fuzz: %s\n", what.c_str());
  __builtin_trap();
}

// Ordinary numbers mostly, and now and then the ones that break things.
Extended Number(FuzzedDataProvider& in) {
  // One case in sixteen gives infinity, NaN, any double or any 64-bit integer. The other twelve
  // give quarter steps from -500 to 500; for example, -2000 / 4 = -500.
  switch (in.ConsumeIntegralInRange<int>(0, 15)) {
  case 0: return std::numeric_limits<Extended>::infinity();
  case 1: return std::numeric_limits<Extended>::quiet_NaN();
  case 2: return in.ConsumeFloatingPoint<double>();
  case 3: return static_cast<Extended>(in.ConsumeIntegral<int64_t>());
  default: return static_cast<Extended>(in.ConsumeIntegralInRange<int>(-2000, 2000)) / 4;
  }
}

int SmallInt(FuzzedDataProvider& in) {
  // Half the time any int, including INT_MIN and INT_MAX.
  return in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-5, 2000) : in.ConsumeIntegral<int>();
}

ImageCompression Compression(FuzzedDataProvider& in) {
  return static_cast<ImageCompression>(in.ConsumeIntegralInRange<int>(0, 4));
}

void AddBitmap(TPDFDocument& doc, FuzzedDataProvider& in) {
  // Zero width or height gives an empty bitmap.
  const int w = in.ConsumeIntegralInRange<int>(0, 64), h = in.ConsumeIntegralInRange<int>(0, 64);
  const TPixelFormat formats[] = {pf1bit, pf24bit, pfDevice};
  TBitmap bitmap(w, h, formats[in.ConsumeIntegralInRange<int>(0, 2)]);
  for (int y = 0; y < h; ++y) {
    // Once the input runs out, fewer bytes arrive and only those are copied; the rest of the row
    // keeps the constructor's contents.
    const std::string row = in.ConsumeBytesAsString(static_cast<std::size_t>(bitmap.RowBytes()));
    std::copy(row.begin(), row.end(), bitmap.ScanLine(y));
  }
  const bool isMask = in.ConsumeBool();
  // The mask index may name no image at all, or one not yet added.
  const int mask = in.ConsumeIntegralInRange<int>(-3, 3);
  // Either -1 or a 24-bit color value.
  const int transparent = in.ConsumeBool() ? -1 : static_cast<int>(in.ConsumeIntegral<uint32_t>() & 0xFFFFFF);
  doc.AddImageFromGraphic(bitmap, Compression(in), mask, isMask, transparent);
}

void AddJpeg(TPDFDocument& doc, FuzzedDataProvider& in) {
  TJPEGImage picture;
  // Up to 4096 bytes of picture; a refused picture throws into the main loop's handler.
  picture.LoadFromBytes(in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 4096)));
  if (static_cast<int64_t>(picture.Width()) * picture.Height() > (int64_t{1} << 20)) return; // slow, not wrong
  doc.AddImageFromGraphic(picture, in.ConsumeBool() ? icDCT : Compression(in), in.ConsumeIntegralInRange<int>(-2, 2),
                          false, -1);
}

void Draw(TPDFDocument& doc, FuzzedDataProvider& in) {
  TPDFPage& p = *doc.CurrentPage();
  // Cases 0 to 23 each call one operator with fuzzed arguments; 24 falls to the default and draws
  // an image.
  switch (in.ConsumeIntegralInRange<int>(0, 24)) {
  case 0: p.MoveTo(Number(in), Number(in)); break;
  case 1: p.LineTo(Number(in), Number(in)); break;
  case 2: p.CurveTo(Number(in), Number(in), Number(in), Number(in), Number(in), Number(in)); break;
  case 3: p.Rectangle(Number(in), Number(in), Number(in), Number(in)); break;
  case 4: p.Ellipse(Number(in), Number(in), Number(in), Number(in)); break;
  case 5:
    p.Arc(Number(in), Number(in), Number(in), Number(in), Number(in), Number(in), Number(in), Number(in));
    break;
  case 6: p.ArcByAngles(Number(in), Number(in), Number(in), Number(in), Number(in), Number(in)); break;
  case 7:
    p.Pie(Number(in), Number(in), Number(in), Number(in), Number(in), Number(in), Number(in), Number(in));
    break;
  case 8: p.RoundRect(SmallInt(in), SmallInt(in), SmallInt(in), SmallInt(in), SmallInt(in), SmallInt(in)); break;
  case 9: p.ClosePath(); break;
  case 10: p.Stroke(); break;
  case 11: p.Fill(); break;
  case 12: p.EoFillAndStroke(); break;
  case 13: p.Clip(); break;
  case 14: p.SaveState(); break;
  // May come with no matching SaveState.
  case 15: p.RestoreState(); break;
  case 16: p.Concat(Number(in), Number(in), Number(in), Number(in), Number(in), Number(in)); break;
  case 17: p.Rotate(Number(in)); break;
  case 18: p.SetLineWidth(Number(in)); break;
  case 19: p.SetDash(in.ConsumeRandomLengthString(16)); break;
  case 20: p.SetFillColor(Number(in), Number(in), Number(in)); break;
  case 21: p.SetStrokeColor(Number(in), Number(in), Number(in)); break;
  case 22: p.SetWidth(SmallInt(in)); break;
  case 23: p.SetHeight(SmallInt(in)); break;
  default:
    // The image index -1 to 4 may exceed the number of images added.
    p.ShowImage(in.ConsumeIntegralInRange<int>(-1, 4), Number(in), Number(in), Number(in), Number(in), Number(in));
  }
}

// Keeps raw pointers to actions the document holds. They stay valid while it generates, because a
// failure that ends generation returns at once.
void Link(TPDFDocument& doc, FuzzedDataProvider& in, std::vector<TPDFAction*>& actions) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
  case 0:
    actions.push_back(doc.AddURLAction(in.ConsumeRandomLengthString(32)));
    break;
  case 1:
    doc.CurrentPage()->AddURLLink(SmallInt(in), SmallInt(in), SmallInt(in), SmallInt(in),
                                  in.ConsumeRandomLengthString(32));
    break;
  case 2: {
    // Chains of follow-ups, also sharing one follow-up between two actions.
    if (actions.empty()) break;
    TPDFAction* a = actions[in.ConsumeIntegralInRange<std::size_t>(0, actions.size() - 1)];
    if (in.ConsumeBool()) {
      // The same action may be picked, which chains it to itself; other picks share one follow-up
      // between several actions.
      a->SetNext(actions[in.ConsumeIntegralInRange<std::size_t>(0, actions.size() - 1)]);
    } else {
      // The new follow-up also becomes a candidate for later chains.
      actions.push_back(a->SetNext(std::make_unique<TPDFURLAction>("http://x/" + in.ConsumeRandomLengthString(8))));
    }
    break;
  }
  case 3: {
    TPDFOutlines& o = doc.Outlines();
    // The parent is null or an existing node.
    TPDFOutlineNode* parent = o.Count() > 0 && in.ConsumeBool()
                                  ? o.Items(in.ConsumeIntegralInRange<int>(0, o.Count() - 1))
                                  : nullptr;
    TPDFAction* action =
        !actions.empty() && in.ConsumeBool() ? actions[in.ConsumeIntegralInRange<std::size_t>(0, actions.size() - 1)]
                                             : nullptr;
    const std::string title = in.ConsumeRandomLengthString(24);
    const uint8_t charset = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint8_t>();
    TPDFOutlineNode* node =
        in.ConsumeBool() ? o.AddChild(parent, title, action, charset) : o.Add(parent, title, action, charset);
    node->SetColor(in.ConsumeIntegral<uint32_t>());
    node->SetExpanded(in.ConsumeBool());
    break;
  }
  case 4: {
    TPDFOutlines& o = doc.Outlines();
    // A deleted node can be picked again only if Count() still counts it.
    if (o.Count() > 0) o.Items(in.ConsumeIntegralInRange<int>(0, o.Count() - 1))->Delete();
    break;
  }
  default:
    if (!actions.empty()) doc.SetOpenAction(actions[in.ConsumeIntegralInRange<std::size_t>(0, actions.size() - 1)]);
  }
}

} // namespace

// Any call may throw; a throw is fine as long as the document then is either still generating or
// idle.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  TPDFDocument doc;
  TMemoryStream out;
  doc.SetOutputStream(&out);
  try {
    doc.SetCompression(in.ConsumeBool() ? ctFlate : ctNone);
    doc.SetVersion(static_cast<TPDFVersion>(in.ConsumeIntegralInRange<int>(0, 3)));
    doc.SetOnePass(in.ConsumeBool());
    // A zero or negative value makes SetResolution throw, which skips protection and the title in
    // this block.
    doc.SetResolution(in.ConsumeBool() ? 72 : SmallInt(in));
    if (in.ConsumeBool()) {
      doc.SetProtectionEnabled(true);
      // Set after the version, so it may raise the version again.
      doc.SetProtectionKeyLength(in.ConsumeBool() ? kl128 : kl40);
      doc.SetOwnerPassword(in.ConsumeRandomLengthString(40));
      doc.SetUserPassword(in.ConsumeRandomLengthString(40));
      doc.SetProtectionOptions(TPDFCtiptoOptions{static_cast<TPDFCriptoOption>(in.ConsumeIntegralInRange<int>(0, 7))});
    }
    doc.DocumentInfo().SetTitle(in.ConsumeRandomLengthString(32));
  } catch (const Exception&) {
  }
  try {
    doc.BeginDoc();
  } catch (const Exception&) {
    // A failed BeginDoc must leave the document idle.
    if (doc.Generating()) Fail("generating after a failed BeginDoc");
    return 0;
  }
  std::vector<TPDFAction*> actions;
  int steps = 0;
  // At most 399 steps.
  while (in.remaining_bytes() > 0 && ++steps < 400) {
    try {
      // Values 7 to 9 draw, 3 and 4 go to Link.
      switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0: doc.NewPage(); break;
      case 1: AddBitmap(doc, in); break;
      case 2: AddJpeg(doc, in); break;
      case 3:
      case 4: Link(doc, in, actions); break;
      case 5: doc.AddNamedDestination(in.ConsumeRandomLengthString(12), SmallInt(in), SmallInt(in)); break;
      case 6: doc.AddJSFunction(in.ConsumeRandomLengthString(8), "a", in.ConsumeRandomLengthString(32)); break;
      default: Draw(doc, in);
      }
    } catch (const Exception&) {
      // A refused call leaves the document usable, or idle after a failed write.
      if (!doc.Generating()) return 0;
    }
  }
  try {
    doc.EndDoc();
  } catch (const Exception&) {
    if (doc.Generating()) Fail("generating after a failed EndDoc");
    return 0;
  }
  if (doc.Generating()) Fail("generating after EndDoc");
  // Reached only after a successful EndDoc, when CloseOutput has copied the bytes into out.
  const std::string problem = fuzz::CheckPdfStructure(out.Data());
  if (!problem.empty()) Fail("broken file: " + problem);
  return 0;
}
