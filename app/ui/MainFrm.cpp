/*
 * Builds the main window, where the user collects JPG files into a numbered list, reorders them
 * and converts them into one PDF. The file list holds the entries; the data source presents it to
 * the grid, and every change to the list runs inside Bracket so the grid reloads once afterwards.
 * Model and selection signals keep the footer count, the Up/Down/Remove states and the preview
 * pane in step with the list. Toolbar commands come from the kCommands table, and page numbers
 * typed into the grid reach the list through TPageNoDelegate and colPageNoPropertiesValidate.
 * Conversion runs on the GUI thread behind a progress dialog and then hands the PDF to the desktop
 * viewer.
 */
#include "app/ui/MainFrm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QProxyStyle>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unordered_set>

#include "app/FileFolderUtils.h"
#include "app/ui/AboutFrm.h"
#include "app/ui/ConfirmConvertFrm.h"
#include "app/ui/DialogUtils.h"
#include "app/ui/FormUtils.h"
#include "app/ui/HelpFrm.h"
#include "app/ui/JPGFileDataSource.h"
#include "app/ui/PreviewPane.h"
#include "app/ui/Thumbnails.h"
#include "app/ui/RegUtils.h"
#include "app/ui/SingleUtils.h"
#include "platform/Shell.h"

namespace velmora {

namespace {

// Paths are kept as std::string in the list; these two convert through Qt's file-name encoding in
// both directions, so a path from a dialog and a listed path meet in the same byte form.
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// True only for a regular file; stat follows symbolic links, and any stat failure, a missing path
// for one, counts as false.
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

// One toolbar command. Action points at the TMainForm member that receives the created QAction, so
// CreateActions and InitCaptions can fill and caption every command from this table in one loop.
struct TCommand {
  QAction* TMainForm::*Action;
  const char* Name;
  const char* Icon;
  const char* Caption;
  const char* Tip;
  QKeySequence::StandardKey Standard;
  int Extra; // a further key, 0 for none
};

// The captions keep their blanks: they are the texts of the commands. The
// buttons show them trimmed and get equal widths from the layout instead.
const TCommand kCommands[] = {
    {&TMainForm::AddAction, "AddAction", "add", QT_TRANSLATE_NOOP("velmora::TMainForm", "    &Add                      "),
     QT_TRANSLATE_NOOP("velmora::TMainForm", "Add JPG"), QKeySequence::Open, 0},
    {&TMainForm::AddDirAction, "AddDirAction", "addfolder",
     QT_TRANSLATE_NOOP("velmora::TMainForm", "Add &Folder                 "),
     QT_TRANSLATE_NOOP("velmora::TMainForm", "Add Folder"), QKeySequence::UnknownKey,
     (Qt::CTRL | Qt::SHIFT | Qt::Key_O).toCombined()},
    {&TMainForm::UpAction, "UpAction", "up", QT_TRANSLATE_NOOP("velmora::TMainForm", "      &Up                       "),
     QT_TRANSLATE_NOOP("velmora::TMainForm", "Up"), QKeySequence::UnknownKey, (Qt::CTRL | Qt::Key_Up).toCombined()},
    {&TMainForm::DownAction, "DownAction", "down",
     QT_TRANSLATE_NOOP("velmora::TMainForm", "   &Down                    "),
     QT_TRANSLATE_NOOP("velmora::TMainForm", "Down"), QKeySequence::UnknownKey, (Qt::CTRL | Qt::Key_Down).toCombined()},
    {&TMainForm::DeleteAction, "DeleteAction", "remove",
     QT_TRANSLATE_NOOP("velmora::TMainForm", "  &Remove                     "),
     QT_TRANSLATE_NOOP("velmora::TMainForm", "Remove JPG"), QKeySequence::Delete, 0},
    {&TMainForm::ClearAction, "ClearAction", "clear",
     QT_TRANSLATE_NOOP("velmora::TMainForm", "    &Clear                     "),
     QT_TRANSLATE_NOOP("velmora::TMainForm", "Clear all JPGs"), QKeySequence::UnknownKey, 0},
    {&TMainForm::GenAction, "GenAction", "convert", QT_TRANSLATE_NOOP("velmora::TMainForm", "Convert to      &PDF    "),
     QT_TRANSLATE_NOOP("velmora::TMainForm", "Convert to PDF"), QKeySequence::UnknownKey, 0},
    {&TMainForm::HelpAction, "HelpAction", "help", QT_TRANSLATE_NOOP("velmora::TMainForm", "   Help                  "),
     QT_TRANSLATE_NOOP("velmora::TMainForm", "Help"), QKeySequence::HelpContents, 0},
    {&TMainForm::AboutAction, "AboutAction", "about",
     QT_TRANSLATE_NOOP("velmora::TMainForm", "   About                     "),
     QT_TRANSLATE_NOOP("velmora::TMainForm", "About"), QKeySequence::UnknownKey, 0},
};

// The grid's lines take a colour of their own, which the style hands out.
class TGridStyle : public QProxyStyle {
public:
  // Stays invalid until ApplyGridColours sets it; while invalid, the base style's grid colour is
  // used.
  QColor GridLine;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Table_GridLineColor && GridLine.isValid()) return int(GridLine.rgba());
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

QColor Mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace

// Group separators are switched on explicitly because a locale may omit them; a count of 1234 then
// reads "1,234 Page(s)" in an English locale.
QString FormatPageCount(int count, const QLocale& locale) {
  QLocale l = locale;
  l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
  return TMainForm::tr("%1 Page(s)").arg(l.toString(count));
}

// Order matters here: the data source must exist before the grid that shows it, the grid before
// the preview that watches its selection, and the actions and dock before InitCaptions names them.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  LoadResources();
  setObjectName(QStringLiteral("MainForm"));
  QFont f = font();
  SetStandardFont(f);
  setFont(f);
  setWindowIcon(AppIcon(QStringLiteral("app")));

