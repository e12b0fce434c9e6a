// make_pictures DIR COUNT [WIDTH HEIGHT [noise]]: writes COUNT JPEG pictures
// named picture-0001.jpg ... into DIR. Smooth colour gradients by default;
// with "noise" the pictures carry grain like real photographs, which makes
// them a realistic 1 to 5 MB at photo sizes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_pictures DIR COUNT [WIDTH HEIGHT [noise]]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  // Width and height are taken only when both are given (argc > 4); a lone WIDTH is ignored, and
  // the size stays 640 x 480.
  const int width = argc > 4 ? std::atoi(argv[3]) : 640;
  const int height = argc > 4 ? std::atoi(argv[4]) : 480;
  // Noise is switched on only by the exact word "noise" as the fifth argument.
  const bool noise = argc > 5 && std::strcmp(argv[5], "noise") == 0;
  if (count <= 0 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "make_pictures: COUNT, WIDTH and HEIGHT must be positive\n");
    return 2;
  }
  // The fixed seed makes the grain, and so the files, the same on every run.
  std::mt19937 random(12345);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  for (int n = 0; n < count; ++n) {
    char name[64];
    // The name starts with a slash because it is appended to DIR; n counts from 0, so the first
    // file is picture-0001.jpg.
    std::snprintf(name, sizeof name, "/picture-%04d.jpg", n + 1);
    const std::string path = dir + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
      std::perror(path.c_str());
      return 1;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // A higher quality with noise keeps more of the grain, which makes the files larger.
    jpeg_set_quality(&cinfo, noise ? 95 : 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Each picture has its own colour shift: n=1 gives 67, and n=4 gives 268 % 256 = 12.
    const int hue = (n * 67) % 256;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Red follows x, green follows y, and blue mirrors red; at x=0 with hue 0, r is 0 and b is
        // 255.
        int r = (x * 255 / width + hue) % 256, g = (y * 255 / height + 2 * hue) % 256, b = (255 - r + hue) % 256;
        if (noise) {
          // d lies between -48 and 47 and is the same for all three channels, so the grain changes
          // brightness, not hue; each channel is then clamped to 0..255.
          const int d = static_cast<int>(random() % 96) - 48;
          r = std::min(255, std::max(0, r + d));
          g = std::min(255, std::max(0, g + d));
          b = std::min(255, std::max(0, b + d));
        }
        row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(r);
        row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(g);
        row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(b);
      }
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
