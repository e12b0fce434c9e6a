/*
 * Shows the selected file larger beside the grid, with a caption of name, pixel size and file
 * size. ShowFile resets the pane and asks the shared TThumbnails for a picture sized to the label;
 * the answer comes back through its PreviewReady signal, is kept in FImage, and ShowImage scales
 * it to the label. A resize rescales the kept image, and a pane grown well beyond the size last
 * asked for requests a sharper picture.
 */
#include "app/ui/PreviewPane.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include "app/ui/Thumbnails.h"

namespace velmora {

TPreviewPane::TPreviewPane(TThumbnails* thumbnails, QWidget* parent)
    : QWidget(parent), FThumbnails(thumbnails), FPicture(new QLabel(this)), FCaption(new QLabel(this)) {
  setObjectName(QStringLiteral("PreviewPane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  FPicture->setObjectName(QStringLiteral("PreviewPicture"));
  FPicture->setAlignment(Qt::AlignCenter);
  FPicture->setMinimumSize(120, 120);
  // Ignored lets the layout size the label instead of the pixmap, so a large picture cannot force
  // the pane to grow.
  FPicture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  FCaption->setObjectName(QStringLiteral("PreviewCaption"));
  FCaption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  FCaption->setWordWrap(true);
  FCaption->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(FPicture, 1);
  layout->addWidget(FCaption);
  connect(FThumbnails, &TThumbnails::PreviewReady, this, &TPreviewPane::PreviewReady);
}

int TPreviewPane::Side() const {
  // In device pixels: a 300 × 200 label at ratio 2.0 gives 600.
  return qRound(std::max(FPicture->width(), FPicture->height()) * devicePixelRatioF());
}

void TPreviewPane::ShowFile(const std::string& path) {
  // The same path again does nothing, so reselecting a row does not decode it twice.
  if (path == FPath) return;
  FPath = path;
  FImage = QImage();
  FPicture->clear();
  if (path.empty()) {
    FCaption->clear();
    return;
  }
  FCaption->setText(QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName());
  // Remembered so resizeEvent can tell how much the pane has grown since the request.
  FAskedSide = Side();
  FThumbnails->RequestPreview(path, FAskedSide);
}

void TPreviewPane::PreviewReady(const QByteArray& path, const QImage& image, QSize sourceSize, const QString& error) {
  // An answer for a file that is no longer selected.
  if (path.toStdString() != FPath) return;
  const QString name = QFileInfo(QFile::decodeName(path)).fileName();
  if (image.isNull()) {
    FImage = QImage();
    FPicture->clear();
    FCaption->setText(name + QLatin1Char('\n') + tr("Cannot show the picture: %1").arg(error));
    return;
  }
  FImage = image;
  // The size on disk is read when the answer arrives, not when it was asked for.
  const qint64 bytes = QFileInfo(QFile::decodeName(path)).size();
  FCaption->setText(tr("%1\n%2 x %3 pixels, %4")
                        .arg(name)
                        .arg(sourceSize.width())
                        .arg(sourceSize.height())
                        .arg(QLocale().formattedDataSize(bytes)));
  ShowImage();
}

void TPreviewPane::ShowImage() {
  if (FImage.isNull()) return;
  const qreal ratio = devicePixelRatioF();
  QPixmap pixmap = QPixmap::fromImage(
      FImage.scaled(FPicture->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  pixmap.setDevicePixelRatio(ratio);
  FPicture->setPixmap(pixmap);
}

QPixmap TPreviewPane::Picture() const { return FPicture->pixmap(); }

QString TPreviewPane::Caption() const { return FCaption->text(); }

void TPreviewPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A pane grown well past the decoded picture asks for a sharper one.
  if (!FPath.empty() && Side() > FAskedSide * 5 / 4) {
    FAskedSide = Side();
    FThumbnails->RequestPreview(FPath, FAskedSide);
  }
  ShowImage();
}

} // namespace velmora
