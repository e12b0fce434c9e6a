#include "pdf/page/pdfImages.h"

#include "pdf/PDF.h"
#include "pdf/pdfMisc.h"
#include "platform/JPEGImage.h"

namespace velmora {

namespace {
constexpr uint16_t kBitmapSignature = 19778; // "BM"
}

TPDFImage::TPDFImage(TGraphic& graphic, ImageCompression compression, TPDFDocument* document, int maskIndex,
                     bool isMask, int transparentColor)
    : FDocument(document), FCompression(compression), FIsMask(isMask), FMaskIndex(maskIndex) {
  Construct(graphic, transparentColor);
}

TPDFImage::TPDFImage(const std::string& fileName, ImageCompression compression, TPDFDocument* document,
                     int maskIndex, bool isMask, int transparentColor)
    : FDocument(document), FCompression(compression), FIsMask(isMask), FMaskIndex(maskIndex) {
  TMemoryStream file;
  file.LoadFromFile(fileName);
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.Memory());
  if (file.Size() >= 2 && static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)) == kBitmapSignature)
    throw Exception("bitmap pictures (BMP) are not supported yet");
  TJPEGImage picture;
  picture.LoadFromBytes(file.Release());
  Construct(picture, transparentColor);
}

void TPDFImage::Construct(TGraphic& graphic, int /*transparentColor*/) {
  FObjectNumber = -1;
  FBlackIs1 = false;
  if (FMaskIndex >= 0) {
    if (FIsMask) throw TPDFException("Mask Image cannot have mask");
    if (FDocument == nullptr || FMaskIndex >= FDocument->Images().Count())
      throw TPDFException("Unknow Mask Image. Out of bound.");
    if (!FDocument->Images().Items(FMaskIndex)->IsMask())
      throw TPDFException("Mask Image not marked as \"Mask Image\".");
  }
  auto* jpeg = dynamic_cast<TJPEGImage*>(&graphic);
  if (FIsMask && jpeg != nullptr) throw TPDFException("Create Mask available only for bitmap images");
  FWritten = false;
  FGray = false;
  FWidth = graphic.Width();
  FHeight = graphic.Height();
  if (jpeg == nullptr) throw TPDFException("Not valid image.");
  if (FIsMask) throw TPDFException("Create Mask available only for bitmap images");

  switch (FCompression) {
  case icDCT:
    // The file's bytes go into the PDF unchanged; nothing is decoded.
    FGray = jpeg->Grayscale();
    FComponents = jpeg->Components();
    FInvertedCMYK = jpeg->ColorSpace() == jcsCMYK && jpeg->AdobeMarker();
    FBitsPerComponent = 8;
    FData.Assign(jpeg->TakeBytes());
    break;
  case icFlate:
    throw Exception("storing a JPEG picture as Flate data is not supported yet");
  case icCCITTGroup3:
  case icCCITTGroup3TwoD:
  case icCCITTGroup4:
    throw TPDFException("CCITT compression work only for bitmap");
  default:
    throw TPDFException("Not valid image.");
  }
  FData.SetPosition(0);
}

void TPDFImage::WriteImage(TPDFDocument& document) {
  if (FWritten) return;
  if (FMaskIndex != -1) document.Images().Items(FMaskIndex)->WriteImage(document);
  document.StartObject(FObjectNumber);
  document.WriteLine("/Type /XObject");
  document.WriteLine("/Subtype /Image");
  if (FBitsPerComponent == 1 || FGray) {
    document.WriteLine("/ColorSpace /DeviceGray");
  } else if (FComponents == 4) {
    document.WriteLine("/ColorSpace /DeviceCMYK");
    if (FInvertedCMYK) document.WriteLine("/Decode [1 0 1 0 1 0 1 0]");
  } else {
    document.WriteLine("/ColorSpace /DeviceRGB");
  }
  document.WriteLine("/BitsPerComponent " + IntToStr(FBitsPerComponent));
  document.WriteLine("/Width " + IntToStr(FWidth));
  document.WriteLine("/Height " + IntToStr(FHeight));
  if (FIsMask) document.WriteLine("/ImageMask true");
  if (FMaskIndex != -1)
    document.WriteLine("/Mask " + IntToStr(document.Images().Items(FMaskIndex)->ObjectNumber()) + " 0 R");
  switch (FCompression) {
  case icFlate: document.WriteLine("/Filter /FlateDecode"); break;
  case icDCT: document.WriteLine("/Filter /DCTDecode"); break;
  default: document.WriteLine("/Filter [/CCITTFaxDecode]"); break;
  }
  document.WriteLine("/Length " + IntToStr(FData.Size()));
  if (FCompression >= icCCITTGroup3 && FCompression <= icCCITTGroup4) {
    static const char* const kParms[] = {"/DecodeParms [<</K 0 /Columns ", "/DecodeParms [<</K 1 /Columns ",
                                         "/DecodeParms [<</K -1 /Columns "};
    document.WriteLine(kParms[FCompression - icCCITTGroup3] + IntToStr(FWidth) + " /Rows " + IntToStr(FHeight) +
                       (FBlackIs1 ? "/BlackIs1 true" : "") + ">>]");
  }
  document.CloseDictionary();
  document.StartStream();
  FData.SetPosition(0);
  document.EncryptStream(FData, FObjectNumber);
  document.Output().CopyFrom(FData, FData.Size());
  FData.Clear();
  document.EndStream();
  document.EndObject();
  FWritten = true;
}

// ---------------------------------------------------------------- TPDFImages

TPDFImage* TPDFImages::Append(std::unique_ptr<TPDFImage> image) {
  FItems.push_back(std::move(image));
  FItems.back()->FName = "Im" + IntToStr(Count() - 1);
  return FItems.back().get();
}

TPDFImage* TPDFImages::Add(TGraphic& graphic, ImageCompression compression, int maskIndex, bool isMask,
                           int transparentColor) {
  return Append(std::make_unique<TPDFImage>(graphic, compression, FDocument, maskIndex, isMask, transparentColor));
}

TPDFImage* TPDFImages::AddFromFile(const std::string& fileName, ImageCompression compression, int maskIndex,
                                   bool isMask, int transparentColor) {
  return Append(std::make_unique<TPDFImage>(fileName, compression, FDocument, maskIndex, isMask, transparentColor));
}

} // namespace velmora