  FFileList = std::make_unique<TJPGFileList>();
  FDataSource = std::make_unique<TJPGFileDataSource>(FFileList.get());

  CreateActions();
  CreateGrid();
  CreatePreview();
  InitCaptions();

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("dxRibbonStatusBar1"));
  setStatusBar(status);

  // The default size is set before RestoreWindow, so a first start centres a window of this size;
  // a saved geometry replaces it otherwise.
  resize(789, 546);
  setMinimumSize(772, 546);
  RestoreWindow();
  UpdateActions();
}

TMainForm::~TMainForm() {
  // The grid lets go of the adapter before the adapter and then the list go.
  if (GridTable) GridTable->setModel(nullptr);
  // Takes back the thumbnail cache and grid pointers that CreatePreview handed over, before the
  // adapter itself is destroyed.
  if (FDataSource) FDataSource->SetThumbnails(nullptr, nullptr);
  FDataSource.reset();
  FFileList.reset();
}

void TMainForm::RestoreWindow() {
  // Where the user left it; the first time, centred on the screen.
  restoreState(ReadSettingBytes(QStringLiteral("WindowState")));
  // restoreGeometry fails on the empty bytes of a first start, which leads on to the centring
  // below.
  if (restoreGeometry(ReadSettingBytes(QStringLiteral("WindowGeometry")))) return;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Geometry and dock state are saved on every close and read back by RestoreWindow on the next
  // start.
  WriteSettingBytes(QStringLiteral("WindowGeometry"), saveGeometry());
  WriteSettingBytes(QStringLiteral("WindowState"), saveState());
  QMainWindow::closeEvent(event);
}

void TMainForm::changeEvent(QEvent* event) {
  // The desktop changed its colours (a dark theme switched on, say).
  if (event->type() == QEvent::PaletteChange && GridTable != nullptr) ApplyGridColours();
  QMainWindow::changeEvent(event);
}

