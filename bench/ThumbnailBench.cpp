// How the main window copes with a large list: COUNT pictures (default 1000,
// WIDTH x HEIGHT, default 1600 x 1200) are added in one go and the grid is
// scrolled through, a page at a time, until every thumbnail is made. A timer
// ticking every millisecond measures the longest time the event loop was
// kept from running (a stall the user would feel), beside the longest gap
// of the same loop left idle for as long. The thumbnail rate is set beside
// decoding the same files at the same scale in one loop, without a window.
//   ThumbnailBench [COUNT [WIDTH HEIGHT]]   (run with QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "app/ui/MainFrm.h"
#include "app/ui/Thumbnails.h"
#include "platform/JPEGThumbnail.h"

using namespace velmora;

namespace {

void WritePicture(const std::string& path, int width, int height, int seed) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::exit(1);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(std::size_t(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = int(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      row[std::size_t(x) * 3] = JSAMPLE((x * 255 / width + seed * 37) & 0xFF);
      row[std::size_t(x) * 3 + 1] = JSAMPLE((y * 255 / height + seed * 11) & 0xFF);
      row[std::size_t(x) * 3 + 2] = JSAMPLE(((x ^ y) + seed) & 0xFF);
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
}

// Runs the event loop until done() holds, recording the longest gap between
// ticks of a 1 ms timer (step() runs every 30 ms, as a scrolling user would).
qint64 LongestStall(const std::function<bool()>& done, const std::function<void()>& step, qint64& elapsed) {
  QElapsedTimer clock, since;
  clock.start();
  since.start();
  qint64 longest = 0;
  QTimer tick;
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, since.restart());
  });
  QTimer scroll;
  scroll.setInterval(30);
  QObject::connect(&scroll, &QTimer::timeout, step);
  tick.start();
  scroll.start();
  while (!done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  elapsed = clock.elapsed();
  return longest;
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int width = argc > 3 ? std::atoi(argv[2]) : 1600;
  const int height = argc > 3 ? std::atoi(argv[3]) : 1200;
  QTemporaryDir dir;
  std::vector<std::string> paths;
  // Ten pictures encoded, the rest copies of them: the files are what counts.
  for (int i = 0; i < count; ++i) {
    paths.push_back(dir.filePath(QStringLiteral("picture-%1.jpg").arg(i, 5, 10, QLatin1Char('0'))).toStdString());
    if (i < 10)
      WritePicture(paths.back(), width, height, i);
    else
      QFile::copy(QString::fromStdString(paths[std::size_t(i % 10)]), QString::fromStdString(paths.back()));
  }

  // Reference: the same files decoded at the thumbnail scale in one loop.
  QElapsedTimer clock;
  clock.start();
  for (const std::string& path : paths) {
    TRGBPicture picture;
    DecodeJPEGFileScaled(path, TThumbnails::kSide, picture);
  }
  const qint64 decodeMs = clock.elapsed();

  TMainForm form;
  form.show();
  QApplication::processEvents();
  clock.restart();
  form.AddPaths(paths);
  const qint64 addMs = clock.elapsed();

  QScrollBar* bar = form.Grid()->verticalScrollBar();
  qint64 loadMs = 0;
  int pages = 0;
  const qint64 stall = LongestStall(
      [&] { return pages > 0 && bar->value() >= bar->maximum() && form.Thumbnails()->Pending() == 0; },
      [&] {
        // The next page once the rows in view have their pictures.
        if (form.Thumbnails()->Pending() > 0) return;
        bar->setValue(bar->value() + bar->pageStep());
        ++pages;
      },
      loadMs);
  int made = 0;
  for (const std::string& path : paths) made += !form.Thumbnails()->Thumbnail(path, form.devicePixelRatioF()).isNull();

  // Reference: the same loop with nothing to do, for as long.
  qint64 idleMs = 0;
  QElapsedTimer idle;
  idle.start();
  const qint64 idleStall = LongestStall([&] { return idle.elapsed() >= loadMs; }, [] {}, idleMs);

  std::printf("pictures                      %d of %d x %d, %d thumbnails made, %d pages scrolled\n", count, width,
              height, made, pages);
  std::printf("adding them to the list       %lld ms\n", (long long)addMs);
  std::printf("longest event-loop stall      %lld ms while the thumbnails loaded (%lld ms)\n", (long long)stall,
              (long long)loadMs);
  std::printf("idle loop, longest gap        %lld ms   ratio %.1f\n", (long long)idleStall,
              double(stall) / double(std::max<qint64>(idleStall, 1)));
  std::printf("decoding alone, one loop      %lld ms   thumbnails took %.2f times as long\n", (long long)decodeMs,
              double(loadMs) / double(std::max<qint64>(decodeMs, 1)));
  return 0;
}
