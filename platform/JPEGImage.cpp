#include "platform/JPEGImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/Exception.h"
#include "platform/Exif.h"

namespace velmora {

namespace {

// libjpeg reports errors through a callback that must not return; we jump
// back out of the library (exceptions cannot cross its C frames).
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

void InitErrors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  err.message[0] = 0;
  err.truncated = false;
}

struct HeaderInfo {
  int width, height, components, precision;
  J_COLOR_SPACE colorSpace;
  bool adobe, progressive, arithmetic, truncated;
  int orientation;
  double resolutionX, resolutionY;
  int errorCode;
  char message[JMSG_LENGTH_MAX];
  // Bytes of libjpeg's whole-image coefficient buffers: what transcoding
  // needs, and what decoding needs when the data comes in several scans.
  uint64_t coefficientBytes;
  bool multiScan;
};

// The most memory that one picture may take to transcode or decode: libjpeg's
// whole-image buffers plus the bitmap or output they fill. A tiny file may
// declare 65500 x 65500 pixels; the bound is the bitmap reader's.
constexpr uint64_t kMaxDecodeBytes = TBitmap::kMaxBytes;

// Valid once jpeg_read_header has returned (the component sizes are known).
uint64_t CoefficientBytes(const jpeg_decompress_struct& cinfo) {
  uint64_t total = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    const uint64_t h = static_cast<uint64_t>(comp.h_samp_factor), v = static_cast<uint64_t>(comp.v_samp_factor);
    const uint64_t w = (comp.width_in_blocks + h - 1) / h * h, rows = (comp.height_in_blocks + v - 1) / v * v;
    total += w * rows * sizeof(JBLOCK);
  }
  return total;
}

