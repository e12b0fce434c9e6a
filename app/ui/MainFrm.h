#pragma once
// The main window: the list of pictures in a grid, the command bar, and the
// way to the convert dialog and the conversion job.
#include <QMainWindow>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ConvertJob.h"
#include "app/JPGFileDSClasses.h"

class QAction;
class QLabel;
class QProgressDialog;
class QTableView;
class QToolBar;

namespace velmora {

class TJPGFileDataSource;
class THelpForm;
class TSingleInstance;
class TThumbnails;
class TPreviewPane;

// "N Page(s)" with the locale's thousands separator.
QString FormatPageCount(int count, const QLocale& locale);

class TMainForm : public QMainWindow {
  Q_OBJECT
public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  QAction* AddAction = nullptr;
  QAction* AddDirAction = nullptr;
  QAction* UpAction = nullptr;
  QAction* DownAction = nullptr;
  QAction* DeleteAction = nullptr;
  QAction* ClearAction = nullptr;
  QAction* GenAction = nullptr;
  QAction* HelpAction = nullptr;
  QAction* AboutAction = nullptr;
  QAction* QuitAction = nullptr;

  TJPGFileList& FileList() { return *FFileList; }
  TJPGFileDataSource* DataSource() const { return FDataSource.get(); }
  QTableView* Grid() const { return GridTable; }
  QToolBar* Bar() const { return MainBar; }
  TThumbnails* Thumbnails() const { return FThumbnails; }
  TPreviewPane* Preview() const { return FPreview; }
  QString FooterText() const;
  QString StatusText() const;

  // -1 when no row is selected (or the row is past the list's end).
  int SelectedIndex() const;
  TJPGFile* SelectedFile() const;
  // Every selected row, ascending.
  std::vector<int> SelectedRows() const;
  void SelectRows(const std::vector<int>& rows);
  void AddFile(const QString& path);
  void AddFolder(const QString& folder);
  // Files and folders (paths as the file system's bytes, folders scanned as
  // Add Folder does) appended in the given order, or inserted before row
  // insertBefore. Files that are missing or already listed are reported in
  // one message.
  void AddPaths(const std::vector<std::string>& paths, int insertBefore = -1);
  // Focuses and selects the row of path (the last row when it is not listed).
  void FocusFile(const std::string& path);
  // The page-number cell was edited on entry's row: value is what was typed
  // and may be replaced (a number above the count becomes the count).
  void colPageNoPropertiesValidate(QVariant& value, const TJPGFile* entry);
  // Runs the job with a progress dialog; failures are shown, not only printed.
  TConvertResult ConvertToPDF(const QString& fileName, const QString& title, TConvertOptions options = {});

  // Takes the paths handed over by later starts of the program.
  void AttachInstance(TSingleInstance& instance);

  // Watches the progress dialog before each picture (tests press Cancel here).
  using TProgressObserver = std::function<void(QProgressDialog& dialog, int done, int total)>;
  void SetProgressObserver(TProgressObserver observer) { FProgressObserver = std::move(observer); }

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void InitCaptions();
  void CreateActions();
  void CreateGrid();
  void ApplyGridColours();
  void UpdateFooter();
  void UpdateActions();
  void RestoreWindow();
  void MoveSelected(int delta);
  void MoveRows(const std::vector<int>& rows, int insertBefore);
  void ShowGridMenu(const QPoint& pos);
  // Adds files (byte paths) that exist and are not yet listed; one message
  // names what was left out.
  void AddEntries(const std::vector<std::string>& files, int insertBefore);
  void ViewerFinished(const QString& shown, bool started);
  void CreatePreview();
  void ShowCurrentPreview();

  void AddActionExecute();
  void AddDirActionExecute();
  void UpActionExecute();
  void DownActionExecute();
  void DeleteActionExecute();
  void ClearActionExecute();
  void GenActionExecute();
  void HelpActionExecute();
  void AboutActionExecute();

  std::unique_ptr<TJPGFileList> FFileList;
  // Declared after the list: destroyed first, so it unhooks from a live list.
  std::unique_ptr<TJPGFileDataSource> FDataSource;
  QToolBar* MainBar = nullptr;
  QTableView* GridTable = nullptr;
  QLabel* FFooter = nullptr;
  THelpForm* FHelp = nullptr;
  TThumbnails* FThumbnails = nullptr;
  TPreviewPane* FPreview = nullptr;
  TProgressObserver FProgressObserver;
};

// The editor of the page-number column: digits only; the typed number goes to
// the main window, which moves the entry, instead of into the model.
class TPageNoDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TPageNoDelegate(TMainForm* form);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
  TMainForm* FForm;
};

} // namespace velmora
