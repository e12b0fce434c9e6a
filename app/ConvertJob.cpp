/*
 * Turns an ordered list of picture files into one PDF, one picture per page, and hands the outcome
 * back as a TConvertResult instead of letting exceptions escape. ConvertToPDF first refuses an
 * output path that is one of the pictures and any layout that CheckLayout rejects. It then sets up
 * the document with protection, title and one-pass writing, adds each picture with
 * AddImageFromFile and sizes and draws its page through PlaceImage, which takes its geometry from
 * PlacePicture. OnProgress is asked before every picture and once more before EndDoc, and a false
 * answer aborts the document. Describe fills the result from a caught exception, and ReportFailure
 * writes the failure line.
 */
#include "app/ConvertJob.h"

#include <iconv.h>
#include <iostream>
#include <sys/stat.h>

#include "pdf/PDF.h"
#include "pdf/pdfMisc.h"
#include "pdf/pdfPassword.h"

namespace velmora {

namespace {
void ReportFailure(const TConvertOptions& options, const std::string& message) {
  // FailureOutput wins over FailureToStdout; when neither applies the line is dropped.
  std::ostream* out = options.FailureOutput;
  if (out == nullptr && options.FailureToStdout) out = &std::cout;
  if (out == nullptr) return;
  *out << message << "\r\n";
  out->flush();
}

// The finished file replaces the output path; if that path is one of the
// pictures, the picture would be lost.
bool IsOneOf(const std::string& output, const std::vector<std::string>& pictures) {
  struct stat out {};
  // An output that does not exist yet cannot be a picture. Comparing device and inode rather than
  // path text also catches another spelling of the same path or a hard link. A picture that cannot
  // be stat'd is skipped.
  if (::stat(output.c_str(), &out) != 0) return false;
  for (const auto& picture : pictures) {
    struct stat st {};
    if (::stat(picture.c_str(), &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino) return true;
  }
  return false;
}

void Protect(TPDFDocument& document, const TConvertProtection& protection) {
  if (!protection.Enabled) return;
  document.SetProtectionEnabled(true);
  document.SetProtectionKeyLength(protection.Method);
  document.SetProtectionOptions(protection.Permissions);
  document.SetUserPassword(PasswordBytes(protection.UserPassword, protection.Method));
  std::string owner = protection.OwnerPassword;
  // Sixteen random bytes written as hex give a 32-character owner password.
  if (owner.empty())
    for (char c : SecureRandomBytes(16)) owner += ByteToHex(static_cast<uint8_t>(c));
  document.SetOwnerPassword(PasswordBytes(owner, protection.Method));
}

// Sizes the current page and draws the image on it as the layout says.
void PlaceImage(TPDFDocument& document, int image, const TConvertOptions& options) {
  const TPDFImage& picture = *document.Images().Items(image);
  // With ApplyOrientation off, orientation 1 places the stored pixels as they are.
  const TPlacement p = PlacePicture(picture.Width(), picture.Height(), picture.ResolutionX(), picture.ResolutionY(),
                                    options.ApplyOrientation ? picture.Orientation() : 1, options.Layout);
  TPDFPage* page = document.CurrentPage();
  // PlacePicture already rounds the sides to whole points, so the int cast loses nothing.
  page->SetWidth(static_cast<int>(p.PageWidth));
  page->SetHeight(static_cast<int>(p.PageHeight));
  if (p.Clip) {
    // The clip is set inside a saved graphics state, so RestoreState after the image removes it
    // again. NewPath ends the rectangle without painting it.
    page->SaveState();
    // User units run from the top-left corner.
    page->Rectangle(p.ClipX, p.PageHeight - p.ClipY - p.ClipHeight, p.ClipX + p.ClipWidth, p.PageHeight - p.ClipY);
    page->Clip();
    page->NewPath();
  }
  page->RawShowImage(image, p.X, p.Y, p.Width, p.Height, p.Angle);
  if (p.Clip) page->RestoreState();
}

void Describe(const std::exception& e, const std::string& currentFile, TConvertResult& result) {
  // An EFileError names its own file, which can differ from the one being processed. Any other
  // exception is blamed on currentFile.
  if (const auto* fe = dynamic_cast<const EFileError*>(&e)) {
    result.File = fe->FileName();
    result.Message = fe->Reason();
  } else {
    result.File = currentFile;
    result.Message = e.what();
  }
}
} // namespace

std::string TrimTitle(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  // Only bytes up to the space character are cut, so UTF-8 sequences stay whole because all their
  // bytes are 0x80 or above. Two spaces, Trip and a tab give Trip, and an all-blank text gives an
  // empty one.
  return text.substr(b, e - b);
}

std::string PDFTextFromUTF8(const std::string& text) {
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) return text;
  iconv_t cd = iconv_open("UTF-16BE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string in = text;
  // Each UTF-8 byte becomes at most two UTF-16 bytes, so four per byte leaves room to spare and a
  // single iconv call converts everything.
  std::string out(text.size() * 4 + 4, '\0');
  char* inp = in.data();
  std::size_t inLeft = in.size();
  char* outp = out.data();
  std::size_t outLeft = out.size();
  std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  // Not UTF-8 after all: keep the bytes as they were given.
  if (rc == static_cast<std::size_t>(-1)) return text;
  // Keeps only the bytes actually written. For é (two UTF-8 bytes) that is 00 E9, which is
  // returned after FE FF.
  out.resize(out.size() - outLeft);
  return std::string("\xFE\xFF", 2) + out;
}

TConvertResult ConvertToPDF(const std::string& fileName, const std::string& title,
                            const std::vector<std::string>& pictures, const TConvertOptions& options) {
  TConvertResult result;
  const int total = static_cast<int>(pictures.size());
  // currentFile names the file a failure concerns: the output during setup and finishing, and the
  // picture while it is being added.
  std::string currentFile = fileName;
  try {
    if (IsOneOf(fileName, pictures)) throw EFileError(fileName, "the output file is one of the pictures");
    if (const std::string bad = CheckLayout(options.Layout); !bad.empty()) throw EFileError(fileName, bad);
    TPDFDocument document;
    document.SetAutoLaunch(options.AutoLaunch);
    document.SetCompression(ctFlate);
    document.SetFileName(fileName);
    Protect(document, options.Protection);
    const std::string pdfTitle = PDFTextFromUTF8(title);
    document.DocumentInfo().SetTitle(pdfTitle);
    document.DocumentInfo().SetSubject(pdfTitle);
    // Each page is written when the next one starts, so that only one
    // picture is held in memory at a time.
    document.SetOnePass(true);
    document.BeginDoc();
    for (int i = 0; i < total; ++i) {
      currentFile = pictures[static_cast<std::size_t>(i)];
      // OnProgress gets the number of pictures already placed, so the first call has done equal to
      // 0.
      if (options.OnProgress && !options.OnProgress(i, total, currentFile)) {
        document.Abort();
        result.Cancelled = true;
        result.File = fileName;
        result.Message = "cancelled";
        return result;
      }
      // The first picture goes on the page that is current after BeginDoc; each later picture gets
      // a new page first.
      if (i > 0) document.NewPage();
      const int image = document.AddImageFromFile(currentFile, icDCT, -1, false, -1);
      PlaceImage(document, image, options);
    }
    currentFile = fileName;
    if (options.OnProgress && !options.OnProgress(total, total, std::string())) {
      document.Abort();
      result.Cancelled = true;
      result.File = fileName;
      result.Message = "cancelled";
      return result;
    }
    try {
      document.EndDoc();
    } catch (const std::exception& cause) {
      // EndDoc has abandoned the document already, so this Abort raises
      // "not activated": that is the line the job reports. The caller is
      // told the real cause.
      Describe(cause, fileName, result);
      try {
        document.Abort();
      } catch (const std::exception& e) {
        ReportFailure(options, e.what());
      }
      return result;
    }
    // Success and Pages are set only after EndDoc has returned; every earlier exit leaves Success
    // false.
    result.Success = true;
    result.Pages = total;
  } catch (const std::exception& e) {
    Describe(e, currentFile, result);
    // Describe fills the result, while the reported line is the exception's own text.
    ReportFailure(options, e.what());
  }
  return result;
}

} // namespace velmora