void TMainForm::CreateActions() {
  MainBar = new QToolBar(this);
  MainBar->setObjectName(QStringLiteral("MainBar"));
  MainBar->setMovable(false);
  MainBar->setFloatable(false);
  MainBar->setContextMenuPolicy(Qt::PreventContextMenu);
  MainBar->setIconSize(QSize(32, 32));
  MainBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  addToolBar(Qt::TopToolBarArea, MainBar);

  using Handler = void (TMainForm::*)();
  // The handlers follow the same order as kCommands, and the running index i pairs each command
  // with its slot. A new command needs an entry in both lists at the same position.
  const Handler handlers[] = {&TMainForm::AddActionExecute,    &TMainForm::AddDirActionExecute,
                              &TMainForm::UpActionExecute,     &TMainForm::DownActionExecute,
                              &TMainForm::DeleteActionExecute, &TMainForm::ClearActionExecute,
                              &TMainForm::GenActionExecute,    &TMainForm::HelpActionExecute,
                              &TMainForm::AboutActionExecute};
  int i = 0;
  for (const TCommand& c : kCommands) {
    auto* action = new QAction(AppIcon(QLatin1String(c.Icon)), QString(), this);
    action->setObjectName(QLatin1String(c.Name));
    this->*(c.Action) = action;
    connect(action, &QAction::triggered, this, handlers[i++]);
    // Help and About sit after a separator, apart from the list commands.
    if (action == HelpAction) MainBar->addSeparator();
    MainBar->addAction(action);
  }

  // Quit has no toolbar button. It is added to the window so that Ctrl+Q works, and
  // ApplicationShortcut lets it fire while any window of the program has focus.
  QuitAction = new QAction(this);
  QuitAction->setObjectName(QStringLiteral("QuitAction"));
  QuitAction->setShortcuts(QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)});
  QuitAction->setShortcutContext(Qt::ApplicationShortcut);
  connect(QuitAction, &QAction::triggered, this, &QWidget::close);
  addAction(QuitAction);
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
  GridTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
  GridTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
  // Edits in the page column go through TPageNoDelegate, which moves the entry in the list instead
  // of writing to the model.
  GridTable->setItemDelegateForColumn(TJPGFileDataSource::colPageNo, new TPageNoDelegate(this));
  GridTable->setSortingEnabled(false);
  GridTable->setAlternatingRowColors(true);
  GridTable->setWordWrap(false);
  GridTable->setTextElideMode(Qt::ElideMiddle);
  // Drags within the grid move rows. The data source reports drops through RowsDropped and
  // PathsDropped, which are connected at the end of this method.
  GridTable->setDragEnabled(true);
  GridTable->setAcceptDrops(true);
  GridTable->setDragDropMode(QAbstractItemView::DragDrop);
  GridTable->setDefaultDropAction(Qt::MoveAction);
  GridTable->setDropIndicatorShown(true);
  GridTable->setDragDropOverwriteMode(false);
  GridTable->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GridTable, &QWidget::customContextMenuRequested, this, &TMainForm::ShowGridMenu);
  GridTable->verticalHeader()->hide();
  GridTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  GridTable->setIconSize(QSize(TThumbnails::kSide, TThumbnails::kSide));
  // Each row is as tall as the taller of a text line and a thumbnail, plus 6 pixels.
  GridTable->verticalHeader()->setDefaultSectionSize(std::max(GridTable->fontMetrics().height(), TThumbnails::kSide) + 6);
  QHeaderView* header = GridTable->horizontalHeader();
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignCenter);
  header->setStretchLastSection(true);
  header->setMinimumSectionSize(40);
  GridTable->setColumnWidth(TJPGFileDataSource::colPageNo, 64);
  GridTable->setColumnWidth(TJPGFileDataSource::colFile, 680);
  // The file column takes the room beside the preview; long paths are
  // shortened in the middle instead of scrolling sideways.
  header->setSectionResizeMode(TJPGFileDataSource::colFile, QHeaderView::Stretch);
  GridTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  GridTable->setFrameShape(QFrame::NoFrame);
  // setStyle does not take ownership of the style, so parenting it to the grid makes it go with
  // the grid. ApplyGridColours relies on this being a TGridStyle.
  auto* style = new TGridStyle;
  style->setParent(GridTable);
  GridTable->setStyle(style);
  layout->addWidget(GridTable, 1);

  // The footer row with the page count under the page column.
  auto* footer = new QFrame(central);
  footer->setObjectName(QStringLiteral("GridFooter"));
  footer->setFrameShape(QFrame::StyledPanel);
  footer->setBackgroundRole(QPalette::AlternateBase);
  footer->setAutoFillBackground(true);
  auto* footerLayout = new QHBoxLayout(footer);
  footerLayout->setContentsMargins(8, 3, 8, 3);
  FFooter = new QLabel(footer);
  FFooter->setObjectName(QStringLiteral("FooterCount"));
  footerLayout->addWidget(FFooter);
  footerLayout->addStretch(1);
  layout->addWidget(footer);
  setCentralWidget(central);
  ApplyGridColours();

  // The footer follows every change in the row count. The Up, Down and Remove states follow both
  // the list and the selection.
  connect(FDataSource.get(), &QAbstractItemModel::rowsInserted, this, &TMainForm::UpdateFooter);
  connect(FDataSource.get(), &QAbstractItemModel::rowsRemoved, this, &TMainForm::UpdateFooter);
  connect(FDataSource.get(), &QAbstractItemModel::modelReset, this, &TMainForm::UpdateFooter);
  connect(FDataSource.get(), &QAbstractItemModel::rowsRemoved, this, &TMainForm::UpdateActions);
  connect(FDataSource.get(), &QAbstractItemModel::rowsInserted, this, &TMainForm::UpdateActions);
  connect(FDataSource.get(), &QAbstractItemModel::dataChanged, this, &TMainForm::UpdateActions);
  connect(GridTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TMainForm::UpdateActions);
  // Rows dragged within the grid come back as a move. Dropped paths are inserted at the drop row,
  // and dropped folders are expanded.
  connect(FDataSource.get(), &TJPGFileDataSource::RowsDropped, this, &TMainForm::MoveRows);
  connect(FDataSource.get(), &TJPGFileDataSource::PathsDropped, this,
          [this](const std::vector<std::string>& paths, int insertBefore) { AddPaths(paths, insertBefore); });
}

