/*
 * Builds and writes the document's image XObjects. A TPDFImage encodes its picture once, in the
 * constructor: Construct produces JPEG (DCT) data, deflated RGB samples or CCITT data, and records
 * what WriteImage needs for the dictionary (colour space, bits per component, size, /BlackIs1,
 * inverted CMYK). For a JPEG file added with DCT compression to an unencrypted document, only the
 * header may be read, and the file is then copied into the output when written. WriteImage writes
 * the image's mask first, then the image object, once, and then drops the encoded bytes.
 * TPDFImages owns the images, names them by index and passes its document to each, so that mask
 * indexes can be checked against the images already in the list.
 */
#include "pdf/page/pdfImages.h"

#include <utility>

#include "pdf/PDF.h"
#include "pdf/page/pdfCCITT.h"
#include "pdf/pdfMisc.h"
#include "pdf/pdfZLib.h"
#include "platform/Bitmap.h"
#include "platform/JPEGImage.h"

namespace velmora {

namespace {
// Compared as bytes[0] | bytes[1] << 8, so 'B' must be the first byte of the file.
constexpr uint16_t kBitmapSignature = 19778; // "BM"
// Quality for re-encoded JPEG data when the image has no document.
constexpr int kDefaultJPEGQuality = 80;
} // namespace

// The graphic stays the caller's: Construct copies its bytes instead of taking them.
TPDFImage::TPDFImage(TGraphic& graphic, ImageCompression compression, TPDFDocument* document, int maskIndex,
                     bool isMask, int transparentColor)
    : FDocument(document), FCompression(compression), FIsMask(isMask), FMaskIndex(maskIndex) {
  Construct(graphic, transparentColor, false);
}

TPDFImage::TPDFImage(const std::string& fileName, ImageCompression compression, TPDFDocument* document,
                     int maskIndex, bool isMask, int transparentColor)
    : FDocument(document), FCompression(compression), FIsMask(isMask), FMaskIndex(maskIndex) {
  if (compression == icDCT && !isMask && (document == nullptr || !document->ProtectionEnabled())) {
    // A JPEG file goes into the document as it is: read its header now and
    // copy the file itself when the image is written. Encrypted documents
    // need the bytes in memory, bitmaps are read below.
    TJPEGImage picture;
    // A file whose header cannot be read falls through and is loaded whole below.
    if (picture.LoadHeaderFromFile(fileName)) {
      Construct(picture, transparentColor, true);
      return;
    }
  }
  TMemoryStream file;
  file.LoadFromFile(fileName);
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.Memory());
  // Files that start with the bitmap signature load as bitmaps; all others are taken for JPEG
  // data.
  if (file.Size() >= 2 && static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)) == kBitmapSignature) {
    TBitmap picture;
    picture.LoadFromBytes(file.Memory(), static_cast<std::size_t>(file.Size()));
    // The file's bytes are no longer needed once the bitmap is loaded, and are freed before
    // encoding.
    file.Clear();
    Construct(picture, transparentColor, true);
    return;
  }
  TJPEGImage picture;
  // The loaded bytes are handed to the JPEG image by Release.
  picture.LoadFromBytes(file.Release());
  Construct(picture, transparentColor, true);
}

