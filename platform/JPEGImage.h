#pragma once
// A JPEG picture over libjpeg. Loading keeps the file's bytes and reads only
// the header (size, components, coding); saving writes the kept bytes. A
// picture assigned from a bitmap is encoded when it is saved.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Graphic.h"
#include "platform/Stream.h"

namespace velmora {

enum TJPEGColorSpace : uint8_t { jcsGray, jcsRGB, jcsCMYK };

class TJPEGImage : public TGraphic {
public:
  TJPEGImage() = default;

  // Takes the bytes of a JPEG file. Raises Exception with a one-line reason
  // when the data is not a JPEG that a PDF reader can show: not JPEG at all,
  // truncated header, sample precision other than 8, component counts other
  // than 1, 3 or 4. Arithmetic-coded data is transcoded losslessly to
  // Huffman coding, because many readers cannot decode it.
  void LoadFromBytes(std::string&& bytes);
  // Reads and checks only the header of a JPEG file and refers to the file
  // for its bytes (arithmetic-coded files are loaded whole and transcoded):
  // a picture passes into a document without a trip through our memory.
  // Returns false, loading nothing, when the file is a bitmap ("BM").
  bool LoadHeaderFromFile(const std::string& fileName);
  // The file the picture refers to for its bytes, empty when it holds them.
  const std::string& SourceFile() const { return FSourceFile; }
  const TFileIdentity& SourceIdentity() const { return FSourceIdentity; }
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  // Writes the kept bytes unchanged, or, for a picture assigned from a
  // bitmap, encodes the bitmap at CompressionQuality (baseline unless
  // ProgressiveEncoding). Encoding errors raise Exception.
  void SaveToStream(TStream& stream) const;
  // Takes a copy of the bitmap; the picture is then RGB of its size.
  void Assign(const TBitmap& bitmap);
  // Decodes the picture into a 24-bit bitmap (CMYK is converted to RGB).
  void DecodeToBitmap(TBitmap& bitmap) const;
  bool FromBitmap() const { return FBitmap != nullptr; }

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  int Components() const { return FComponents; }
  TJPEGColorSpace ColorSpace() const { return FColorSpace; }
  bool Grayscale() const { return FColorSpace == jcsGray; }
  // An Adobe APP14 marker: CMYK data is then stored inverted.
  bool AdobeMarker() const { return FAdobeMarker; }
  bool Progressive() const { return FProgressive; }
  // True when the loaded data was arithmetic-coded and has been transcoded.
  bool Transcoded() const { return FTranscoded; }
  // From the header: the EXIF orientation (1 to 8, 1 = stored upright) and
  // the pixels per inch (JFIF density, else EXIF; 0 when neither says).
  int Orientation() const { return FOrientation; }
  double ResolutionX() const { return FResolutionX; }
  double ResolutionY() const { return FResolutionY; }
  const std::string& Bytes() const { return FBytes; }
  // Gives the bytes away (the picture is empty afterwards).
  std::string TakeBytes();

  // Encoder settings for pictures made from bitmaps.
  bool ProgressiveEncoding = false;
  int CompressionQuality = 80;

private:
  void SetHeader(const void* headerInfo, bool transcoded);

  std::string FBytes;
  std::string FSourceFile;
  TFileIdentity FSourceIdentity;
  std::unique_ptr<TBitmap> FBitmap; // set when assigned from a bitmap
  int FWidth = 0;
  int FHeight = 0;
  int FComponents = 0;
  TJPEGColorSpace FColorSpace = jcsRGB;
  bool FAdobeMarker = false;
  bool FProgressive = false;
  bool FTranscoded = false;
  int FOrientation = 1;
  double FResolutionX = 0;
  double FResolutionY = 0;
};

} // namespace velmora
