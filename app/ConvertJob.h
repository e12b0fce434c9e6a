#pragma once
// The conversion job: an ordered list of JPEG files becomes one PDF with one
// picture per page. By default each page is 310 x 310 points with the picture
// stretched into the 300 x 300 square at (5, 5), turned upright as its EXIF
// orientation says. Independent of any window.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/PictureLayout.h"
#include "pdf/pdfTypes.h"

namespace velmora {

// Password protection of the finished file.
struct TConvertProtection {
  bool Enabled = false;
  TPDFKeyLength Method = klAES256;
  // UTF-8 as typed. An empty owner password is replaced by a random one, so
  // that the permissions hold against whoever knows the user password.
  std::string UserPassword, OwnerPassword;
  TPDFCtiptoOptions Permissions{coPrint,    coModifyStructure, coCopyInformation, coModifyAnnotation,
                                coPrintHi, coFillAnnotation,  coExtractInfo,     coAssemble};
};

struct TConvertOptions {
  // Page size, margin and fit (see PictureLayout.h); the default is the square
  // page described above.
  TPictureLayout Layout;
  // Show each picture the way up its EXIF Orientation tag says (the JPEG data
  // itself is never changed); false places the stored pixels as they are.
  bool ApplyOrientation = true;
  // Open the finished file with the desktop's viewer.
  bool AutoLaunch = true;
  // Called before each picture (done pictures, total, path) and once more
  // with done == total before the file is finished. Returning false cancels:
  // the document is abandoned and no file is left behind.
  std::function<bool(int done, int total, const std::string& file)> OnProgress;
  // Receives the failure line (ended by CR LF); none to drop it.
  std::ostream* FailureOutput = nullptr;
  // Use the process's standard output for the failure line.
  bool FailureToStdout = true;
  TConvertProtection Protection;
};

struct TConvertResult {
  bool Success = false;
  bool Cancelled = false;
  std::string File;    // the file the failure concerns: a picture or the output
  std::string Message; // the reason, one line
  int Pages = 0;
};

// Converts pictures (at least one) into fileName with title as Title and
// Subject. Never raises: a failure is written as one line to standard output
// and returned.
TConvertResult ConvertToPDF(const std::string& fileName, const std::string& title,
                            const std::vector<std::string>& pictures, const TConvertOptions& options = {});

// Title text from UTF-8 as a PDF text string: ASCII unchanged, anything else
// as UTF-16BE with a byte order mark, so that readers show it as typed.
std::string PDFTextFromUTF8(const std::string& text);

// Leading and trailing blanks and control characters removed.
std::string TrimTitle(const std::string& text);

} // namespace velmora
