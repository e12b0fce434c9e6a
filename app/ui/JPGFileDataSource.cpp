#include "app/ui/JPGFileDataSource.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include "app/ui/Thumbnails.h"

namespace velmora {

namespace {
const char kRowsFormat[] = "application/x-velmora-jpg2pdf-rows";

// A local file URL as the file system's bytes: the percent escapes of a
// name that is not UTF-8 are kept as the bytes they stand for.
bool LocalPath(const QUrl& url, std::string& path) {
  if (!url.isLocalFile()) return false;
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  if (bytes.isEmpty()) return false;
  path = bytes.toStdString();
  return true;
}
} // namespace

TJPGFileDataSource::TJPGFileDataSource(TJPGFileList* list, QObject* parent) : QAbstractTableModel(parent), FList(list) {
  FRows = FList ? FList->Count() : 0;
  if (FList) FList->SetOnNotify([this](TJPGFile* item, TListNotification action) { ListChanged(item, action); });
}

TJPGFileDataSource::~TJPGFileDataSource() {
  // The list may outlive this adapter: it must not call into a dead object.
  if (FList) FList->SetOnNotify(nullptr);
}

int TJPGFileDataSource::GetRecordCount() const { return FList ? FList->Count() : 0; }

QVariant TJPGFileDataSource::GetValue(int record, int itemId) const {
  if (FList == nullptr || record < 0 || record >= FList->Count()) return QVariant();
  const TJPGFile* entry = FList->Items(record);
  switch (itemId) {
  case colPageNo:
    return entry->PageNo();
  case colFile:
    return QFile::decodeName(QByteArray::fromStdString(entry->FilePath()));
  default:
    return QVariant();
  }
}

void TJPGFileDataSource::ListChanged(TJPGFile* /*item*/, TListNotification /*action*/) {
  if (FUpdating > 0)
    FChanged = true;
  else
    DataChanged();
}

void TJPGFileDataSource::BeginUpdate() { ++FUpdating; }

void TJPGFileDataSource::EndUpdate() {
  if (FUpdating > 0 && --FUpdating == 0 && FChanged) DataChanged();
}

void TJPGFileDataSource::DataChanged() {
  FChanged = false;
  // Rows are added or taken at the end and every value is reported changed:
  // the views keep their current row position, which is what the page-number
  // editing relies on (the cursor stays where the user typed).
  const int count = GetRecordCount();
  if (count > FRows) {
    beginInsertRows(QModelIndex(), FRows, count - 1);
    FRows = count;
    endInsertRows();
  } else if (count < FRows) {
    beginRemoveRows(QModelIndex(), count, FRows - 1);
    FRows = count;
    endRemoveRows();
  }
  if (FRows > 0) emit dataChanged(index(0, 0), index(FRows - 1, columnCount() - 1));
}

int TJPGFileDataSource::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }

int TJPGFileDataSource::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TJPGFileDataSource::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole:
  case Qt::ToolTipRole: // cell hints: the full path even where the column cuts it
    return GetValue(index.row(), index.column());
  case Qt::DecorationRole: {
    if (index.column() != colFile || FThumbnails == nullptr || index.row() >= FList->Count()) return QVariant();
    const qreal ratio = FView ? FView->devicePixelRatioF() : 1.0;
    QPixmap pixmap = FThumbnails->Thumbnail(FList->Items(index.row())->FilePath(), ratio);
    if (pixmap.isNull()) {
      // Room kept while the picture is made, so that the names do not jump.
      pixmap = QPixmap(QSize(TThumbnails::kSide, TThumbnails::kSide) * ratio);
      pixmap.setDevicePixelRatio(ratio);
      pixmap.fill(Qt::transparent);
    }
    return pixmap;
  }
  case Qt::TextAlignmentRole:
    return index.column() == colPageNo ? QVariant(Qt::AlignCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  default:
    return QVariant();
  }
}

QVariant TJPGFileDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section > 1) return QVariant();
  if (role == Qt::DisplayRole) return FCaptions[section];
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignCenter);
  return QVariant();
}

Qt::ItemFlags TJPGFileDataSource::flags(const QModelIndex& index) const {
  // Drops land between rows (the grid itself accepts them), never on a row.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsDragEnabled;
  // The page number is typed in the grid; the main window carries out the move.
  if (index.column() == colPageNo) f |= Qt::ItemIsEditable;
  return f;
}

void TJPGFileDataSource::SetColumnCaptions(const QString& pageNo, const QString& file) {
  FCaptions[0] = pageNo;
  FCaptions[1] = file;
  emit headerDataChanged(Qt::Horizontal, 0, 1);
}

void TJPGFileDataSource::SetThumbnails(TThumbnails* thumbnails, const QWidget* view) {
  if (FThumbnails != nullptr) disconnect(FThumbnails, nullptr, this, nullptr);
  FThumbnails = thumbnails;
  FView = view;
  if (FThumbnails != nullptr)
    connect(FThumbnails, &TThumbnails::ThumbnailsReady, this, &TJPGFileDataSource::ThumbnailsArrived);
}

void TJPGFileDataSource::ThumbnailsArrived() {
  if (FRows > 0) emit dataChanged(index(0, colFile), index(FRows - 1, colFile), {Qt::DecorationRole});
}

Qt::DropActions TJPGFileDataSource::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

Qt::DropActions TJPGFileDataSource::supportedDragActions() const { return Qt::MoveAction; }

QStringList TJPGFileDataSource::mimeTypes() const {
  return {QString::fromLatin1(kRowsFormat), QStringLiteral("text/uri-list")};
}

QByteArray TJPGFileDataSource::DragToken() const {
  // Rows mean something only to the grid they came from.
  return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
         QByteArray::number(reinterpret_cast<quintptr>(this));
}

QMimeData* TJPGFileDataSource::mimeData(const QModelIndexList& indexes) const {
  QList<int> rows;
  for (const QModelIndex& index : indexes)
    if (index.isValid() && !rows.contains(index.row())) rows << index.row();
  if (rows.isEmpty()) return nullptr;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << DragToken() << rows;
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kRowsFormat), bytes);
  return data;
}

bool TJPGFileDataSource::canDropMimeData(const QMimeData* data, Qt::DropAction action, int /*row*/, int /*column*/,
                                         const QModelIndex& parent) const {
  if (data == nullptr || parent.isValid() || !(action & supportedDropActions())) return false;
  if (data->hasFormat(QString::fromLatin1(kRowsFormat))) return true;
  std::string path;
  for (const QUrl& url : data->urls())
    if (LocalPath(url, path)) return true;
  return false;
}

bool TJPGFileDataSource::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                      const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  const int insertBefore = row < 0 || row > FRows ? FRows : row;
  if (data->hasFormat(QString::fromLatin1(kRowsFormat))) {
    QDataStream in(data->data(QString::fromLatin1(kRowsFormat)));
    QByteArray token;
    QList<int> rows;
    in >> token >> rows;
    if (in.status() != QDataStream::Ok || token != DragToken()) return false;
    emit RowsDropped(std::vector<int>(rows.begin(), rows.end()), insertBefore);
    return true;
  }
  std::vector<std::string> paths;
  std::string path;
  for (const QUrl& url : data->urls())
    if (LocalPath(url, path)) paths.push_back(path);
  emit PathsDropped(paths, insertBefore);
  return true;
}

} // namespace velmora
