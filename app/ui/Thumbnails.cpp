/*
 * Makes grid thumbnails and the selected file's preview on one worker thread. Thumbnail answers
 * from the cache or queues a job, noting its key in FRequested; Work takes the pending preview
 * before anything else, otherwise the newest job, decodes at reduced size, and posts the result
 * back with a queued call. Arrived caches thumbnails and starts a short single-shot timer whose
 * timeout emits ThumbnailsReady; previews go out through PreviewReady. FMutex guards FJobs,
 * FPreview and FStop, the state shared with the worker.
 */
#include "app/ui/Thumbnails.h"

#include <QPainter>
#include <QTimer>

#include "platform/JPEGThumbnail.h"

namespace velmora {

namespace {

// Copied row by row because QImage pads each scanline to four bytes while the decoded pixels are
// packed: a width of 41 is 123 bytes per source row but 124 in the image.
QImage ToImage(const TRGBPicture& picture) {
  QImage image(picture.Width, picture.Height, QImage::Format_RGB888);
  for (int y = 0; y < picture.Height; ++y)
    std::copy_n(picture.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.Width) * 3,
                static_cast<std::size_t>(picture.Width) * 3, image.scanLine(y));
  return image;
}

// A grey frame with a cross: the file is listed, but shows nothing.
QImage Broken(int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Line widths follow the side: 40 gives a 3-pixel frame.
  p.setPen(QPen(QColor(150, 150, 150), side / 20.0 + 1));
  const QRectF frame(side * 0.15, side * 0.2, side * 0.7, side * 0.6);
  p.drawRect(frame);
  p.setPen(QPen(QColor(200, 60, 60), side / 16.0 + 1));
  p.drawLine(frame.topLeft(), frame.bottomRight());
  p.drawLine(frame.topRight(), frame.bottomLeft());
  return image;
}

} // namespace

TThumbnails::TThumbnails(QObject* parent) : QObject(parent), FNotify(new QTimer(this)) {
  // About 2,600 thumbnails of a scaled screen.
  FCache.setMaxCost(64 * 1024 * 1024);
  // Arrivals are told in bursts: one repaint of the grid for many pictures.
  FNotify->setSingleShot(true);
  FNotify->setInterval(40);
  connect(FNotify, &QTimer::timeout, this, &TThumbnails::ThumbnailsReady);
  FThread = std::thread([this] { Work(); });
}

TThumbnails::~TThumbnails() {
  {
    std::lock_guard lock(FMutex);
    // Set under the lock so the worker's wait predicate cannot miss it; the join then waits for
    // any decode in progress.
    FStop = true;
  }
  FWake.notify_all();
  FThread.join();
}

QByteArray TThumbnails::Key(const std::string& path, int side) {
  // The side comes first, e.g. "80:/pics/a.jpg", so Arrived can read it back up to the first colon
  // even when the path holds colons.
  return QByteArray::number(side) + ':' + QByteArray::fromStdString(path);
}

QPixmap TThumbnails::Thumbnail(const std::string& path, qreal devicePixelRatio) {
  // A ratio of 2 gives side 80; ratios below 1 are treated as 1.
  const int side = qRound(kSide * std::max<qreal>(devicePixelRatio, 1.0));
  const QByteArray key = Key(path, side);
  if (const QPixmap* cached = FCache.object(key)) return *cached;
  // Repaints ask again and again for a missing picture; the set keeps each key queued once.
  if (!FRequested.contains(key)) {
    FRequested.insert(key);
    {
      std::lock_guard lock(FMutex);
      FJobs.push_back({path, side});
    }
    FWake.notify_one();
  }
  return QPixmap();
}

void TThumbnails::RequestPreview(const std::string& path, int side) {
  {
    std::lock_guard lock(FMutex);
    // Replaces a preview not yet started; one already being decoded still answers, and
    // TPreviewPane drops answers for other paths.
    FPreview = TJob{path, side};
  }
  FWake.notify_one();
}

void TThumbnails::Clear() {
  FCache.clear();
  // Results of jobs in flight are then rejected by Arrived, since their keys are gone.
  FRequested.clear();
  std::lock_guard lock(FMutex);
  FJobs.clear();
}

void TThumbnails::Arrived(const QByteArray& key, const QImage& image) {
  // Asked for before a Clear: its answer is stale.
  if (!FRequested.remove(key)) return;
  QPixmap pixmap = QPixmap::fromImage(image);
  const int side = key.left(key.indexOf(':')).toInt();
  // Side 80 gives ratio 2.0, so the pixmap draws at kSide logical pixels.
  pixmap.setDevicePixelRatio(qreal(side) / kSide);
  FCache.insert(key, new QPixmap(pixmap), std::max<qsizetype>(1, qsizetype(image.sizeInBytes())));
  // Not restarted while running, so the first arrival in a burst still gets its repaint within the
  // interval.
  if (!FNotify->isActive()) FNotify->start();
}

void TThumbnails::Work() {
  for (;;) {
    TJob job;
    bool preview = false;
    {
      std::unique_lock lock(FMutex);
      FWake.wait(lock, [this] { return FStop || FPreview || !FJobs.empty(); });
      if (FStop) return;
      // The picture the user looks at comes before the grid's small ones.
      if (FPreview) {
        job = std::move(*FPreview);
        FPreview.reset();
        preview = true;
      } else {
        // The back holds the newest request, the rows most recently painted.
        job = std::move(FJobs.back());
        FJobs.pop_back();
      }
    }
    TRGBPicture picture;
    const std::string error = DecodeJPEGFileScaled(job.Path, job.Side, picture);
    QImage image;
    if (error.empty()) {
      image = ToImage(picture);
      // The decoder may return more than side; the result is shrunk keeping its aspect.
      if (std::max(image.width(), image.height()) > job.Side)
        image = image.scaled(job.Side, job.Side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (preview) {
      const QByteArray path = QByteArray::fromStdString(job.Path);
      const QSize source(picture.SourceWidth, picture.SourceHeight);
      const QString reason = QString::fromStdString(error);
      // Queued onto the object's thread, so the signal is emitted there rather than from the
      // worker.
      QMetaObject::invokeMethod(
          this, [this, path, image, source, reason] { emit PreviewReady(path, image, source, reason); },
          Qt::QueuedConnection);
    } else {
      // A failure is cached as a placeholder too, so the file is not decoded again on every
      // repaint.
      if (image.isNull()) image = Broken(job.Side);
      const QByteArray key = Key(job.Path, job.Side);
      QMetaObject::invokeMethod(this, [this, key, image] { Arrived(key, image); }, Qt::QueuedConnection);
    }
  }
}

} // namespace velmora
