#include "app/ui/MainFrm.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

#include "app/FileFolderUtils.h"
#include "app/ui/AboutFrm.h"
#include "app/ui/ConfirmConvertFrm.h"
#include "app/ui/DialogUtils.h"
#include "app/ui/FormUtils.h"
#include "app/ui/HelpFrm.h"
#include "app/ui/JPGFileDataSource.h"
#include "app/ui/RegUtils.h"

namespace velmora {

namespace {

std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Runs change inside the grid update bracket, then refreshes the grid.
template <typename F> void Bracket(TJPGFileDataSource& source, F change) {
  source.BeginUpdate();
  try {
    change();
  } catch (...) {
    source.EndUpdate();
    source.Refresh();
    throw;
  }
  source.EndUpdate();
  source.Refresh();
}

struct TCommand {
  QAction* TMainForm::*Action;
  const char* Name;
  const char* Icon;
  const char* Caption;
  const char* Tip;
};

// The captions keep their blanks: they are the texts of the commands. The
// buttons show them trimmed and get equal widths from the layout instead.
const TCommand kCommands[] = {
    {&TMainForm::AddAction, "AddAction", "add", "    &Add                      ", "Add JPG"},
    {&TMainForm::AddDirAction, "AddDirAction", "addfolder", "Add &Folder                 ", "Add Folder"},
    {&TMainForm::UpAction, "UpAction", "up", "      &Up                       ", "Up"},
    {&TMainForm::DownAction, "DownAction", "down", "   &Down                    ", "Down"},
    {&TMainForm::DeleteAction, "DeleteAction", "remove", "  &Remove                     ", "Remote JPG"},
    {&TMainForm::ClearAction, "ClearAction", "clear", "    &Clear                     ", "Clear all JPGs"},
    {&TMainForm::GenAction, "GenAction", "convert", "Convert to      &PDF    ", "Convert to PDF"},
    {&TMainForm::HelpAction, "HelpAction", "help", "   Help                  ", "Help"},
    {&TMainForm::AboutAction, "AboutAction", "about", "   About                     ", "About"},
};

} // namespace

QString FormatPageCount(int count, const QLocale& locale) {
  QLocale l = locale;
  l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
  return l.toString(count) + QStringLiteral(" Page(s)");
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  LoadResources();
  setObjectName(QStringLiteral("MainForm"));
  QFont f = font();
  SetStandardFont(f);
  setFont(f);
  setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));

  FFileList = std::make_unique<TJPGFileList>();
  FDataSource = std::make_unique<TJPGFileDataSource>(FFileList.get());

  CreateActions();
  CreateGrid();
  InitCaptions();

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("dxRibbonStatusBar1"));
  status->setFixedHeight(23);
  setStatusBar(status);

  resize(789, 546);
  setMinimumSize(772, 546);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
}

TMainForm::~TMainForm() {
  // The grid lets go of the adapter before the adapter and then the list go.
  if (GridTable) GridTable->setModel(nullptr);
  FDataSource.reset();
  FFileList.reset();
}

void TMainForm::CreateActions() {
  MainBar = new QToolBar(this);
  MainBar->setObjectName(QStringLiteral("MainBar"));
  MainBar->setMovable(false);
  MainBar->setFloatable(false);
  MainBar->setContextMenuPolicy(Qt::PreventContextMenu);
  MainBar->setIconSize(QSize(32, 32));
  MainBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  MainBar->setStyleSheet(QStringLiteral(
      "QToolBar#MainBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7faff, stop:0.5 #e4edf9,"
      " stop:1 #cfdef2); border: none; border-bottom: 1px solid #9db4d6; padding: 5px 6px; spacing: 3px; }"
      "QToolBar#MainBar QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 3px 4px;"
      " color: #1e2a3c; }"
      "QToolBar#MainBar QToolButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fff6d8,"
      " stop:1 #ffd98a); border-color: #d9b35a; }"
      "QToolBar#MainBar QToolButton:pressed { background: #f7c26b; border-color: #c2923a; }"
      "QToolBar#MainBar QToolButton:disabled { color: #8a96a8; }"
      "QToolBar#MainBar::separator { background: #a9bddb; width: 1px; margin: 6px 6px; }"));
  addToolBar(Qt::TopToolBarArea, MainBar);

  using Handler = void (TMainForm::*)();
  const Handler handlers[] = {&TMainForm::AddActionExecute,    &TMainForm::AddDirActionExecute,
                              &TMainForm::UpActionExecute,     &TMainForm::DownActionExecute,
                              &TMainForm::DeleteActionExecute, &TMainForm::ClearActionExecute,
                              &TMainForm::GenActionExecute,    &TMainForm::HelpActionExecute,
                              &TMainForm::AboutActionExecute};
  int i = 0;
  for (const TCommand& c : kCommands) {
    auto* action = new QAction(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(c.Icon))), QString(), this);
    action->setObjectName(QLatin1String(c.Name));
    this->*(c.Action) = action;
    connect(action, &QAction::triggered, this, handlers[i++]);
    if (action == HelpAction) MainBar->addSeparator();
    MainBar->addAction(action);
  }
}

