#include "platform/JPEGImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/Exception.h"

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
  int errorCode;
  char message[JMSG_LENGTH_MAX];
};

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
  jpeg_destroy_decompress(&cinfo);
  return true;
}

struct TranscodeResult {
  unsigned char* out;
  unsigned long outSize;
  char message[JMSG_LENGTH_MAX];
};

// Lossless: the DCT coefficients are kept, only the entropy coding changes.
bool TranscodeToHuffman(const unsigned char* data, unsigned long size, TranscodeResult& res) {
  jpeg_decompress_struct src;
  jpeg_compress_struct dst;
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
    std::free(res.out);
    res.out = nullptr;
    return false;
  }
  jpeg_create_decompress(&src);
  jpeg_mem_src(&src, data, size);
  jpeg_save_markers(&src, JPEG_COM, 0xFFFF);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&src, JPEG_APP0 + m, 0xFFFF);
  jpeg_read_header(&src, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&src);
  jpeg_create_compress(&dst);
  dstCreated = true;
  jpeg_copy_critical_parameters(&src, &dst);
  dst.arith_code = FALSE;
  dst.optimize_coding = TRUE;
  // Keep the inversion convention of CMYK data as the source declared it.
  dst.write_Adobe_marker = src.saw_Adobe_marker;
  dst.write_JFIF_header = src.saw_JFIF_marker;
  jpeg_mem_dest(&dst, &res.out, &res.outSize);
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

void TJPEGImage::LoadFromBytes(std::string&& bytes) {
  if (bytes.empty()) throw Exception("empty file");
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
    throw Exception(Describe(bytes));
  HeaderInfo info;
  if (!ReadHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), info)) {
    // Running out of data inside the header shows up as a later, vaguer error.
    if (info.truncated) throw Exception("invalid JPEG data: the file ends inside the header");
    if (info.errorCode == JERR_BAD_PRECISION)
      throw Exception("unsupported JPEG: " + std::to_string(info.precision) +
                      "-bit samples (only 8-bit JPEG can be shown in PDF)");
    throw Exception(std::string("invalid JPEG data: ") + info.message);
  }
  if (info.truncated) throw Exception("invalid JPEG data: the file ends inside the header");
  if (info.precision != 8)
    throw Exception("unsupported JPEG: " + std::to_string(info.precision) +
                    "-bit samples (only 8-bit JPEG can be shown in PDF)");
  if (info.components != 1 && info.components != 3 && info.components != 4)
    throw Exception("unsupported JPEG: " + std::to_string(info.components) + " colour components");
  if (info.width <= 0 || info.height <= 0) throw Exception("invalid JPEG data: empty picture");

  bool transcoded = false;
  if (info.arithmetic) {
    TranscodeResult res;
    if (!TranscodeToHuffman(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), res))
      throw Exception(std::string("invalid JPEG data: ") + res.message);
    bytes.assign(reinterpret_cast<const char*>(res.out), res.outSize);
    std::free(res.out);
    transcoded = true;
  }

  FBytes = std::move(bytes);
  FWidth = info.width;
  FHeight = info.height;
  FComponents = info.components;
  FColorSpace = info.components == 1 ? jcsGray : info.components == 4 ? jcsCMYK : jcsRGB;
  FAdobeMarker = info.adobe;
  FProgressive = info.progressive && !transcoded;
  FTranscoded = transcoded;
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

void TJPEGImage::SaveToStream(TStream& stream) const { stream.WriteBuffer(FBytes.data(), FBytes.size()); }

std::string TJPEGImage::TakeBytes() {
  std::string out = std::move(FBytes);
  FBytes.clear();
  FWidth = FHeight = 0;
  return out;
}

} // namespace velmora
