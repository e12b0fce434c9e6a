#pragma once
// The larger picture of the selected file, beside the grid.
#include <QImage>
#include <QWidget>
#include <string>

class QLabel;

namespace velmora {

class TThumbnails;

class TPreviewPane : public QWidget {
  Q_OBJECT
public:
  TPreviewPane(TThumbnails* thumbnails, QWidget* parent = nullptr);
  // Shows path (the file system's bytes); empty shows nothing.
  void ShowFile(const std::string& path);
  const std::string& File() const { return FPath; }
  // The picture as shown (null while it is being made or when there is none).
  QPixmap Picture() const;
  QString Caption() const;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void PreviewReady(const QByteArray& path, const QImage& image, QSize sourceSize, const QString& error);
  void ShowImage();
  int Side() const;

  TThumbnails* FThumbnails;
  std::string FPath;
  QImage FImage;
  int FAskedSide = 0;
  QLabel* FPicture;
  QLabel* FCaption;
};

} // namespace velmora