// Plain C data only in here, because of longjmp.
bool ReadHeader(const unsigned char* data, unsigned long size, HeaderInfo& info) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  std::memset(&info, 0, sizeof info);
  cinfo.err = &err.pub;
  InitErrors(err);
  if (setjmp(err.jump)) {
    info.errorCode = err.pub.msg_code;
    info.precision = cinfo.data_precision;
    info.truncated = err.truncated;
    std::memcpy(info.message, err.message, sizeof info.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  // The EXIF segment comes with the header anyway: keeping it costs no pass.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  int rc = jpeg_read_header(&cinfo, TRUE);
  info.width = static_cast<int>(cinfo.image_width);
  info.height = static_cast<int>(cinfo.image_height);
  info.components = cinfo.num_components;
  info.precision = cinfo.data_precision;
  info.colorSpace = cinfo.jpeg_color_space;
  info.adobe = cinfo.saw_Adobe_marker;
  info.progressive = cinfo.progressive_mode;
  info.arithmetic = cinfo.arith_code;
  info.truncated = err.truncated || rc != JPEG_HEADER_OK;
  info.orientation = 1;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    const TExifInfo exif = ReadExif(m->data, m->data_length);
    if (exif.Orientation == 1 && exif.ResolutionX == 0) continue; // another APP1 (XMP) or empty EXIF
    info.orientation = exif.Orientation;
    info.resolutionX = exif.ResolutionX;
    info.resolutionY = exif.ResolutionY;
    break;
  }
  // A JFIF density in an absolute unit wins over the EXIF one.
  if (cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2) && cinfo.X_density > 0 &&
      cinfo.Y_density > 0) {
    const double perInch = cinfo.density_unit == 1 ? 1.0 : 2.54;
    info.resolutionX = cinfo.X_density * perInch;
    info.resolutionY = cinfo.Y_density * perInch;
  }
  if (rc == JPEG_HEADER_OK) {
    info.coefficientBytes = CoefficientBytes(cinfo);
    info.multiScan = jpeg_has_multiple_scans(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// A libjpeg destination whose buffer the C++ side owns. libjpeg's memory
// destination frees its first buffer when it grows, and the error path then
// freed it a second time; here nothing is freed but by the string itself.
struct StringDestination {
  jpeg_destination_mgr pub;
  std::string* out;
};

constexpr std::size_t kFirstOutputBlock = 64 * 1024;

bool GrowOutput(StringDestination& d, std::size_t size) noexcept {
  const std::size_t used = d.out->size() - d.pub.free_in_buffer;
  try {
    d.out->resize(size);
  } catch (...) {
    return false;
  }
  d.pub.next_output_byte = reinterpret_cast<JOCTET*>(d.out->data()) + used;
  d.pub.free_in_buffer = d.out->size() - used;
  return true;
}

void InitOutput(j_compress_ptr cinfo) {
  auto& d = *reinterpret_cast<StringDestination*>(cinfo->dest);
  d.out->clear();
  d.pub.free_in_buffer = 0;
  if (!GrowOutput(d, kFirstOutputBlock)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

boolean EmptyOutput(j_compress_ptr cinfo) {
  // Called when the whole buffer is full (free_in_buffer says nothing then).
  auto& d = *reinterpret_cast<StringDestination*>(cinfo->dest);
  d.pub.free_in_buffer = 0;
  if (!GrowOutput(d, d.out->size() * 2)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  return TRUE;
}

void TermOutput(j_compress_ptr cinfo) {
  auto& d = *reinterpret_cast<StringDestination*>(cinfo->dest);
  d.out->resize(d.out->size() - d.pub.free_in_buffer);
}

void SetStringDestination(jpeg_compress_struct& cinfo, StringDestination& d, std::string& out) {
  d.out = &out;
  d.pub.init_destination = InitOutput;
  d.pub.empty_output_buffer = EmptyOutput;
  d.pub.term_destination = TermOutput;
  d.pub.next_output_byte = nullptr;
  d.pub.free_in_buffer = 0;
  cinfo.dest = &d.pub;
}

struct TranscodeResult {
  bool tooLarge;
  uint64_t need;
  int width, height;
  char message[JMSG_LENGTH_MAX];
};

// Lossless: the DCT coefficients are kept, only the entropy coding changes.
// out receives the new file (it is the caller's, also when this fails).
bool TranscodeToHuffman(const unsigned char* data, unsigned long size, std::string& out, TranscodeResult& res) {
  jpeg_decompress_struct src;
  jpeg_compress_struct dst;
  StringDestination dest;
  ErrorManager err;
  std::memset(&res, 0, sizeof res);
  src.err = &err.pub;
  dst.err = &err.pub;
  InitErrors(err);
  volatile bool dstCreated = false;
  if (setjmp(err.jump)) {
    std::memcpy(res.message, err.message, sizeof res.message);
    if (dstCreated) jpeg_destroy_compress(&dst);
    jpeg_destroy_decompress(&src);
    return false;
  }
  jpeg_create_decompress(&src);
  jpeg_mem_src(&src, data, size);
  jpeg_save_markers(&src, JPEG_COM, 0xFFFF);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&src, JPEG_APP0 + m, 0xFFFF);
  jpeg_read_header(&src, TRUE);
  // The coefficients of the whole picture are held at once, and the new file
  // is about as large as the old one.
  res.need = CoefficientBytes(src) + size;
  if (res.need > kMaxDecodeBytes) {
    res.tooLarge = true;
    res.width = static_cast<int>(src.image_width);
    res.height = static_cast<int>(src.image_height);
    jpeg_destroy_decompress(&src);
    return false;
  }
  // libjpeg itself stops at the same bound should our count fall short.
  src.mem->max_memory_to_use = static_cast<long>(kMaxDecodeBytes - size);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&src);
  jpeg_create_compress(&dst);
  dstCreated = true;
  jpeg_copy_critical_parameters(&src, &dst);
  dst.arith_code = FALSE;
  dst.optimize_coding = TRUE;
  // Keep the inversion convention of CMYK data as the source declared it.
  dst.write_Adobe_marker = src.saw_Adobe_marker;
  dst.write_JFIF_header = src.saw_JFIF_marker;
  SetStringDestination(dst, dest, out);
  jpeg_write_coefficients(&dst, coefficients);
  for (jpeg_saved_marker_ptr m = src.marker_list; m != nullptr; m = m->next) {
    // The library writes its own JFIF and Adobe markers.
    if (m->marker == JPEG_APP0 && m->data_length >= 5 && std::memcmp(m->data, "JFIF", 5) == 0) continue;
    if (m->marker == JPEG_APP0 + 14 && m->data_length >= 5 && std::memcmp(m->data, "Adobe", 5) == 0) continue;
    jpeg_write_marker(&dst, m->marker, m->data, m->data_length);
  }
  jpeg_finish_compress(&dst);
  jpeg_destroy_compress(&dst);
  jpeg_finish_decompress(&src);
  jpeg_destroy_decompress(&src);
  return true;
}

struct CodecResult {
  bool tooLarge;
  uint64_t need;
  char message[JMSG_LENGTH_MAX];
};

// Encodes rows of blue-green-red samples, top row first, into out.
bool EncodeBGR(const unsigned char* pixels, std::size_t stride, int width, int height, int quality,
               bool progressive, std::string& out, CodecResult& res) {
  jpeg_compress_struct cinfo;
  StringDestination dest;
  ErrorManager err;
  std::memset(&res, 0, sizeof res);
  cinfo.err = &err.pub;
  InitErrors(err);
  if (setjmp(err.jump)) {
    std::memcpy(res.message, err.message, sizeof res.message);
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  SetStringDestination(cinfo, dest, out);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// Decodes into rows of blue-green-red samples of the size the header gave.
bool DecodeBGR(const unsigned char* data, unsigned long size, unsigned char* pixels, std::size_t stride, int width,
               int height, CodecResult& res) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  std::memset(&res, 0, sizeof res);
  cinfo.err = &err.pub;
  InitErrors(err);
  if (setjmp(err.jump)) {
    std::memcpy(res.message, err.message, sizeof res.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, size);
  jpeg_read_header(&cinfo, TRUE);
  // The caller checked the need against the bound from the same header;
  // libjpeg stops at that bound should the count fall short.
  const uint64_t bitmapBytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
  if (bitmapBytes < kMaxDecodeBytes) cinfo.mem->max_memory_to_use = static_cast<long>(kMaxDecodeBytes - bitmapBytes);
  const bool cmyk = cinfo.num_components == 4;
  // Adobe writers store CMYK inverted (0 is full ink).
  const bool inverted = cinfo.saw_Adobe_marker;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  if (static_cast<int>(cinfo.output_width) != width || static_cast<int>(cinfo.output_height) > height) {
    std::snprintf(res.message, sizeof res.message, "picture size changed while decoding");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  JSAMPARRAY buffer = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                        static_cast<JDIMENSION>(width) * 4, 1)
                           : nullptr;
  while (cinfo.output_scanline < cinfo.output_height) {
    unsigned char* dst = pixels + stride * cinfo.output_scanline;
    if (!cmyk) {
      jpeg_read_scanlines(&cinfo, &dst, 1);
      continue;
    }
    jpeg_read_scanlines(&cinfo, buffer, 1);
    const unsigned char* src = buffer[0];
    for (int x = 0; x < width; ++x) {
      unsigned c = src[x * 4], m = src[x * 4 + 1], y = src[x * 4 + 2], k = src[x * 4 + 3];
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
      }
      dst[x * 3] = static_cast<unsigned char>(y * k / 255);
      dst[x * 3 + 1] = static_cast<unsigned char>(m * k / 255);
      dst[x * 3 + 2] = static_cast<unsigned char>(c * k / 255);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

std::string HexStart(const std::string& bytes) {
  char buf[32];
  std::string s;
  for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) {
    std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", static_cast<unsigned char>(bytes[i]));
    s += buf;
  }
  return s;
}

std::string Describe(const std::string& bytes) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG", 4) == 0) return "not a JPEG file (it is PNG data)";
  if (bytes.size() >= 4 && (std::memcmp(bytes.data(), "GIF8", 4) == 0)) return "not a JPEG file (it is GIF data)";
  if (bytes.size() >= 5 && std::memcmp(bytes.data(), "%PDF-", 5) == 0) return "not a JPEG file (it is PDF data)";
  return "not a JPEG file (it starts with " + HexStart(bytes) + ")";
}

} // namespace

namespace {
std::string TooLarge(int width, int height, uint64_t need) {
  return "picture too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels need " +
         std::to_string((need + (1 << 20) - 1) >> 20) + " MB to decode (at most " +
         std::to_string(kMaxDecodeBytes >> 20) + " MB)";
}

const char* const kTruncated = "invalid JPEG data: the file is truncated (it ends before the end-of-image marker)";

bool EndsWithEndOfImage(const unsigned char* p, std::size_t size) {
  return size >= 4 && p[size - 2] == 0xFF && p[size - 1] == 0xD9;
}

// Whether the data reaches an end-of-image marker, found by walking the
// segments and scans from the start. Whatever follows that marker (the video
// of a motion photo, padding) belongs to the file and is kept.
bool ReachesEndOfImage(const unsigned char* p, std::size_t size) {
  std::size_t pos = 2;
  while (pos < size) {
    if (p[pos] != 0xFF) { // stray bytes between segments, which decoders skip
      ++pos;
      continue;
    }
    while (pos < size && p[pos] == 0xFF) ++pos; // fill bytes
    if (pos >= size) return false;
    const unsigned char marker = p[pos++];
    if (marker == 0xD9) return true;
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue; // no length
    if (size - pos < 2) return false;
    const std::size_t length = (std::size_t{p[pos]} << 8) | p[pos + 1];
    if (length < 2 || size - pos < length) return false;
    pos += length;
    if (marker != 0xDA) continue;
    // Entropy-coded data runs to the next marker that is neither a stuffed
    // zero nor a restart marker.
    while (pos < size) {
      if (p[pos] != 0xFF) {
        ++pos;
        continue;
      }
      if (size - pos < 2) return false;
      const unsigned char next = p[pos + 1];
      if (next == 0xFF) {
        ++pos;
      } else if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        pos += 2;
      } else {
        break;
      }
    }
  }
  return false;
}

// A picture whose data stops early (a half-copied file, a damaged card) would
// show half a picture and break strict readers. The end is looked at first;
// the segments are walked only when the file does not end with the marker.
void CheckComplete(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (!EndsWithEndOfImage(p, bytes.size()) && !ReachesEndOfImage(p, bytes.size())) throw Exception(kTruncated);
}

// Checks the header of a JPEG held in bytes and raises the one-line reason why
// a reader could not show it. With prefix set the bytes may be only the start
// of the file: the answer is then false when the header goes on beyond them.
bool InspectHeader(const std::string& bytes, bool prefix, HeaderInfo& info) {
  if (bytes.empty()) throw Exception("empty file");
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
    throw Exception(Describe(bytes));
  const bool read = ReadHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), info);
  // Running out of data inside the header shows up as a later, vaguer error.
  if (info.truncated) {
    if (prefix) return false;
    throw Exception("invalid JPEG data: the file ends inside the header");
  }
  if (!read) {
    if (info.errorCode == JERR_BAD_PRECISION)
      throw Exception("unsupported JPEG: " + std::to_string(info.precision) +
                      "-bit samples (only 8-bit JPEG can be shown in PDF)");
    throw Exception(std::string("invalid JPEG data: ") + info.message);
  }
  if (info.precision != 8)
    throw Exception("unsupported JPEG: " + std::to_string(info.precision) +
                    "-bit samples (only 8-bit JPEG can be shown in PDF)");
  if (info.components != 1 && info.components != 3 && info.components != 4)
    throw Exception("unsupported JPEG: " + std::to_string(info.components) + " colour components");
  if (info.width <= 0 || info.height <= 0) throw Exception("invalid JPEG data: empty picture");
  if (!prefix) CheckComplete(bytes);
  // Data in several scans (progressive) can only be shown by gathering the
  // whole picture's coefficients first, here and in every reader.
  if (info.multiScan && info.coefficientBytes > kMaxDecodeBytes)
    throw Exception(TooLarge(info.width, info.height, info.coefficientBytes));
  return true;
}

constexpr std::size_t kHeaderProbe = 64 * 1024;
} // namespace

void TJPEGImage::SetHeader(const void* headerInfo, bool transcoded) {
  const auto& info = *static_cast<const HeaderInfo*>(headerInfo);
  FBitmap.reset();
  FWidth = info.width;
  FHeight = info.height;
  FComponents = info.components;
  FColorSpace = info.components == 1 ? jcsGray : info.components == 4 ? jcsCMYK : jcsRGB;
  FAdobeMarker = info.adobe;
  FProgressive = info.progressive && !transcoded;
  FTranscoded = transcoded;
  FOrientation = info.orientation;
  FResolutionX = info.resolutionX;
  FResolutionY = info.resolutionY;
}

bool TJPEGImage::LoadHeaderFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead);
  const TFileIdentity identity = file.Identity();
  std::string head(static_cast<std::size_t>(std::min<int64_t>(identity.Size, kHeaderProbe)), '\0');
  if (file.Read(head.data(), head.size()) != head.size()) throw EFileError(fileName, "the file changed while it was read");
  if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M') return false;
  HeaderInfo info;
  // The whole file is checked below, not only the probe.
  while (!InspectHeader(head, true, info)) {
    if (static_cast<int64_t>(head.size()) >= identity.Size) throw Exception("invalid JPEG data: the file ends inside the header");
    // A long header (large colour profiles, thumbnails): read on.
    const std::size_t more = std::min<std::size_t>(head.size(), static_cast<std::size_t>(identity.Size) - head.size());
    const std::size_t old = head.size();
    head.resize(old + more);
    if (file.Read(head.data() + old, more) != more) throw EFileError(fileName, "the file changed while it was read");
  }
  const std::size_t size = static_cast<std::size_t>(identity.Size);
  unsigned char tail[2] = {0, 0};
  const bool whole = head.size() == size;
  if (!whole && !info.arithmetic) {
    file.SetPosition(identity.Size - 2);
    if (file.Read(tail, 2) != 2) throw EFileError(fileName, "the file changed while it was read");
    file.SetPosition(static_cast<int64_t>(head.size()));
  }
  if (whole || info.arithmetic || tail[0] != 0xFF || tail[1] != 0xD9) {
    // Transcoding needs every byte, and so does a walk through the segments.
    std::string rest(size - head.size(), '\0');
    if (file.Read(rest.data(), rest.size()) != rest.size())
      throw EFileError(fileName, "the file changed while it was read");
    head += rest;
    if (info.arithmetic) {
      LoadFromBytes(std::move(head));
      return true;
    }
    CheckComplete(head);
  }
  FBytes.clear();
  SetHeader(&info, false);
  FSourceFile = fileName;
  FSourceIdentity = identity;
  return true;
}