void TMainForm::CreatePreview() {
  FThumbnails = new TThumbnails(this);
  FDataSource->SetThumbnails(FThumbnails, GridTable);
  auto* dock = new QDockWidget(this);
  dock->setObjectName(QStringLiteral("PreviewDock"));
  dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
  FPreview = new TPreviewPane(FThumbnails, dock);
  FPreview->setMinimumWidth(200);
  dock->setWidget(FPreview);
  addDockWidget(Qt::RightDockWidgetArea, dock);
  // Starts the preview dock 220 pixels wide; RestoreWindow may replace this with the saved state.
  resizeDocks({dock}, {220}, Qt::Horizontal);
  connect(GridTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TMainForm::ShowCurrentPreview);
  // The list changes under the current row too (moves, removals, a clear).
  connect(FDataSource.get(), &QAbstractItemModel::dataChanged, this, &TMainForm::ShowCurrentPreview);
  connect(FDataSource.get(), &QAbstractItemModel::rowsRemoved, this, &TMainForm::ShowCurrentPreview);
}

void TMainForm::ShowCurrentPreview() {
  const QModelIndex current = GridTable->currentIndex();
  // A current index past the end of the list, or no current index at all, clears the preview with
  // an empty path.
  const bool valid = current.isValid() && current.row() < FFileList->Count();
  FPreview->ShowFile(valid ? FFileList->Items(current.row())->FilePath() : std::string());
}

void TMainForm::ApplyGridColours() {
  // The grid's own colours where the desktop is light; in a dark palette the
  // same roles are mixed from the desktop's colours, so that text always
  // stands on a background of the same palette.
  const QPalette desktop = QApplication::palette(GridTable);
  const QColor base = desktop.color(QPalette::Active, QPalette::Base);
  const QColor text = desktop.color(QPalette::Active, QPalette::Text);
  // A white base (lightness 255) under black text counts as light. A dark base, or text lighter
  // than its base, takes the mixed colours.
  const bool light = base.lightness() >= 128 && text.lightness() < base.lightness();
  // In a dark palette, alternate rows lie 7% of the way from base toward text, and the selection
  // lies 45% of the way toward the desktop highlight.
  const QColor alternate = light ? QColor(242, 242, 242) : Mix(base, text, 0.07);
  const QColor selection =
      light ? QColor(215, 215, 255) : Mix(base, desktop.color(QPalette::Active, QPalette::Highlight), 0.45);
  QPalette palette = desktop;
  // The active and inactive groups get the same colours, so the grid looks the same with or
  // without focus. Selected text keeps the plain text colour over the softened selection.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Base, base);
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::AlternateBase, alternate);
    palette.setColor(group, QPalette::Highlight, selection);
    palette.setColor(group, QPalette::HighlightedText, text);
  }
  GridTable->setPalette(palette);
  // The cast holds because CreateGrid installs a TGridStyle before its first call here.
  static_cast<TGridStyle*>(GridTable->style())->GridLine = light ? QColor(215, 215, 255) : Mix(base, selection, 0.8);
  GridTable->viewport()->update();
}

void TMainForm::InitCaptions() {
  setWindowTitle(ApplicationTitle());
  MainBar->setWindowTitle(QString());
  for (const TCommand& c : kCommands) {
    QAction* action = this->*(c.Action);
    // The untranslated caption is looked up in the velmora::TMainForm context, the same context
    // its QT_TRANSLATE_NOOP entry was marked with.
    const QString caption = tr(c.Caption);
    action->setText(caption);
    // The full caption, blanks included, stays as the action's text. The button gets the same
    // words with blanks collapsed and the access mark removed, so "    &Add   " shows as "Add".
    QString shown = caption.simplified();
    shown.remove(QLatin1Char('&'));
    action->setIconText(shown);
    action->setToolTip(tr(c.Tip));
    // Tool buttons have no access keys of their own: the marked letter
    // becomes Alt+letter, beside the usual keys of the command.
    QList<QKeySequence> keys;
    // Keys are collected in this order: access key, then standard bindings, then the extra key.
    // For "&Add" the first key is Alt+A, and ShowGridMenu depends on this order.
    if (const QKeySequence mnemonic = QKeySequence::mnemonic(caption); !mnemonic.isEmpty()) keys << mnemonic;
    if (c.Standard != QKeySequence::UnknownKey) keys << QKeySequence::keyBindings(c.Standard);
    if (c.Extra != 0) keys << QKeySequence(QKeyCombination::fromCombined(c.Extra));
    action->setShortcuts(keys);
  }
  // Even widths for the large buttons, as the blanks in the captions intend;
  // the longest caption keeps its own width so that the bar fits the window.
  const int width = MainBar->fontMetrics().horizontalAdvance(tr("Remove")) + 34;
  for (QAction* action : MainBar->actions())
    if (auto* button = qobject_cast<QToolButton*>(MainBar->widgetForAction(action))) button->setMinimumWidth(width);

  QuitAction->setText(tr("&Quit"));
  // The dock is found by the object name that CreatePreview gave it.
  if (auto* dock = findChild<QDockWidget*>(QStringLiteral("PreviewDock"))) dock->setWindowTitle(tr("Preview"));
  FDataSource->SetColumnCaptions(tr("Page No."), tr("JPG File(s)"));
  UpdateFooter();
}

