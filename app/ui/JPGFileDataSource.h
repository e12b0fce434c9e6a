#pragma once
// The grid's view of the JPG file list: record = list index, column 0 the
// page number, column 1 the file. It holds the list without owning it and
// reloads on every change the list reports.
#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "app/JPGFileDSClasses.h"

namespace velmora {

class TThumbnails;

class TJPGFileDataSource : public QAbstractTableModel {
  Q_OBJECT
public:
  enum : int { colPageNo = 0, colFile = 1 };

  explicit TJPGFileDataSource(TJPGFileList* list, QObject* parent = nullptr);
  ~TJPGFileDataSource() override;

  int GetRecordCount() const;
  // PageNo (int) for column 0, FilePath (string) for column 1, empty otherwise.
  QVariant GetValue(int record, int itemId) const;
  // Hooked to the list's OnNotify: the grid reloads count and values.
  void ListChanged(TJPGFile* item, TListNotification action);

  // The grid update bracket: changes inside it reach the grid once, at the end.
  void BeginUpdate();
  void EndUpdate();
  // Makes the grid reload now, also for changes the list does not report
  // (page numbers set by Renumber).
  void Refresh() { DataChanged(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void SetColumnCaptions(const QString& pageNo, const QString& file);
  // The file column shows each picture's thumbnail from this source (none: no pictures).
  void SetThumbnails(TThumbnails* thumbnails, const QWidget* view);

  // Drag and drop: rows are dragged inside the grid (to move them), files and
  // folders are dropped in from a file manager. The model only decodes the
  // drop; the main window changes the list.
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

signals:
  // Rows of this grid were dropped before row insertBefore (the row count: at the end).
  void RowsDropped(const std::vector<int>& rows, int insertBefore);
  // Local files or folders (paths as the file system's bytes) were dropped
  // before row insertBefore.
  void PathsDropped(const std::vector<std::string>& paths, int insertBefore);

private:
  QByteArray DragToken() const;
  void DataChanged();

  void ThumbnailsArrived();

  TJPGFileList* FList;
  TThumbnails* FThumbnails = nullptr;
  const QWidget* FView = nullptr; // for the scale of its screen
  // The row count the views were last told; the list may run ahead of it
  // inside an update bracket.
  int FRows = 0;
  int FUpdating = 0;
  bool FChanged = false;
  QString FCaptions[2];
};

} // namespace velmora