void TJPEGImage::LoadFromBytes(std::string&& bytes) {
  HeaderInfo info;
  InspectHeader(bytes, false, info);

  bool transcoded = false;
  if (info.arithmetic) {
    TranscodeResult res;
    std::string out;
    if (!TranscodeToHuffman(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, res)) {
      if (res.tooLarge) throw Exception(TooLarge(res.width, res.height, res.need));
      throw Exception(std::string("invalid JPEG data: ") + res.message);
    }
    bytes = std::move(out);
    transcoded = true;
  }

  FBytes = std::move(bytes);
  FSourceFile.clear();
  SetHeader(&info, transcoded);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  int64_t size = stream.Size() - stream.Position();
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  stream.ReadBuffer(bytes.data(), bytes.size());
  LoadFromBytes(std::move(bytes));
}

void TJPEGImage::LoadFromFile(const std::string& fileName) {
  TMemoryStream mem;
  mem.LoadFromFile(fileName);
  std::string bytes = mem.Data();
  LoadFromBytes(std::move(bytes));
}

void TJPEGImage::SaveToStream(TStream& stream) const {
  if (!FSourceFile.empty()) {
    stream.CopyFromFile(FSourceFile, FSourceIdentity);
    return;
  }
  if (!FBitmap) {
    stream.WriteBuffer(FBytes.data(), FBytes.size());
    return;
  }
  CodecResult res;
  std::string out;
  if (!EncodeBGR(FBitmap->Empty() ? nullptr : FBitmap->ScanLine(0), static_cast<std::size_t>(FBitmap->RowBytes()),
                 FBitmap->Width(), FBitmap->Height(), CompressionQuality, ProgressiveEncoding, out, res))
    throw Exception(std::string("cannot encode JPEG: ") + res.message);
  stream.WriteBuffer(out.data(), out.size());
}