void TMainForm::UpdateFooter() { FFooter->setText(FormatPageCount(FFileList->Count(), QLocale())); }

void TMainForm::UpdateActions() {
  const std::vector<int> rows = SelectedRows();
  const bool any = !rows.empty();
  // Up has nothing to do only when the selection is the top block of rows,
  // Down when it is the bottom block.
  const int count = static_cast<int>(rows.size());
  // With rows {0,1} selected, back is 1, which equals count-1, so Up is off. With {0,2}, back is
  // 2, so Up stays on because row 2 can still rise.
  UpAction->setEnabled(any && rows.back() != count - 1);
  // With 5 entries and rows {3,4} selected, front is 3, which equals 5-2, so Down is off.
  DownAction->setEnabled(any && rows.front() != FFileList->Count() - count);
  DeleteAction->setEnabled(any);
}

QString TMainForm::FooterText() const { return FFooter->text(); }

QString TMainForm::StatusText() const { return statusBar()->currentMessage(); }

std::vector<int> TMainForm::SelectedRows() const {
  std::vector<int> rows;
  // Selected rows at or past the list's count are dropped. The result is ascending, and
  // UpdateActions and MoveSelected depend on that.
  for (const QModelIndex& index : GridTable->selectionModel()->selectedRows())
    if (index.row() < FFileList->Count()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TMainForm::SelectRows(const std::vector<int>& rows) {
  QItemSelection selection;
  for (int row : rows)
    selection.select(FDataSource->index(row, 0), FDataSource->index(row, FDataSource->columnCount() - 1));
  QItemSelectionModel* model = GridTable->selectionModel();
  // The current index is set with NoUpdate first, so moving it does not change the selection; the
  // select call then replaces the selection.
  if (!rows.empty())
    model->setCurrentIndex(FDataSource->index(rows.front(), TJPGFileDataSource::colPageNo),
                           QItemSelectionModel::NoUpdate);
  // An empty list of rows simply clears the selection.
  model->select(selection, QItemSelectionModel::ClearAndSelect);
  if (!rows.empty()) GridTable->scrollTo(FDataSource->index(rows.front(), 0));
}

int TMainForm::SelectedIndex() const {
  const std::vector<int> rows = SelectedRows();
  // The lowest selected row, or -1 when nothing is selected.
  return rows.empty() ? -1 : rows.front();
}

TJPGFile* TMainForm::SelectedFile() const {
  const int index = SelectedIndex();
  return index == -1 ? nullptr : FFileList->Items(index);
}

void TMainForm::AddFile(const QString& path) {
  // Checked here so that a single missing file gets its own message; AddEntries checks every path
  // again.
  if (!QFileInfo(path).isFile()) {
    ShowInfo(this, tr("Your selected file does not exist."));
    return;
  }
  AddEntries({ToPath(path)}, -1);
}

void TMainForm::AddFolder(const QString& folder) {
  std::vector<std::string> found;
  // FindFiles appends the matching paths it finds under the folder to found.
  FindFiles(ToPath(folder), {".jpg"}, found);
  AddEntries(found, -1);
}

void TMainForm::AddPaths(const std::vector<std::string>& paths, int insertBefore) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    // Folders are expanded into their JPG files. Everything else is passed on unchecked, and
    // AddEntries sorts out what is missing.
    if (IsFolder(path))
      FindFiles(path, {".jpg"}, files);
    else
      files.push_back(path);
  }
  AddEntries(files, insertBefore);
}

