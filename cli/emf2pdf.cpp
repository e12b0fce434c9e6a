// emf2pdf: enhanced metafiles into one PDF file, one page per metafile, as
// vector drawing.
#include <cmath>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "pdf/PDF.h"
#include "pdf/emf/pdfWMF.h"
#include "pdf/page/pdfPage.h"
#include "platform/Stream.h"

using namespace velmora;

namespace {

const char* const kVersion = "1.1 (build 1.1.2.6)";

void PrintHelp() {
  std::cout <<
      R"(Usage: emf2pdf -o OUTPUT.pdf [options] FILE.emf...

Writes each enhanced metafile (.emf) as one page of a PDF file, in the order
given, as vector drawing. A page is as large as the metafile's frame, and the
frame fills it; with --page-size every page has that size and the drawing is
scaled to fit it, centred, keeping its proportions.

Options:
  -o, --output FILE     the PDF file to write (required); an existing file is
                        replaced only when the new one is complete
      --page-size SIZE  a4, a3, a5, letter, legal, or WIDTHxHEIGHT in points
                        (such as 595x842); default: each metafile's frame
  -q, --quiet           no summary on standard error
  -h, --help            show this help and exit
      --version         show the version and exit

Exit status: 0 when the file was written, 1 when a metafile could not be read
or the output could not be written, 2 on a usage error. Errors are reported
as "emf2pdf: FILE: reason".
)";
}

int Usage(const std::string& message) {
  std::cerr << "emf2pdf: " << message << "\nTry 'emf2pdf --help' for more information.\n";
  return 2;
}

// Lower-cases ASCII letters, then tries the named sizes; otherwise it splits at the first 'x', and
// both halves must be read entirely by stold. For example, "595X842" gives 595 by 842, but
// "10x20pt" fails because only 2 of the 4 characters after the 'x' are used. NaN and infinity are
// refused, and both sides must lie within 1 to 14400 points.
bool ParsePageSize(const std::string& text, Extended& width, Extended& height) {
  static const struct {
    const char* Name;
    int Width, Height;
  } kSizes[] = {{"a4", 595, 842}, {"a3", 842, 1191}, {"a5", 420, 595}, {"letter", 612, 792}, {"legal", 612, 1008}};
  std::string lower;
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const auto& size : kSizes)
    if (lower == size.Name) {
      width = size.Width;
      height = size.Height;
      return true;
    }
  const std::size_t x = lower.find('x');
  if (x == std::string::npos) return false;
  try {
    std::size_t used1 = 0, used2 = 0;
    width = std::stold(lower.substr(0, x), &used1);
    height = std::stold(lower.substr(x + 1), &used2);
    if (used1 != x || used2 != lower.size() - x - 1) return false;
  } catch (const std::exception&) {
    return false;
  }
  return std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 && width <= 14400 &&
         height <= 14400;
}

// One metafile as read before any output: its name for messages, all of its bytes, and its frame
// in points as EMFFrameSize reports it.
struct TInput {
  std::string Name;
  std::string Bytes;
  TEMFSizePoints Frame;
};

// Reads the whole file into one string; an empty file gives an empty string.
std::string ReadAll(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead);
  const int64_t size = file.Size();
  // Metafiles address their records with 32-bit sizes.
  if (size > 0xFFFFFFFFLL) throw EEMFError("file too large for a metafile");
  std::string bytes(static_cast<std::size_t>(size), '\0');
  file.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

// An EFileError gives its own Reason() text and any other exception its what() text; the caller
// prints the file name in front.
std::string Reason(const std::exception& e) {
  if (const auto* fileError = dynamic_cast<const EFileError*>(&e)) return fileError->Reason();
  return e.what();
}

} // namespace