void TMainForm::CreateGrid() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  GridTable = new QTableView(central);
  GridTable->setObjectName(QStringLiteral("GridTable"));
  GridTable->setModel(FDataSource.get());
  GridTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridTable->setSelectionMode(QAbstractItemView::SingleSelection);
  GridTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
  GridTable->setItemDelegateForColumn(TJPGFileDataSource::colPageNo, new TPageNoDelegate(this));
  GridTable->setSortingEnabled(false);
  GridTable->setAlternatingRowColors(true);
  GridTable->setWordWrap(false);
  GridTable->setTextElideMode(Qt::ElideMiddle);
  GridTable->verticalHeader()->hide();
  GridTable->verticalHeader()->setDefaultSectionSize(GridTable->fontMetrics().height() + 8);
  QHeaderView* header = GridTable->horizontalHeader();
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignCenter);
  header->setStretchLastSection(true);
  header->setMinimumSectionSize(40);
  GridTable->setColumnWidth(TJPGFileDataSource::colPageNo, 64);
  GridTable->setColumnWidth(TJPGFileDataSource::colFile, 680);
  GridTable->setFrameShape(QFrame::NoFrame);
  GridTable->setStyleSheet(QStringLiteral(
      "QTableView { gridline-color: rgb(215, 215, 255); background: white;"
      " alternate-background-color: rgb(242, 242, 242);"
      " selection-background-color: rgb(215, 215, 255); selection-color: palette(window-text); }"
      "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfcfe, stop:1 #e3eaf5);"
      " border: none; border-right: 1px solid #c4d1e6; border-bottom: 1px solid #aebfd9; padding: 4px; color: #1e2a3c; }"));
  layout->addWidget(GridTable, 1);

  // The footer row with the page count under the page column.
  auto* footer = new QFrame(central);
  footer->setObjectName(QStringLiteral("GridFooter"));
  footer->setStyleSheet(QStringLiteral(
      "QFrame#GridFooter { background: #eef2f9; border-top: 1px solid rgb(215, 215, 255);"
      " border-bottom: 1px solid #c4d1e6; }"));
  auto* footerLayout = new QHBoxLayout(footer);
  footerLayout->setContentsMargins(8, 3, 8, 3);
  FFooter = new QLabel(footer);
  FFooter->setObjectName(QStringLiteral("FooterCount"));
  footerLayout->addWidget(FFooter);
  footerLayout->addStretch(1);
  layout->addWidget(footer);
  setCentralWidget(central);

  connect(FDataSource.get(), &QAbstractItemModel::rowsInserted, this, &TMainForm::UpdateFooter);
  connect(FDataSource.get(), &QAbstractItemModel::rowsRemoved, this, &TMainForm::UpdateFooter);
  connect(FDataSource.get(), &QAbstractItemModel::modelReset, this, &TMainForm::UpdateFooter);
}

void TMainForm::InitCaptions() {
  setWindowTitle(ApplicationTitle());
  MainBar->setWindowTitle(QString());
  for (const TCommand& c : kCommands) {
    QAction* action = this->*(c.Action);
    const QString caption = QString::fromLatin1(c.Caption);
    action->setText(caption);
    QString shown = caption.simplified();
    shown.remove(QLatin1Char('&'));
    action->setIconText(shown);
    action->setToolTip(QString::fromLatin1(c.Tip));
    // Tool buttons have no access keys of their own: the marked letter becomes Alt+letter.
    action->setShortcut(QKeySequence::mnemonic(caption));
  }
  HelpAction->setShortcut(QKeySequence::HelpContents);
  // Even widths for the large buttons, as the blanks in the captions intend;
  // the longest caption keeps its own width so that the bar fits the window.
  const int width = MainBar->fontMetrics().horizontalAdvance(QStringLiteral("Remove")) + 34;
  for (QAction* action : MainBar->actions())
    if (auto* button = qobject_cast<QToolButton*>(MainBar->widgetForAction(action))) button->setMinimumWidth(width);

  FDataSource->SetColumnCaptions(QStringLiteral("Page No."), QStringLiteral("JPG File(s)"));
  UpdateFooter();
}