void TMainForm::AddEntries(const std::vector<std::string>& files, int insertBefore) {
  std::unordered_set<std::string> listed;
  // listed starts with the current paths. Because new paths are inserted into it as well, a path
  // repeated within the batch counts as a duplicate too.
  for (int i = 0; i < FFileList->Count(); ++i) listed.insert(FFileList->Items(i)->FilePath());
  std::vector<std::string> missing, duplicates;
  std::vector<std::unique_ptr<TJPGFile>> entries;
  for (const std::string& path : files) {
    // A path that is not a regular file is counted as missing before any duplicate check.
    if (!IsFile(path))
      missing.push_back(path);
    else if (!listed.insert(path).second)
      duplicates.push_back(path);
    else {
      auto entry = std::make_unique<TJPGFile>();
      entry->SetFilePath(path);
      entries.push_back(std::move(entry));
    }
  }
  if (!entries.empty()) {
    // first is the row of the first new entry, used below to find the block of added rows.
    const int first = FFileList->Count();
    try {
      // One bracket for the whole batch: the grid reloads once, not per file.
      Bracket(*FDataSource, [&] {
        for (auto& entry : entries) {
          // Page numbers continue from the count: a list of 3 plus two files gives pages 4 and 5.
          entry->SetPageNo(FFileList->Count() + 1);
          FFileList->Add(std::move(entry));
        }
      });
    } catch (const std::exception&) {
      // Only memory can run out here; what was added stays.
    }
    // New rows are appended first and then moved as one block. An insertBefore of -1, or one at or
    // past the old end, leaves them at the bottom; adding 2 files to a list of 3 before row 1
    // moves rows 3 and 4 in front of row 1.
    if (insertBefore >= 0 && insertBefore < first) {
      std::vector<int> added;
      for (int i = first; i < FFileList->Count(); ++i) added.push_back(i);
      MoveRows(added, insertBefore);
    }
  }

  // One message for the whole batch, however many files were left out.
  QStringList lines;
  // A batch of one file gets the short wording. Larger batches name a single left-out file, or
  // give a count such as "3 of your selected files do not exist."
  if (files.size() == 1) {
    if (!missing.empty()) lines << tr("Your selected file does not exist.");
    if (!duplicates.empty()) lines << tr("Your selected file exists in the list.");
  } else {
    if (missing.size() == 1) lines << tr("Your selected file does not exist: %1").arg(FromPath(missing.front()));
    if (missing.size() > 1) lines << tr("%1 of your selected files do not exist.").arg(missing.size());
    if (duplicates.size() == 1)
      lines << tr("Your selected file exists in the list: %1").arg(FromPath(duplicates.front()));
    if (duplicates.size() > 1) lines << tr("%1 of your selected files exist in the list.").arg(duplicates.size());
  }
  if (!lines.isEmpty()) ShowInfo(this, lines.join(QLatin1Char('\n')));
}

void TMainForm::FocusFile(const std::string& path) {
  const int count = FFileList->Count();
  if (count == 0) return;
  // When the path is not in the list, the last row is focused.
  int row = count - 1;
  for (int i = 0; i < count; ++i)
    if (FFileList->Items(i)->FilePath() == path) {
      row = i;
      break;
    }
  const QModelIndex index = FDataSource->index(row, TJPGFileDataSource::colPageNo);
  // Makes the row current and selects the whole row, replacing any earlier selection.
  GridTable->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
  GridTable->scrollTo(index);
}

void TMainForm::colPageNoPropertiesValidate(QVariant& value, const TJPGFile* entry) {
  // An empty entry leaves the page unchanged.
  const QString text = value.toString().trimmed();
  if (text.isEmpty()) return;
  bool ok = false;
  qlonglong page = text.toLongLong(&ok);
  // Only digits reach here, so a failed conversion means a number too large.
  if (!ok) page = LLONG_MAX;
  // Zero is refused. With 5 entries, a typed 9 is clamped to 5 and written back into value, so the
  // caller sees the page actually used.
  if (page <= 0) return;
  const int count = FFileList->Count();
  if (page > count) {
    page = count;
    value = count;
  }
  // The entry may have left the list while the editor was open; in that case only the clamped
  // value is returned.
  if (entry == nullptr || FFileList->IndexOf(entry) < 0) return;
  Bracket(*FDataSource, [&] { FFileList->MovePage(static_cast<int>(page), entry); });
}

void TMainForm::MoveSelected(int delta) {
  const std::vector<int> rows = SelectedRows();
  // A single row moves by its page number and is then found again by its path, because MovePage
  // reorders the list.
  if (rows.size() == 1) {
    TJPGFile* file = FFileList->Items(rows.front());
    const int target = file->PageNo() + delta;
    // A move to before page 1 or past the last page does nothing.
    if (target < 1 || target > FFileList->Count()) return;
    const std::string path = file->FilePath();
    Bracket(*FDataSource, [&] { FFileList->MovePage(target, file); });
    FocusFile(path);
    return;
  }
  if (rows.empty()) return;
  // Each selected row moves by one; a row already at the edge stays, and so
  // do the rows that would have to pass it.
  std::vector<int> moved = rows;
  Bracket(*FDataSource, [&] {
    if (delta < 0) {
      // Rows go up in ascending order, each checked against its neighbour's new position. For
      // {0,1,3}: 0 is at the top, 1 is blocked because moved[0] is still 0, and 3 moves to 2,
      // giving {0,1,2}.
      for (std::size_t i = 0; i < moved.size(); ++i) {
        const int row = moved[i];
        const bool blocked = row == 0 || (i > 0 && moved[i - 1] == row - 1);
        if (!blocked) moved[i] = FFileList->MoveEntries({row}, row - 1).front();
      }
    } else {
      // Going down, the loop runs from the last row, so each row is checked against the already
      // moved row below it. Inserting before row+2 places the row after its lower neighbour.
      for (std::size_t i = moved.size(); i-- > 0;) {
        const int row = moved[i];
        const bool blocked = row == FFileList->Count() - 1 || (i + 1 < moved.size() && moved[i + 1] == row + 1);
        if (!blocked) moved[i] = FFileList->MoveEntries({row}, row + 2).front();
      }
    }
  });
  // The rows keep their selection at their new positions.
  SelectRows(moved);
}