// Arguments are checked in order. After "--", every argument is a metafile, even one starting with
// '-'; a lone "-" is also taken as a file name.
int main(int argc, char** argv) {
  std::string output;
  bool quiet = false, options = true, fixedSize = false;
  Extended pageWidth = 0, pageHeight = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "-h" || arg == "--help")) {
      PrintHelp();
      return 0;
    } else if (options && arg == "--version") {
      std::cout << "emf2pdf " << kVersion << "\n";
      return 0;
    } else if (options && (arg == "-o" || arg == "--output")) {
      // The next argument is taken as the value even when it starts with '-'.
      if (i + 1 >= argc) return Usage("option '" + arg + "' needs a file name");
      output = argv[++i];
    } else if (options && arg.rfind("--output=", 0) == 0) {
      // 9 is the length of "--output="; an empty value leaves output empty, which is refused
      // below.
      output = arg.substr(9);
    } else if (options && (arg == "--page-size" || arg.rfind("--page-size=", 0) == 0)) {
      std::string value;
      if (arg == "--page-size") {
        if (i + 1 >= argc) return Usage("option '--page-size' needs a size");
        value = argv[++i];
      } else {
        // 12 is the length of "--page-size=".
        value = arg.substr(12);
      }
      if (!ParsePageSize(value, pageWidth, pageHeight)) return Usage("unknown page size '" + value + "'");
      fixedSize = true;
    } else if (options && (arg == "-q" || arg == "--quiet")) {
      quiet = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option '" + arg + "'");
    } else {
      files.push_back(arg);
    }
  }
  if (output.empty()) return Usage("no output file given (use -o FILE)");
  if (files.empty()) return Usage("no metafiles given");

  // Every metafile is read and its header checked before anything is written.
  std::vector<TInput> inputs;
  for (const std::string& file : files) {
    try {
      TInput input{file, ReadAll(file), {}};
      input.Frame = EMFFrameSize(input.Bytes);
      // The condition is written as a negation, so a NaN frame also fails it and is refused.
      if (!(input.Frame.Width >= 0.5L && input.Frame.Height >= 0.5L && input.Frame.Width <= 200000 &&
            input.Frame.Height <= 200000))
        throw EEMFError("the picture's frame is empty or too large");
      inputs.push_back(std::move(input));
    } catch (const std::exception& e) {
      std::cerr << "emf2pdf: " << file << ": " << Reason(e) << "\n";
      return 1;
    }
  }

  TPDFDocument doc;
  // current names the file that an error belongs to: the metafile being played while pages are
  // made, then the output again for EndDoc.
  std::string current = output;
  try {
    doc.SetFileName(output);
    doc.SetCompression(ctFlate);
    doc.SetAutoLaunch(false);
    doc.BeginDoc();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const TInput& input = inputs[i];
      current = input.Name;
      // The first page is already there after BeginDoc; each later metafile starts a new one.
      if (i > 0) doc.NewPage();
      TPDFPage* page = doc.CurrentPage();
      Extended w = input.Frame.Width, h = input.Frame.Height;
      Extended x = 0, y = 0;
      if (fixedSize) {
        // The scale is the smaller of the two ratios, so the whole drawing fits and stays centred.
        // For example, a 600 x 300 frame on a4 (595 x 842) gives scale 0.9917, w 595, h 297.5, x 0
        // and y 272.25.
        page->SetWidth(static_cast<int>(std::lround(static_cast<double>(pageWidth))));
        page->SetHeight(static_cast<int>(std::lround(static_cast<double>(pageHeight))));
        const Extended scale = std::min(page->Width() / w, page->Height() / h);
        w *= scale;
        h *= scale;
        x = (page->Width() - w) / 2;
        y = (page->Height() - h) / 2;
      } else {
        // Without a fixed size the page is the frame rounded to whole points, at least 1; w and h
        // then take the rounded page size so the drawing fills the page exactly.
        page->SetWidth(std::max(1, static_cast<int>(std::lround(static_cast<double>(w)))));
        page->SetHeight(std::max(1, static_cast<int>(std::lround(static_cast<double>(h)))));
        w = page->Width();
        h = page->Height();
      }
      PlayEnhMetafile(*page, input.Bytes, x, y, w, h);
    }
    current = output;
    doc.EndDoc();
  } catch (const std::exception& e) {
    // Ends the document that BeginDoc started, so that a failure partway does not go on to EndDoc.
    if (doc.Generating()) doc.Abort();
    std::cerr << "emf2pdf: " << current << ": " << Reason(e) << "\n";
    return 1;
  }
  if (!quiet)
    std::cerr << "emf2pdf: wrote " << output << " (" << inputs.size() << " page" << (inputs.size() == 1 ? "" : "s")
              << ")\n";
  return 0;
}
