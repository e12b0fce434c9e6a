// Enhanced metafiles from outside through the reader and the player: the
// bytes are played onto a page at the mapping of their frame, the way emf2pdf
// plays a file. Refusals are fine; crashes, leaks, hangs and runaway memory
// are not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/PDF.h"
#include "pdf/emf/pdfWMF.h"
#include "pdf/page/pdfPage.h"
#include "platform/Stream.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TMemoryStream out;
  TPDFDocument doc;
  doc.SetFileName("fuzz.pdf");
  doc.SetOutputStream(&out);
  try {
    const TEMFSizePoints frame = EMFFrameSize(bytes);
    doc.BeginDoc();
    TPDFPage* page = doc.CurrentPage();
    PlayEnhMetafile(*page, bytes, 0, 0, page->Width(), page->Height());
    // Also at a size taken from the frame, as emf2pdf does.
    if (frame.Width < 10000 && frame.Height < 10000) {
      doc.NewPage();
      page = doc.CurrentPage();
      PlayEnhMetafile(*page, bytes, 5, 5, frame.Width, frame.Height);
    }
    doc.EndDoc();
  } catch (const Exception&) {
    if (doc.Generating()) doc.Abort();
  }
  return 0;
}