void TMainForm::MoveRows(const std::vector<int>& rows, int insertBefore) {
  std::vector<int> moved;
  // MoveEntries returns the rows the entries now occupy, and those rows become the selection.
  Bracket(*FDataSource, [&] { moved = FFileList->MoveEntries(rows, insertBefore); });
  SelectRows(moved);
}

void TMainForm::ShowGridMenu(const QPoint& pos) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("GridMenu"));
  // The commands themselves carry the blanks of the bar's captions; the menu
  // shows their plain names and keys.
  auto add = [&](QAction* command) {
    // Each menu item triggers the toolbar command itself, so both paths run the same handler.
    QAction* item = menu.addAction(command->icon(), command->text().simplified(), command, &QAction::trigger);
    // When a command has more than one key, the first is its Alt access key, so the menu shows the
    // second: Add shows the Open binding rather than Alt+A.
    item->setShortcut(command->shortcuts().size() > 1 ? command->shortcuts().at(1) : command->shortcut());
    // The enabled state is copied once, when the menu opens.
    item->setEnabled(command->isEnabled());
  };
  add(AddAction);
  add(AddDirAction);
  menu.addSeparator();
  add(UpAction);
  add(DownAction);
  add(DeleteAction);
  menu.addSeparator();
  add(ClearAction);
  add(GenAction);
  // The requested position is in viewport coordinates, so it is mapped through the viewport.
  menu.exec(GridTable->viewport()->mapToGlobal(pos));
}

