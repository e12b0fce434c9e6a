#include "platform/JPEGThumbnail.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <memory>

namespace velmora {

namespace {

struct TErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TErrorManager*>(cinfo->err);
  cinfo->err->format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// A warning (a corrupt stretch of data) would repeat for every scan line of a
// damaged file; the decoder carries on and the picture shows what it could read.
void OnMessage(j_common_ptr, int) {}

// Pictures past this many decoded pixels are refused rather than filling memory.
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

struct TFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

std::string DecodeJPEGFileScaled(const std::string& path, int minSide, TRGBPicture& out) {
  std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return "cannot open the file";

  jpeg_decompress_struct cinfo;
  TErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  // What the decoder fills lives on the heap behind a pointer set before the
  // jump point, so that a jump back leaves nothing of this frame in doubt.
  struct TState {
    TRGBPicture Picture;
    std::vector<uint8_t> Row;
  };
  const auto state = std::make_unique<TState>();
  TRGBPicture& picture = state->Picture;
  std::vector<uint8_t>& row = state->Row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return err.message;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file.get());
  jpeg_read_header(&cinfo, TRUE);

  const int longer = static_cast<int>(std::max(cinfo.image_width, cinfo.image_height));
  int denominator = 8;
  while (denominator > 1 && (longer + denominator - 1) / denominator < minSide) denominator /= 2;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(denominator);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_calc_output_dimensions(&cinfo);
  if (static_cast<long long>(cinfo.output_width) * cinfo.output_height > kMaxPixels) {
    jpeg_destroy_decompress(&cinfo);
    return "the picture is too large to show";
  }
  jpeg_start_decompress(&cinfo);
  picture.Width = static_cast<int>(cinfo.output_width);
  picture.Height = static_cast<int>(cinfo.output_height);
  picture.Denominator = denominator;
  picture.SourceWidth = static_cast<int>(cinfo.image_width);
  picture.SourceHeight = static_cast<int>(cinfo.image_height);
  picture.Pixels.resize(static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height) * 3);
  row.resize(static_cast<std::size_t>(cinfo.output_width) * static_cast<std::size_t>(cinfo.output_components));
  // Adobe's CMYK JPEGs store the inks inverted.
  const bool inverted = cmyk && cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    const std::size_t y = cinfo.output_scanline;
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    uint8_t* dst = picture.Pixels.data() + y * static_cast<std::size_t>(picture.Width) * 3;
    if (!cmyk) {
      std::copy(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(picture.Width) * 3, dst);
      continue;
    }
    for (int x = 0; x < picture.Width; ++x) {
      const uint8_t* p = row.data() + static_cast<std::size_t>(x) * 4;
      int c = p[0], m = p[1], yy = p[2], k = p[3];
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        yy = 255 - yy;
        k = 255 - k;
      }
      dst[x * 3 + 0] = static_cast<uint8_t>(c * k / 255);
      dst[x * 3 + 1] = static_cast<uint8_t>(m * k / 255);
      dst[x * 3 + 2] = static_cast<uint8_t>(yy * k / 255);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  out = std::move(picture);
  return {};
}

} // namespace velmora
