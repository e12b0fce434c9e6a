#pragma once
// Small pictures of the listed files, decoded on a worker thread at a
// fraction of their size and kept in a cache, and the larger preview of the
// selected picture. The grid asks for the rows it paints; the latest asks
// are served first, so the rows in view fill in before those scrolled past.
#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class QTimer;

namespace velmora {

class TThumbnails : public QObject {
  Q_OBJECT
public:
  // The side of a thumbnail in the grid, in device-independent pixels.
  static constexpr int kSide = 40;

  explicit TThumbnails(QObject* parent = nullptr);
  ~TThumbnails() override;

  // The thumbnail of path (the file system's bytes) for a screen of the given
  // scale, or a null pixmap while it is being made (ThumbnailsReady follows).
  // A file that cannot be decoded gets a marked placeholder.
  QPixmap Thumbnail(const std::string& path, qreal devicePixelRatio);
  // Asks for the picture of path fitting side x side device pixels; only the
  // latest ask is carried out. PreviewReady follows.
  void RequestPreview(const std::string& path, int side);
  // Thumbnails asked for and not yet made.
  int Pending() const { return FRequested.size(); }
  // Forgets every picture (files may have changed).
  void Clear();

signals:
  // Some thumbnails arrived; several arrivals are told at once.
  void ThumbnailsReady();
  // The preview of path: the picture, or a null image and the reason;
  // sourceSize is the file's own size in pixels.
  void PreviewReady(const QByteArray& path, const QImage& image, QSize sourceSize, const QString& error);

private:
  struct TJob {
    std::string Path;
    int Side = 0;
  };
  void Work();
  void Arrived(const QByteArray& key, const QImage& image);
  static QByteArray Key(const std::string& path, int side);

  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<TJob> FJobs;          // served from the back
  std::optional<TJob> FPreview;    // the one preview wanted
  bool FStop = false;
  QCache<QByteArray, QPixmap> FCache;
  QSet<QByteArray> FRequested;
  QTimer* FNotify;
  std::thread FThread;             // last: started when everything else exists
};

} // namespace velmora