void TMainForm::AddActionExecute() {
  QFileDialog dialog(this, tr("Add JPG"));
  dialog.setObjectName(QStringLiteral("AddDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilter(tr("JPEG Files(*.jpg)"));
  // A cancelled dialog, or one that returns no files, adds nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QStringList chosen = dialog.selectedFiles();
  // A single file goes through AddFile for its existence message; several go straight to
  // AddEntries.
  if (chosen.size() == 1) {
    AddFile(chosen.first());
    return;
  }
  std::vector<std::string> paths;
  for (const QString& path : chosen) paths.push_back(ToPath(path));
  AddEntries(paths, -1);
}

void TMainForm::AddDirActionExecute() {
  // The dialog opens in the folder used last, and the chosen folder is remembered before its files
  // are added.
  QFileDialog dialog(this, tr("Add Folder"), ReadSetting(QStringLiteral("LastFolder")));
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
  // This count only picks the wording of the question.
  const std::size_t count = SelectedRows().size();
  if (count == 0) return;
  const QString question = count == 1 ? tr("Are you sure you want to delete this jpg file?")
                                      : tr("Are you sure you want to delete these %1 jpg files?").arg(count);
  if (!ConfirmYesNo(this, question)) return;
  // The question ran an event loop: read the selection again.
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // Deletion and renumbering run in separate brackets. Renumbering makes the pages run 1..n again
  // after the gaps that deletion leaves.
  Bracket(*FDataSource, [&] { FFileList->DeleteEntries(rows); });
  Bracket(*FDataSource, [&] { FFileList->Renumber(); });
  // The row that took the place of the first removed one is the next to work on.
  if (FFileList->Count() > 0) SelectRows({std::min(rows.front(), FFileList->Count() - 1)});
}

void TMainForm::ClearActionExecute() {
  if (!ConfirmYesNo(this, tr("Are you sure you want to clear the list?"))) return;
  Bracket(*FDataSource, [&] { FFileList->Clear(); });
}

void TMainForm::GenActionExecute() {
  // An empty list gets a message instead of the convert dialog.
  if (FFileList->Count() == 0) {
    ShowInfo(this, tr("Please add a jpg file at least."));
    return;
  }
  TConfirmConvertForm dialog(this);
  // PrepareDialog fills the dialog before it is shown.
  dialog.PrepareDialog();
  if (dialog.exec() != QDialog::Accepted) return;
  const QString title = dialog.DocumentTitle();
  const QString fileName = dialog.OutputFileName();
  ConvertToPDF(fileName, title, dialog.ConvertOptions());
}

TConvertResult TMainForm::ConvertToPDF(const QString& fileName, const QString& title, TConvertOptions options) {
  // Pictures are passed in list order, which is the page order.
  std::vector<std::string> pictures;
  pictures.reserve(static_cast<std::size_t>(FFileList->Count()));
  for (int i = 0; i < FFileList->Count(); ++i) pictures.push_back(FFileList->Items(i)->FilePath());
  const int total = static_cast<int>(pictures.size());
  statusBar()->clearMessage();

  // The job runs on this thread; the dialog keeps the window painted and
  // offers Cancel between pictures. It is gone before any message shows:
  // its delayed appearance must never cover the message.
  auto progress = std::make_unique<QProgressDialog>(this);
  progress->setObjectName(QStringLiteral("ProgressDialog"));
  progress->setWindowTitle(ApplicationTitle());
  progress->setCancelButtonText(tr("&Cancel"));
  // The range runs from 0 to the picture count, and OnProgress sets the value to the number of
  // pictures done.
  progress->setRange(0, total);
  progress->setMinimumDuration(400);
  progress->setMinimumWidth(420);
  // With auto-reset and auto-close off, reaching the total does not hide the dialog, so the
  // "Writing" label stays until progress.reset below.
  progress->setAutoReset(false);
  progress->setAutoClose(false);
  progress->setWindowModality(Qt::WindowModal);
  // The toolbar and grid are disabled because processEvents runs during the job, and the list must
  // not change under it.
  MainBar->setEnabled(false);
  GridTable->setEnabled(false);

  // The viewer is started here rather than by the job, to learn whether it came up.
  options.AutoLaunch = false;
  // The callback captures the dialog by reference. It is cleared before the dialog is destroyed so
  // that no call can reach a deleted dialog.
  options.OnProgress = [&](int done, int count, const std::string& file) {
    if (FProgressObserver) FProgressObserver(*progress, done, count);
    // With done 0 and count 3, the label reads "Converting picture 1 of 3". Once done reaches
    // count, only the PDF is still being written.
    if (done < count)
      progress->setLabelText(tr("Converting picture %1 of %2:\n%3")
                                 .arg(done + 1)
                                 .arg(count)
                                 .arg(QFileInfo(FromPath(file)).fileName()));
    else
      progress->setLabelText(tr("Writing the PDF file..."));
    progress->setValue(done);
    QCoreApplication::processEvents();
    // Returning false once Cancel has been pressed tells the job to stop.
    return !progress->wasCanceled();
  };
  const TConvertResult result = velmora::ConvertToPDF(ToPath(fileName), title.toStdString(), pictures, options);
  options.OnProgress = nullptr;
  progress.reset();
  MainBar->setEnabled(true);
  GridTable->setEnabled(true);

  if (result.Success) {
    const QString shown = QFileInfo(fileName).fileName();
    const QString wrote = result.Pages == 1 ? tr("Wrote %1, 1 page").arg(shown)
                                            : tr("Wrote %1, %2 pages").arg(shown).arg(result.Pages);
    statusBar()->showMessage(wrote);
    // The viewer's answer may come after the window is gone. QPointer turns that case into a
    // no-op.
    QPointer<TMainForm> self(this);
    ShellOpen(ToPath(fileName), [self, wrote](bool started) {
      // The answer may come from the thread that waited for the viewer.
      QMetaObject::invokeMethod(qApp, [self, wrote, started] {
        if (self) self->ViewerFinished(wrote, started);
      });
    });
  } else if (!result.Cancelled) {
    // The job has written its line to standard output; a desktop user needs to see it.
    const QString file = FromPath(result.File);
    const QString reason = QString::fromStdString(result.Message);
    // The message names the failing file when the job reported one, and otherwise gives only the
    // reason.
    ShowInfo(this, file.isEmpty() ? tr("The PDF file was not made: %1").arg(reason)
                                  : tr("The PDF file was not made: %1: %2").arg(file, reason));
  }
  return result;
}

void TMainForm::ViewerFinished(const QString& wrote, bool started) {
  // A viewer that started leaves the status message as it is; otherwise a hint is appended to it.
  if (started) return;
  statusBar()->showMessage(wrote + QStringLiteral(". ") + tr("No PDF viewer could be started; open the file yourself."));
}

void TMainForm::AttachInstance(TSingleInstance& instance) {
  // Paths sent by another start of the program are added to this list, and an activation brings
  // this window to the front.
  connect(&instance, &TSingleInstance::PathsReceived, this,
          [this](const std::vector<std::string>& paths) { AddPaths(paths); });
  connect(&instance, &TSingleInstance::Activated, this, [this] { BringToFront(this); });
}

void TMainForm::HelpActionExecute() {
  // The help window is created once, kept as a child, and brought forward again on later calls.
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
  // The validator accepts digits only, which is why colPageNoPropertiesValidate treats a failed
  // conversion as an overflow.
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
  // The model argument is not used. The typed text goes to the form, which validates it and moves
  // the entry itself.
  TJPGFileList& list = FForm->FileList();
  if (index.row() >= list.Count()) return;
  QVariant value = edit->text();
  FForm->colPageNoPropertiesValidate(value, list.Items(index.row()));
}

} // namespace velmora