void TMainForm::UpdateFooter() { FFooter->setText(FormatPageCount(FFileList->Count(), QLocale())); }

QString TMainForm::FooterText() const { return FFooter->text(); }

int TMainForm::SelectedIndex() const {
  const QModelIndexList rows = GridTable->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  int row = rows.first().row();
  for (const QModelIndex& index : rows) row = std::min(row, index.row());
  return row < FFileList->Count() ? row : -1;
}

TJPGFile* TMainForm::SelectedFile() const {
  const int index = SelectedIndex();
  return index == -1 ? nullptr : FFileList->Items(index);
}

void TMainForm::AddFile(const QString& path) {
  if (!QFileInfo(path).isFile()) {
    ShowInfo(this, QStringLiteral("Your selected file does not exist."));
    return;
  }
  const std::string filePath = ToPath(path);
  if (FFileList->FindByFileName(filePath) != nullptr) {
    ShowInfo(this, QStringLiteral("Your selected file exists in the list."));
    return;
  }
  try {
    auto entry = std::make_unique<TJPGFile>();
    entry->SetPageNo(FFileList->Count() + 1);
    entry->SetFilePath(filePath);
    Bracket(*FDataSource, [&] { FFileList->Add(std::move(entry)); });
  } catch (const std::exception&) {
    // Only memory can run out here; the list stays as it was.
  }
}

void TMainForm::AddFolder(const QString& folder) {
  std::vector<std::string> found;
  FindFiles(ToPath(folder), {".jpg"}, found);
  for (const std::string& path : found) AddFile(FromPath(path));
}

void TMainForm::FocusFile(const std::string& path) {
  const int count = FFileList->Count();
  if (count == 0) return;
  int row = count - 1;
  for (int i = 0; i < count; ++i)
    if (FFileList->Items(i)->FilePath() == path) {
      row = i;
      break;
    }
  const QModelIndex index = FDataSource->index(row, TJPGFileDataSource::colPageNo);
  GridTable->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
  GridTable->scrollTo(index);
}

void TMainForm::colPageNoPropertiesValidate(QVariant& value, const TJPGFile* entry) {
  const QString text = value.toString().trimmed();
  if (text.isEmpty()) return;
  bool ok = false;
  qlonglong page = text.toLongLong(&ok);
  // Only digits reach here, so a failed conversion means a number too large.
  if (!ok) page = LLONG_MAX;
  if (page <= 0) return;
  const int count = FFileList->Count();
  if (page > count) {
    page = count;
    value = count;
  }
  if (entry == nullptr || FFileList->IndexOf(entry) < 0) return;
  Bracket(*FDataSource, [&] { FFileList->MovePage(static_cast<int>(page), entry); });
}

void TMainForm::MoveSelected(int delta) {
  TJPGFile* file = SelectedFile();
  if (file == nullptr) return;
  const int target = file->PageNo() + delta;
  if (target < 1 || target > FFileList->Count()) return;
  const std::string path = file->FilePath();
  Bracket(*FDataSource, [&] { FFileList->MovePage(target, file); });
  FocusFile(path);
}