// ownGraphic: the graphic is ours (read from a file) and its bytes may be
// taken instead of copied.
void TPDFImage::Construct(TGraphic& graphic, int transparentColor, bool ownGraphic) {
  // -1 marks the image as having no object yet; PrepareResources writes any image whose number is
  // still -1.
  FObjectNumber = -1;
  // The kind of graphic decides the path; a graphic that is neither JPEG nor bitmap is refused
  // below.
  auto* jpeg = dynamic_cast<TJPEGImage*>(&graphic);
  auto* bitmap = dynamic_cast<TBitmap*>(&graphic);
  if (jpeg != nullptr) {
    FOrientation = jpeg->Orientation();
    FResolutionX = jpeg->ResolutionX();
    FResolutionY = jpeg->ResolutionY();
  }

  // Which bit value is black in the bitmap's palette: the coder treats a set
  // bit as white, so a reversed palette needs /BlackIs1.
  FBlackIs1 = false;
  // Pixel (0, 0) is probed: b is its bit, and c its colour, with colour 0 counted as black. Bit 1
  // with a non-zero colour, or bit 0 with colour 0, is the usual palette and leaves the flag
  // clear. Bit 1 showing colour 0, or bit 0 showing a non-zero colour, sets it.
  if (bitmap != nullptr && bitmap->PixelFormat() == pf1bit && FCompression != icDCT && !bitmap->Empty()) {
    const int b = bitmap->ScanLine(0)[0] >> 7;
    const TColor c = bitmap->Pixel(0, 0);
    FBlackIs1 = b != (c > 0 ? 1 : 0);
  }

  // -1 is the only "no mask"; other negative indexes would be looked up when written.
  if (FMaskIndex < -1) throw TPDFException("Out of range");
  // A mask index must name an image already in the list. TPDFImages appends an image only after
  // constructing it, so an image can never be its own mask.
  if (FMaskIndex >= 0) {
    if (FIsMask) throw TPDFException("Mask Image cannot have mask");
    if (FDocument == nullptr || FMaskIndex >= FDocument->Images().Count())
      throw TPDFException("Unknow Mask Image. Out of bound.");
    if (!FDocument->Images().Items(FMaskIndex)->IsMask())
      throw TPDFException("Mask Image not marked as \"Mask Image\".");
  }
  if (FIsMask && bitmap == nullptr) throw TPDFException("Create Mask available only for bitmap images");
  FWritten = false;
  FGray = false;
  FWidth = graphic.Width();
  FHeight = graphic.Height();
  if (jpeg == nullptr && bitmap == nullptr) throw TPDFException("Not valid image.");
  // No reader shows an image of no pixels ("/Width 0").
  if (graphic.Empty()) throw TPDFException("Image is empty");
  FData.Clear();

  // A mask is always black-and-white CCITT Group 4 data, whatever compression was asked for.
  // CompressCCITT accepts only 1-bit bitmaps, so the copy must be 1-bit after Mask, or encoding
  // throws.
  if (FIsMask) {
    TBitmap mask(*bitmap);
    mask.SetPixelFormat(pf24bit);
    // -1 takes the bitmap's own transparent colour; any other value is used as the colour itself.
    mask.Mask(transparentColor == -1 ? mask.TransparentColor() : static_cast<TColor>(transparentColor));
    FGray = true;
    FCompression = icCCITTGroup4;
    FBitsPerComponent = 1;
    // The mask is always black and white in the usual order, whatever the
    // source's palette was, so its data must not be declared inverted.
    FBlackIs1 = false;
    CompressCCITT(mask, FData, 2);
    FData.SetPosition(0);
    return;
  }

  switch (FCompression) {
  case icDCT:
    FBitsPerComponent = 8;
    // Pass-through: JPEG data that did not come from a bitmap goes in as it is.
    if (jpeg != nullptr && !jpeg->FromBitmap()) {
      // The file's bytes go into the PDF unchanged; nothing is decoded.
      FGray = jpeg->Grayscale();
      FComponents = jpeg->Components();
      // WriteImage writes a /Decode array for such data that flips the inverted samples back.
      FInvertedCMYK = jpeg->ColorSpace() == jcsCMYK && jpeg->AdobeMarker();
      // There are three ways to get the bytes: refer to the file when only its header was read,
      // take the bytes of a graphic this object owns, or save a copy of a caller's graphic.
      if (ownGraphic && !jpeg->SourceFile().empty()) {
        FSourceFile = jpeg->SourceFile();
        FSourceIdentity = jpeg->SourceIdentity();
      } else if (ownGraphic) {
        FData.Assign(jpeg->TakeBytes());
      } else {
        jpeg->SaveToStream(FData);
      }
    } else {
      // Otherwise the pixels are encoded afresh as non-progressive JPEG at the document's quality;
      // a JPEG made from a bitmap is decoded to pixels first.
      TJPEGImage picture;
      if (jpeg != nullptr) {
        TBitmap pixels;
        jpeg->DecodeToBitmap(pixels);
        picture.Assign(pixels);
      } else {
        picture.Assign(*bitmap);
      }
      picture.ProgressiveEncoding = false;
      picture.CompressionQuality = FDocument != nullptr ? FDocument->JPEGQuality() : kDefaultJPEGQuality;
      picture.SaveToStream(FData);
      FGray = picture.Grayscale();
      // Re-encoded data is never CMYK; FGray, read above, chooses DeviceGray instead of RGB.
      FComponents = 3;
    }
    break;
  // Flate stores raw 8-bit RGB samples, row after row with no row padding, deflated as they are
  // written.
  case icFlate: {
    TBitmap copy;
    const TBitmap* rgb = bitmap;
    // A JPEG is decoded, and a bitmap of any other format is converted to 24 bits per pixel; a
    // 24-bit bitmap is read in place.
    if (jpeg != nullptr) {
      jpeg->DecodeToBitmap(copy);
      rgb = &copy;
    } else if (bitmap->PixelFormat() != pf24bit) {
      copy = *bitmap;
      copy.SetPixelFormat(pf24bit);
      rgb = &copy;
    }
    TCompressionStream zip(zlDefault, FData);
    // One output row holds three bytes per pixel.
    std::string line(static_cast<std::size_t>(FWidth) * 3, '\0');
    for (int y = 0; y < FHeight; ++y) {
      // The bitmap stores blue, green, red.
      const uint8_t* src = rgb->ScanLine(y);
      for (int x = 0; x < FWidth; ++x) {
        // The third byte of each pixel becomes the first sample: a pixel stored as 10, 20, 30 is
        // written as 30, 20, 10.
        line[static_cast<std::size_t>(x) * 3] = static_cast<char>(src[x * 3 + 2]);
        line[static_cast<std::size_t>(x) * 3 + 1] = static_cast<char>(src[x * 3 + 1]);
        line[static_cast<std::size_t>(x) * 3 + 2] = static_cast<char>(src[x * 3]);
      }
      zip.WriteBuffer(line.data(), line.size());
    }
    // Finish completes the deflate data before FData is rewound.
    zip.Finish();
    FBitsPerComponent = 8;
    break;
  }
  case icCCITTGroup3:
  case icCCITTGroup3TwoD:
  case icCCITTGroup4:
    if (bitmap == nullptr) throw TPDFException("CCITT compression work only for bitmap");
    // Our device format is 32 bits per pixel, never monochrome.
    if (bitmap->PixelFormat() != pf1bit) throw Exception("Cannot compress not monochrome image via CCITT");
    FBitsPerComponent = 1;
    // The coder mode is the distance from icCCITTGroup3: Group 3 gives mode 0 (K 0),
    // two-dimensional Group 3 gives mode 1 (K 1) and Group 4 gives mode 2 (K -1), the same order
    // as the /DecodeParms table in WriteImage.
    CompressCCITT(*bitmap, FData, static_cast<uint8_t>(FCompression - icCCITTGroup3));
    break;
  default: throw TPDFException("Not valid image.");
  }
  // Leaves the encoded data readable from its start.
  FData.SetPosition(0);
}