void TJPEGImage::Assign(const TBitmap& bitmap) {
  auto copy = std::make_unique<TBitmap>(bitmap);
  copy->SetPixelFormat(pf24bit);
  FBitmap = std::move(copy);
  FBytes.clear();
  FSourceFile.clear();
  FWidth = bitmap.Width();
  FHeight = bitmap.Height();
  FComponents = 3;
  FColorSpace = jcsRGB;
  FAdobeMarker = FProgressive = FTranscoded = false;
  FOrientation = 1;
  FResolutionX = FResolutionY = 0;
}

void TJPEGImage::DecodeToBitmap(TBitmap& bitmap) const {
  if (FBitmap) {
    TBitmap copy(*FBitmap);
    bitmap = std::move(copy);
    return;
  }
  if (FBytes.empty()) throw Exception("empty JPEG picture");
  // Data in several scans (progressive) is gathered in whole-image buffers
  // beside the bitmap: both together stay under the bound.
  HeaderInfo info;
  if (!ReadHeader(reinterpret_cast<const unsigned char*>(FBytes.data()), FBytes.size(), info))
    throw Exception(std::string("invalid JPEG data: ") + info.message);
  const uint64_t rowBytes = (static_cast<uint64_t>(FWidth) * 3 + 3) / 4 * 4;
  const uint64_t need = rowBytes * static_cast<uint64_t>(FHeight) + (info.multiScan ? info.coefficientBytes : 0);
  if (need > kMaxDecodeBytes) throw Exception(TooLarge(FWidth, FHeight, need));
  TBitmap out(FWidth, FHeight, pf24bit);
  CodecResult res;
  if (!DecodeBGR(reinterpret_cast<const unsigned char*>(FBytes.data()), FBytes.size(), out.ScanLine(0),
                 static_cast<std::size_t>(out.RowBytes()), FWidth, FHeight, res))
    throw Exception(std::string("invalid JPEG data: ") + res.message);
  bitmap = std::move(out);
}

std::string TJPEGImage::TakeBytes() {
  std::string out = std::move(FBytes);
  FBytes.clear();
  FWidth = FHeight = 0;
  return out;
}

} // namespace velmora
