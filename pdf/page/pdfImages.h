#pragma once
// The document's image list. An image is encoded when it is added, named
// "Im" and its index, and written as an image XObject exactly once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/pdfTypes.h"
#include "platform/Graphic.h"
#include "platform/Stream.h"

namespace velmora {

class TPDFDocument;

class TPDFImage {
public:
  TPDFImage(TGraphic& graphic, ImageCompression compression, TPDFDocument* document, int maskIndex, bool isMask,
            int transparentColor);
  TPDFImage(const std::string& fileName, ImageCompression compression, TPDFDocument* document, int maskIndex,
            bool isMask, int transparentColor);

  void WriteImage(TPDFDocument& document);

  const std::string& Name() const { return FName; }
  int ObjectNumber() const { return FObjectNumber; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int BitsPerComponent() const { return FBitsPerComponent; }
  bool Gray() const { return FGray; }
  bool Written() const { return FWritten; }
  bool IsMask() const { return FIsMask; }
  int MaskIndex() const { return FMaskIndex; }
  bool BlackIs1() const { return FBlackIs1; }
  ImageCompression Compression() const { return FCompression; }
  int Components() const { return FComponents; }
  // The encoded bytes until the image is written; empty for a JPEG file that
  // is copied from SourceFile() when written.
  const TMemoryStream& Data() const { return FData; }
  const std::string& SourceFile() const { return FSourceFile; }
  // What a JPEG picture's header said about showing it: its EXIF orientation
  // (1 to 8, 1 = upright) and pixels per inch (0 = not said). The image data
  // is never turned; whoever places the image decides.
  int Orientation() const { return FOrientation; }
  double ResolutionX() const { return FResolutionX; }
  double ResolutionY() const { return FResolutionY; }

private:
  friend class TPDFImages;
  void Construct(TGraphic& graphic, int transparentColor, bool ownGraphic);

  TPDFDocument* FDocument;
  ImageCompression FCompression;
  std::string FName;
  int FObjectNumber = -1;
  int FHeight = 0;
  int FWidth = 0;
  TMemoryStream FData;
  std::string FSourceFile;
  TFileIdentity FSourceIdentity;
  int FBitsPerComponent = 8;
  bool FGray = false;
  bool FWritten = false;
  bool FIsMask = false;
  int FMaskIndex = -1;
  bool FBlackIs1 = false;
  // Colour components of DCT data (4 for CMYK) and whether CMYK samples are
  // stored inverted (Adobe APP14 marker).
  int FComponents = 3;
  bool FInvertedCMYK = false;
  int FOrientation = 1;
  double FResolutionX = 0;
  double FResolutionY = 0;
};

class TPDFImages {
public:
  explicit TPDFImages(TPDFDocument* document) : FDocument(document) {}
  TPDFImage* Add(TGraphic& graphic, ImageCompression compression, int maskIndex, bool isMask, int transparentColor);
  TPDFImage* AddFromFile(const std::string& fileName, ImageCompression compression, int maskIndex, bool isMask,
                         int transparentColor);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TPDFImage* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)).get(); }

private:
  TPDFImage* Append(std::unique_ptr<TPDFImage> image);
  TPDFDocument* FDocument;
  std::vector<std::unique_ptr<TPDFImage>> FItems;
};

} // namespace velmora