// FWritten makes every call after the first do nothing, so a mask shared by several images, or a
// thumbnail that is also shown on a page, is written once.
void TPDFImage::WriteImage(TPDFDocument& document) {
  if (FWritten) return;
  // The mask's object is written completely before this one starts, so objects never nest, and the
  // /Mask entry below reads the mask's number after it was written.
  if (FMaskIndex != -1) document.Images().Items(FMaskIndex)->WriteImage(document);
  document.StartObject(FObjectNumber);
  document.WriteLine("/Type /XObject");
  document.WriteLine("/Subtype /Image");
  // 1-bit and gray data have one channel. Four components only come from pass-through JPEG data,
  // since every other path leaves FComponents at 3.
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
  // A file copied at write time takes the size recorded with its identity; data in memory is given
  // the length it has after encryption.
  document.WriteLine("/Length " + IntToStr(FSourceFile.empty() ? document.EncryptedLength(FData.Size()) : FSourceIdentity.Size));
  // The three CCITT kinds write K 0, 1 or -1 with the image's columns and rows, plus /BlackIs1
  // when Construct found a reversed palette.
  if (FCompression >= icCCITTGroup3 && FCompression <= icCCITTGroup4) {
    static const char* const kParms[] = {"/DecodeParms [<</K 0 /Columns ", "/DecodeParms [<</K 1 /Columns ",
                                         "/DecodeParms [<</K -1 /Columns "};
    document.WriteLine(kParms[FCompression - icCCITTGroup3] + IntToStr(FWidth) + " /Rows " + IntToStr(FHeight) +
                       (FBlackIs1 ? "/BlackIs1 true" : "") + ">>]");
  }
  document.CloseDictionary();
  document.StartStream();
  if (!FSourceFile.empty()) {
    // Only unencrypted documents refer to files (see the constructor).
    document.Output().CopyFromFile(FSourceFile, FSourceIdentity);
  } else {
    // Read from the start for encryption and copying; the bytes are dropped afterwards, since the
    // image is written only once.
    FData.SetPosition(0);
    document.EncryptStream(FData, FObjectNumber);
    document.Output().CopyFrom(FData, FData.Size());
    FData.Clear();
  }
  document.EndStream();
  document.EndObject();
  FWritten = true;
}

// ---------------------------------------------------------------- TPDFImages

TPDFImage* TPDFImages::Append(std::unique_ptr<TPDFImage> image) {
  // The name is "Im" and the new index, so the first image is Im0; pages refer to the image by
  // this name in the Do operator and in their /XObject resources.
  FItems.push_back(std::move(image));
  FItems.back()->FName = "Im" + IntToStr(Count() - 1);
  return FItems.back().get();
}

// The image is encoded here, before it joins the list.
TPDFImage* TPDFImages::Add(TGraphic& graphic, ImageCompression compression, int maskIndex, bool isMask,
                           int transparentColor) {
  return Append(std::make_unique<TPDFImage>(graphic, compression, FDocument, maskIndex, isMask, transparentColor));
}

// Reads and encodes the file now; for JPEG files with DCT compression in an unencrypted document,
// only the header may be read.
TPDFImage* TPDFImages::AddFromFile(const std::string& fileName, ImageCompression compression, int maskIndex,
                                   bool isMask, int transparentColor) {
  return Append(std::make_unique<TPDFImage>(fileName, compression, FDocument, maskIndex, isMask, transparentColor));
}

} // namespace velmora