void TMainForm::AddActionExecute() {
  QFileDialog dialog(this, QStringLiteral("Add JPG"));
  dialog.setObjectName(QStringLiteral("AddDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("JPEG Files(*.jpg)"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  AddFile(dialog.selectedFiles().first());
}

void TMainForm::AddDirActionExecute() {
  QFileDialog dialog(this, QStringLiteral("Add Folder"), ReadSetting(QStringLiteral("LastFolder")));
  dialog.setObjectName(QStringLiteral("AddFolderDialog"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString folder = dialog.selectedFiles().first();
  WriteSetting(QStringLiteral("LastFolder"), folder);
  AddFolder(folder);
}

void TMainForm::UpActionExecute() { MoveSelected(-1); }

void TMainForm::DownActionExecute() { MoveSelected(+1); }

void TMainForm::DeleteActionExecute() {
  if (SelectedIndex() == -1) return;
  if (!ConfirmYesNo(this, QStringLiteral("Are you sure you want to delete this jpg file?"))) return;
  // The question ran an event loop: read the selection again.
  const int index = SelectedIndex();
  if (index == -1) return;
  Bracket(*FDataSource, [&] { FFileList->Delete(index); });
  Bracket(*FDataSource, [&] { FFileList->Renumber(); });
}

void TMainForm::ClearActionExecute() {
  if (!ConfirmYesNo(this, QStringLiteral("Are you sure you want to clear the list?"))) return;
  Bracket(*FDataSource, [&] { FFileList->Clear(); });
}

void TMainForm::GenActionExecute() {
  if (FFileList->Count() == 0) {
    ShowInfo(this, QStringLiteral("Please add a jpg file at least."));
    return;
  }
  TConfirmConvertForm dialog(this);
  dialog.PrepareDialog();
  if (dialog.exec() != QDialog::Accepted) return;
  const QString title = dialog.DocumentTitle();
  const QString fileName = dialog.OutputFileName();
  ConvertToPDF(fileName, title, dialog.Protection());
}

TConvertResult TMainForm::ConvertToPDF(const QString& fileName, const QString& title,
                                       const TConvertProtection& protection) {
  std::vector<std::string> pictures;
  pictures.reserve(static_cast<std::size_t>(FFileList->Count()));
  for (int i = 0; i < FFileList->Count(); ++i) pictures.push_back(FFileList->Items(i)->FilePath());
  const int total = static_cast<int>(pictures.size());

  // The job runs on this thread; the dialog keeps the window painted and
  // offers Cancel between pictures.
  QProgressDialog progress(this);
  progress.setObjectName(QStringLiteral("ProgressDialog"));
  progress.setWindowTitle(ApplicationTitle());
  progress.setCancelButtonText(QStringLiteral("&Cancel"));
  progress.setRange(0, total);
  progress.setMinimumDuration(400);
  progress.setMinimumWidth(420);
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.setWindowModality(Qt::WindowModal);
  MainBar->setEnabled(false);
  GridTable->setEnabled(false);

  TConvertOptions options;
  options.AutoLaunch = true;
  options.Protection = protection;
  options.OnProgress = [&](int done, int count, const std::string& file) {
    if (FProgressObserver) FProgressObserver(progress, done, count);
    if (done < count)
      progress.setLabelText(QStringLiteral("Converting picture %1 of %2:\n%3")
                                .arg(done + 1)
                                .arg(count)
                                .arg(QFileInfo(FromPath(file)).fileName()));
    else
      progress.setLabelText(QStringLiteral("Writing the PDF file..."));
    progress.setValue(done);
    QCoreApplication::processEvents();
    return !progress.wasCanceled();
  };
  const TConvertResult result = velmora::ConvertToPDF(ToPath(fileName), title.toStdString(), pictures, options);
  progress.hide();
  MainBar->setEnabled(true);
  GridTable->setEnabled(true);

  // The job has written its line to standard output; a desktop user needs to see it.
  if (!result.Success && !result.Cancelled) {
    const QString file = FromPath(result.File);
    const QString reason = QString::fromStdString(result.Message);
    ShowInfo(this, file.isEmpty() ? QStringLiteral("The PDF file was not made: %1").arg(reason)
                                  : QStringLiteral("The PDF file was not made: %1: %2").arg(file, reason));
  }
  return result;
}

void TMainForm::HelpActionExecute() {
  if (FHelp == nullptr) FHelp = new THelpForm(this);
  BringToFront(FHelp);
}

void TMainForm::AboutActionExecute() {
  TAboutForm about(this);
  about.exec();
}

TPageNoDelegate::TPageNoDelegate(TMainForm* form) : QStyledItemDelegate(form), FForm(form) {}

QWidget* TPageNoDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                       const QModelIndex& /*index*/) const {
  auto* editor = new QLineEdit(parent);
  editor->setObjectName(QStringLiteral("PageNoEditor"));
  editor->setAlignment(Qt::AlignCenter);
  editor->setFrame(false);
  editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), editor));
  return editor;
}

void TPageNoDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* edit = qobject_cast<QLineEdit*>(editor);
  // A reload of the grid while editing must not overwrite what is being typed.
  if (edit != nullptr && edit->text().isEmpty()) edit->setText(index.data(Qt::EditRole).toString());
}

void TPageNoDelegate::setModelData(QWidget* editor, QAbstractItemModel* /*model*/, const QModelIndex& index) const {
  auto* edit = qobject_cast<QLineEdit*>(editor);
  if (edit == nullptr || !index.isValid()) return;
  TJPGFileList& list = FForm->FileList();
  if (index.row() >= list.Count()) return;
  QVariant value = edit->text();
  FForm->colPageNoPropertiesValidate(value, list.Items(index.row()));
}

} // namespace velmora
