// The main window driven through its commands, its grid and its dialogs.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QTextBrowser>
#include <QtTest>
#include <cmath>
#include <sys/stat.h>

#include "UiTestSupport.h"
#include "app/ui/AboutFrm.h"
#include "app/ui/ConfirmConvertFrm.h"
#include "app/ui/PasswordSection.h"
#include "app/ui/FormUtils.h"
#include "app/ui/HelpFrm.h"
#include "app/ui/LayoutSection.h"
#include "app/ui/JPGFileDataSource.h"
#include "app/ui/MainFrm.h"
#include "app/ui/PreviewPane.h"
#include "app/ui/Thumbnails.h"
#include "app/ui/RegUtils.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The picture's red channel is its width and its blue channel its height, each cut to 8 bits, so
// pictures of different sizes differ in colour. For example, 1600 x 1200 gives red 64 and blue
// 176. Any subfolders in the name are created first.
QString Picture(const QTemporaryDir& dir, const QString& name, int width = 64, int height = 48) {
  const QString path = dir.filePath(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  WriteFile(path.toStdString(), MakeJpeg(width, height, JpegKind::Baseline, uint8_t(width), 90, uint8_t(height)));
  return path;
}

// File names of the list in order, and whether the page numbers read 1..N.
QStringList Names(TMainForm& form) {
  // A row whose PageNo is not its row + 1 adds a marker entry, so one comparison with a plain list
  // of names also checks the numbering.
  QStringList names;
  for (int i = 0; i < form.FileList().Count(); ++i) {
    const TJPGFile* f = form.FileList().Items(i);
    names << QFileInfo(QString::fromStdString(f->FilePath())).fileName();
    if (f->PageNo() != i + 1) names << QStringLiteral("<page %1 at row %2>").arg(f->PageNo()).arg(i);
  }
  return names;
}

// The cell is read through the grid's model, as the view shows it. Column 0 holds the page number
// and column 1 the path.
QString Cell(TMainForm& form, int row, int column) {
  return form.Grid()->model()->index(row, column).data().toString();
}

void SelectRow(TMainForm& form, int row) {
  form.Grid()->setCurrentIndex(form.Grid()->model()->index(row, 0));
}

int CurrentRow(TMainForm& form) { return form.Grid()->currentIndex().row(); }

// Relative luminance and contrast ratio as the web's accessibility rules define them.
double Luminance(QColor c) {
  // This is the sRGB channel linearisation with the 0.03928 threshold. For example, 0.5 becomes
  // ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The ratio runs from 1 to 21; white against black gives (1 + 0.05) / (0 + 0.05) = 21.
double Contrast(QColor a, QColor b) {
  double la = Luminance(a), lb = Luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

// The contrast between a rendered cell's background (its commonest colour)
// and the pixel of its text that stands out most.
double CellContrast(QTableView* grid, int row, int column) {
  // The grab is taken from the viewport, whose coordinates visualRect uses. The rectangle is
  // shrunk by 2 pixels on each side so that pixels at the cell's edge are left out.
  const QImage image = grid->viewport()->grab().toImage();
  const QRect cell = grid->visualRect(grid->model()->index(row, column)).adjusted(2, 2, -2, -2);
  QHash<QRgb, int> counts;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x) ++counts[image.pixel(x, y)];
  // The background is the colour with the highest pixel count; when counts tie, the first one met
  // in the hash wins.
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) {
      most = it.value();
      background = it.key();
    }
  // The result starts at 1, so a cell of one colour, with no text drawn, scores 1 and fails any
  // check above it.
  double best = 1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    best = std::max(best, Contrast(QColor(background), QColor(it.key())));
  return best;
}

// Sends a drag of data over the grid and drops it at pos, as a file manager or the grid itself would.
bool Drop(TMainForm& form, QMimeData* data, QPoint pos, Qt::DropAction action) {
  // The events go to the viewport in the order a real drag produces. When the move is refused, no
  // drop is sent and the result is false.
  QWidget* viewport = form.Grid()->viewport();
  QDragEnterEvent enter(pos, action, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(pos, action, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(pos, action, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  return drop.isAccepted();
}

// The point just inside the top edge of a row: a drop there lands before the row.
QPoint AboveRow(TMainForm& form, int row) {
  // The point is in column 1, 20 pixels in and 1 pixel below the row's top edge.
  return form.Grid()->visualRect(form.Grid()->model()->index(row, 1)).topLeft() + QPoint(20, 1);
}

// Any visible QProgressDialog among the top-level widgets counts.
bool ProgressVisible() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QProgressDialog*>(w) != nullptr && w->isVisible()) return true;
  return false;
}

// Only standard output is kept; the exit code and error output are dropped.
QString Run(const QString& command) {
  return QString::fromStdString(test::Run(command.toStdString()).Out);
}

} // namespace

class MainFrmTest : public QObject {
  Q_OBJECT

private slots:
  // Every slot starts from a fresh profile, recorders, scratch folder and main window. The model
  // tester is a child of the form, so it is deleted with the form, and until then it reports any
  // broken model rule as a QtTest failure. Key tests need an active window, so the slot waits for
  // one.
  void init() {
    FProfile = std::make_unique<TScratchProfile>();
    FMessages = std::make_unique<TMessageRecorder>();
    FLaunches = std::make_unique<TLaunchRecorder>();
    FDir = std::make_unique<QTemporaryDir>();
    FForm = std::make_unique<TMainForm>();
    new QAbstractItemModelTester(FForm->DataSource(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 FForm.get());
    FForm->show();
    QVERIFY(QTest::qWaitForWindowActive(FForm.get()));
  }

  // The objects are released in the reverse of their creation order, so the form goes before the
  // profile, recorders and folder it was built among.
  void cleanup() {
    FForm.reset();
    FDir.reset();
    FLaunches.reset();
    FMessages.reset();
    FProfile.reset();
  }

  void startsEmpty() {
    QCOMPARE(FForm->windowTitle(), QStringLiteral("Velmora JPG to PDF Converter"));
    QCOMPARE(FForm->FooterText(), QStringLiteral("0 Page(s)"));
    QCOMPARE(FForm->Grid()->model()->rowCount(), 0);
    QCOMPARE(FForm->Grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Page No."));
    QCOMPARE(FForm->Grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("JPG File(s)"));
    QVERIFY(FForm->width() >= 780 - 8 && FForm->minimumHeight() > 0);
  }

  // The count is grouped even in the C locale, so 1000 becomes "1,000", and the German locale
  // groups with ".", so 1234 becomes "1.234".
  void footerCountsWithThousandsSeparators_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "C" << "0 Page(s)";
    QTest::newRow("three") << 3 << "C" << "3 Page(s)";
    QTest::newRow("thousands") << 1234567 << "en_US" << "1,234,567 Page(s)";
    QTest::newRow("C locale groups too") << 1000 << "C" << "1,000 Page(s)";
    QTest::newRow("german") << 1234 << "de_DE" << "1.234 Page(s)";
  }

  void footerCountsWithThousandsSeparators() {
    QFETCH(int, count);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(FormatPageCount(count, QLocale(locale)), text);
  }

  // With every confirmation answered No, Alt+C only asks its question and Alt+P, on an empty list,
  // only tells. After two files are added, Alt+U moves row 1 up and Alt+D moves it back, which
  // works because the moved row stays selected. Alt+R asks and, answered No, removes nothing.
  void accessKeysRunTheCommands() {
    // The marked letters of the captions work with Alt, as in the captions.
    FMessages->Answer = false;
    QTest::keyClick(FForm.get(), Qt::Key_C, Qt::AltModifier);
    QCOMPARE(FMessages->Texts, QStringList{"Are you sure you want to clear the list?"});
    QTest::keyClick(FForm.get(), Qt::Key_P, Qt::AltModifier);
    QCOMPARE(FMessages->Texts.last(), QStringLiteral("Please add a jpg file at least."));
    for (const char* name : {"a.jpg", "b.jpg"}) FForm->AddFile(Picture(*FDir, name));
    SelectRow(*FForm, 1);
    QTest::keyClick(FForm.get(), Qt::Key_U, Qt::AltModifier);
    QCOMPARE(Names(*FForm), (QStringList{"b.jpg", "a.jpg"}));
    QTest::keyClick(FForm.get(), Qt::Key_D, Qt::AltModifier);
    QCOMPARE(Names(*FForm), (QStringList{"a.jpg", "b.jpg"}));
    QTest::keyClick(FForm.get(), Qt::Key_R, Qt::AltModifier);
    QCOMPARE(FMessages->Texts.last(), QStringLiteral("Are you sure you want to delete this jpg file?"));
    QCOMPARE(FForm->DeleteAction->text(), QStringLiteral("  &Remove                     "));
    QCOMPARE(FForm->DeleteAction->toolTip(), QStringLiteral("Remove JPG"));
  }

  // Adding the same path again, a missing path or a folder each gives an info message owned by the
  // main window, and only the first add changes the list.
  void addFileReportsMissingAndListed() {
    const QString a = Picture(*FDir, "a.jpg");
    const QString upper = Picture(*FDir, "A.jpg");
    FForm->AddFile(a);
    QCOMPARE(FForm->FooterText(), QStringLiteral("1 Page(s)"));
    QCOMPARE(Cell(*FForm, 0, 0), QStringLiteral("1"));
    QCOMPARE(Cell(*FForm, 0, 1), a);
    QVERIFY(FMessages->Texts.isEmpty());

    FForm->AddFile(a);
    FForm->AddFile(FDir->filePath("missing.jpg"));
    FForm->AddFile(FDir->path()); // a folder is not a file
    QCOMPARE(FMessages->Texts, (QStringList{"Your selected file exists in the list.",
                                            "Your selected file does not exist.",
                                            "Your selected file does not exist."}));
    QCOMPARE(FMessages->Owners.front(), FForm.get());
    QCOMPARE(FMessages->Kinds.front(), mkInfo);
    QCOMPARE(FForm->FileList().Count(), 1);

    // Another letter case is another file here.
    FForm->AddFile(upper);
    QCOMPARE(Names(*FForm), (QStringList{"a.jpg", "A.jpg"}));
    QCOMPARE(FForm->FooterText(), QStringLiteral("2 Page(s)"));
  }

  void addThroughTheOpenDialog() {
    const QString a = Picture(*FDir, "pick.jpg");
    QStringList filters;
    TModalAnswer done([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog != nullptr);
      filters = dialog->nameFilters();
      dialog->selectFile(a);
      Accept(dialog);
    });
    FForm->AddAction->trigger();
    QVERIFY(*done);
    QCOMPARE(filters, QStringList{QStringLiteral("JPEG Files(*.jpg)")});
    QCOMPARE(Names(*FForm), QStringList{"pick.jpg"});

    // Cancelling the dialog adds nothing.
    TModalAnswer cancelled([](QWidget* w) { QMetaObject::invokeMethod(w, "reject"); });
    FForm->AddAction->trigger();
    QVERIFY(*cancelled);
    QCOMPARE(FForm->FileList().Count(), 1);
  }

  // The folder dialog opens at LastFolder, and the folder chosen replaces it. The expected order
  // shows how the scan behaves. Files directly in the folder come before those in subfolders,
  // A.JPG before b.jpg. ".JPG" counts, while ".jpeg" and the hidden file are skipped. The
  // already-listed d.jpg is named in one message. New files are appended after the rows already
  // there.
  void addFolderAppendsInScanOrderAndRemembersIt() {
    const QString tree = FDir->filePath("tree");
    Picture(*FDir, "tree/b.jpg");
    Picture(*FDir, "tree/A.JPG");
    Picture(*FDir, "tree/skip.jpeg");
    Picture(*FDir, "tree/sub/c.jpg");
    Picture(*FDir, "tree/.hidden.jpg");
    const QString listed = Picture(*FDir, "tree/sub/d.jpg");
    const QString first = Picture(*FDir, "first.jpg");
    FForm->AddFile(first);
    FForm->AddFile(listed);
    WriteSetting("LastFolder", FDir->path());

    QString startFolder;
    TModalAnswer done([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog != nullptr);
      startFolder = dialog->directory().absolutePath();
      dialog->setDirectory(tree);
      Accept(dialog);
    });
    FForm->AddDirAction->trigger();
    QVERIFY(*done);
    QCOMPARE(startFolder, QFileInfo(FDir->path()).absoluteFilePath());
    QCOMPARE(ReadSetting("LastFolder"), tree);
    QCOMPARE(FMessages->Texts, QStringList{"Your selected file exists in the list: " + listed});
    QCOMPARE(Names(*FForm), (QStringList{"first.jpg", "d.jpg", "A.JPG", "b.jpg", "c.jpg"}));
    QCOMPARE(FForm->FooterText(), QStringLiteral("5 Page(s)"));
  }

  // Up and Down keep the moved row current and selected. Up on row 0 and Down on the last row
  // change nothing.
  void upAndDownKeepTheMovedRowSelected() {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) FForm->AddFile(Picture(*FDir, name));
    SelectRow(*FForm, 1);
    FForm->UpAction->trigger();
    QCOMPARE(Names(*FForm), (QStringList{"b.jpg", "a.jpg", "c.jpg"}));
    QCOMPARE(CurrentRow(*FForm), 0);
    QCOMPARE(FForm->SelectedIndex(), 0);

    FForm->UpAction->trigger(); // already page 1
    QCOMPARE(Names(*FForm), (QStringList{"b.jpg", "a.jpg", "c.jpg"}));

    FForm->DownAction->trigger();
    FForm->DownAction->trigger();
    QCOMPARE(Names(*FForm), (QStringList{"a.jpg", "c.jpg", "b.jpg"}));
    QCOMPARE(CurrentRow(*FForm), 2);
    QCOMPARE(FForm->SelectedIndex(), 2);
    QCOMPARE(Cell(*FForm, 2, 0), QStringLiteral("3"));

    FForm->DownAction->trigger(); // already the last page
    QCOMPARE(Names(*FForm), (QStringList{"a.jpg", "c.jpg", "b.jpg"}));

    // With nothing selected, Up, Down and Remove do nothing and ask nothing.
    FForm->Grid()->clearSelection();
    FForm->UpAction->trigger();
    FForm->DownAction->trigger();
    FForm->DeleteAction->trigger();
    QCOMPARE(Names(*FForm), (QStringList{"a.jpg", "c.jpg", "b.jpg"}));
    QVERIFY(FMessages->Texts.isEmpty());
  }

  // Row 1 ("b") gets the typed number as its new page. "0" and its own number leave the order
  // alone. A number above the count, even one too large for an int, moves the row to the end.
  // "x3y" ends as "3" does, because the letters are not taken.
  void typingAPageNumber_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("zero changes nothing") << "0" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("own number") << "2" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("to the front") << "1" << QStringList{"b", "a", "c", "d"};
    QTest::newRow("further down") << "3" << QStringList{"a", "c", "b", "d"};
    QTest::newRow("above the count") << "9" << QStringList{"a", "c", "d", "b"};
    QTest::newRow("too large for a number") << "99999999999999999999" << QStringList{"a", "c", "d", "b"};
    QTest::newRow("letters are refused") << "x3y" << QStringList{"a", "c", "b", "d"};
  }

  void typingAPageNumber() {
    QFETCH(QString, typed);
    QFETCH(QStringList, order);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) FForm->AddFile(Picture(*FDir, name));
    FForm->Grid()->setFocus();
    SelectRow(*FForm, 1);
    // Typing on the row opens the page-number editor with the first key.
    QTest::keyClick(FForm->Grid(), typed.at(0).toLatin1());
    auto* editor = FForm->Grid()->viewport()->findChild<QLineEdit*>("PageNoEditor");
    QVERIFY(editor != nullptr);
    QTest::keyClicks(editor, typed.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits a line edit's value through a queued call.
    QTRY_VERIFY(FForm->Grid()->viewport()->findChild<QLineEdit*>("PageNoEditor") == nullptr);

    QStringList expected;
    for (const QString& name : order) expected << name + ".jpg";
    QCOMPARE(Names(*FForm), expected);
    // Row 1 stays current even when the edited row moved elsewhere.
    QCOMPARE(CurrentRow(*FForm), 1); // the cursor stays where the user typed
    for (int row = 0; row < 4; ++row) QCOMPARE(Cell(*FForm, row, 0), QString::number(row + 1));
    QVERIFY(FMessages->Texts.isEmpty());
  }

  // The validate hook is called directly. With 3 rows, the value 7 is written back as 3, and row 0
  // moves to the end.
  void numberAboveTheCountBecomesTheCount() {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) FForm->AddFile(Picture(*FDir, name));
    QVariant value = QStringLiteral("7");
    FForm->colPageNoPropertiesValidate(value, FForm->FileList().Items(0));
    QCOMPARE(value.toInt(), 3);
    QCOMPARE(Names(*FForm), (QStringList{"b.jpg", "c.jpg", "a.jpg"}));
  }

  // Answered No, the question is of kind mkConfirm and nothing is removed. Answered Yes, the row
  // goes and the rows below are renumbered.
  void removeAsksAndRenumbers() {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) FForm->AddFile(Picture(*FDir, name));
    SelectRow(*FForm, 1);
    FMessages->Answer = false;
    FForm->DeleteAction->trigger();
    QCOMPARE(FMessages->Texts, QStringList{"Are you sure you want to delete this jpg file?"});
    QCOMPARE(FMessages->Kinds.front(), mkConfirm);
    QCOMPARE(FForm->FileList().Count(), 4);

    FMessages->Answer = true;
    FForm->DeleteAction->trigger();
    QCOMPARE(Names(*FForm), (QStringList{"a.jpg", "c.jpg", "d.jpg"}));
    for (int row = 0; row < 3; ++row) QCOMPARE(Cell(*FForm, row, 0), QString::number(row + 1));
    QCOMPARE(FForm->FooterText(), QStringLiteral("3 Page(s)"));

    // The last row, then the only one.
    SelectRow(*FForm, 2);
    FForm->DeleteAction->trigger();
    SelectRow(*FForm, 0);
    FForm->DeleteAction->trigger();
    SelectRow(*FForm, 0);
    FForm->DeleteAction->trigger();
    QCOMPARE(FForm->FileList().Count(), 0);
    QCOMPARE(FForm->FooterText(), QStringLiteral("0 Page(s)"));
  }

  // Clear asks even on an empty list, and a No keeps the rows; three triggers give exactly three
  // questions.
  void clearAsksEvenWhenEmpty() {
    FMessages->Answer = false;
    FForm->ClearAction->trigger();
    QCOMPARE(FMessages->Texts, QStringList{"Are you sure you want to clear the list?"});

    for (const char* name : {"a.jpg", "b.jpg"}) FForm->AddFile(Picture(*FDir, name));
    FForm->ClearAction->trigger();
    QCOMPARE(FForm->FileList().Count(), 2);
    FMessages->Answer = true;
    FForm->ClearAction->trigger();
    QCOMPARE(FForm->FileList().Count(), 0);
    QCOMPARE(FForm->Grid()->model()->rowCount(), 0);
    QCOMPARE(FForm->FooterText(), QStringLiteral("0 Page(s)"));
    QCOMPARE(FMessages->Texts.size(), 3);
  }

  // With an empty list, the convert dialog must never open.
  void convertWithAnEmptyListOnlyTells() {
    TModalAnswer dialogOpened([](QWidget* w) { QMetaObject::invokeMethod(w, "reject"); });
    FForm->GenAction->trigger();
    QCOMPARE(FMessages->Texts, QStringList{"Please add a jpg file at least."});
    QVERIFY(!*dialogOpened);
  }

  // The slot is skipped without the poppler and qpdf tools. The files are added tall, wide,
  // square, and Up on row 1 makes the order wide, tall, square. The inner TModalAnswer handles the
  // save dialog opened from inside the convert dialog. The title is stored untrimmed but written
  // to the PDF trimmed. The finished file is handed to the launcher.
  void convertFromTheWindow() {
    if (!HaveProgram("pdfinfo") || !HaveProgram("qpdf") || !HaveProgram("pdfimages")) QSKIP("needs poppler and qpdf");
    const QString wide = Picture(*FDir, "wide.jpg", 120, 40);
    const QString tall = Picture(*FDir, "tall.jpg", 30, 90);
    const QString square = Picture(*FDir, "square.jpg", 50, 50);
    for (const QString& p : {tall, wide, square}) FForm->AddFile(p);
    SelectRow(*FForm, 1);
    FForm->UpAction->trigger(); // wide, tall, square

    const QString output = FDir->filePath("album.pdf");
    TModalAnswer done([&](QWidget* w) {
      auto* dialog = qobject_cast<TConfirmConvertForm*>(w);
      QVERIFY(dialog != nullptr);
      TModalAnswer saved([&](QWidget* save) {
        qobject_cast<QFileDialog*>(save)->selectFile(FDir->filePath("album"));
        Accept(save);
      });
      QTest::mouseClick(dialog->btnFileName, Qt::LeftButton);
      QVERIFY(*saved);
      QTest::keyClicks(dialog->edtTiTle, "  Holiday  ");
      QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    FForm->GenAction->trigger();
    QVERIFY(*done);
    QVERIFY2(FMessages->Texts.isEmpty(), qPrintable(FMessages->Texts.join('\n')));
    QCOMPARE(ReadSetting("LastFileName"), output);
    QCOMPARE(ReadSetting("LastTitle"), QStringLiteral("  Holiday  "));
    QCOMPARE(FLaunches->Targets, std::vector<std::string>{output.toStdString()});

    const QString q = QString::fromStdString(Quote(output.toStdString()));
    QCOMPARE(test::Run(("qpdf --check " + q).toStdString()).ExitCode, 0);
    const QString info = Run("pdfinfo " + q);
    QVERIFY2(info.contains(QRegularExpression("Title:\\s+Holiday\\n")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Subject:\\s+Holiday\\n")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+3\\n")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+310 x 310 pts")), qPrintable(info));
    // The pictures' bytes, page by page, in the list's order.
    const QString prefix = FDir->filePath("img");
    QCOMPARE(test::Run(("pdfimages -j " + q + " " + QString::fromStdString(Quote(prefix.toStdString()))).toStdString()).ExitCode, 0);
    const QStringList order{wide, tall, square};
    for (int i = 0; i < 3; ++i)
      QVERIFY2(ReadFile(QStringLiteral("%1-%2.jpg").arg(prefix).arg(i, 3, 10, QLatin1Char('0')).toStdString()) ==
                   ReadFile(order[i].toStdString()),
               qPrintable(order[i]));
  }

  // The password typed in the dialog locks the file with AES-256.
  void convertWithAPasswordFromTheWindow() {
    // The output opens with the typed password, and qpdf reports R = 6, the AES-256 revision.
    // Checking without the password fails.
    if (!HaveProgram("qpdf")) QSKIP("needs qpdf");
    FForm->AddFile(Picture(*FDir, "a.jpg"));
    const QString output = FDir->filePath("locked.pdf");
    WriteSetting("LastFileName", output);
    WriteSetting("LastTitle", "Locked");
    TModalAnswer done([&](QWidget* w) {
      auto* dialog = qobject_cast<TConfirmConvertForm*>(w);
      QVERIFY(dialog != nullptr);
      dialog->grpPassword->setChecked(true);
      QTest::keyClicks(dialog->grpPassword->edtPassword, "open sesame");
      QTest::keyClicks(dialog->grpPassword->edtRepeat, "open sesame");
      QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    FForm->GenAction->trigger();
    QVERIFY(*done);
    QVERIFY2(FMessages->Texts.isEmpty(), qPrintable(FMessages->Texts.join('\n')));
    const std::string q = Quote(output.toStdString());
    const RunResult shown = test::Run("qpdf --show-encryption --password='open sesame' " + q);
    QCOMPARE(shown.ExitCode, 0);
    QVERIFY2(QString::fromStdString(shown.Out).contains("R = 6"), shown.Out.c_str());
    QVERIFY(test::Run("qpdf --check " + q).ExitCode != 0);
  }

  // Cancel in the convert dialog leaves no output file and starts no viewer.
  void cancelledDialogConvertsNothing() {
    FForm->AddFile(Picture(*FDir, "a.jpg"));
    WriteSetting("LastFileName", FDir->filePath("out.pdf"));
    WriteSetting("LastTitle", "Kept");
    TModalAnswer done([](QWidget* w) {
      QTest::mouseClick(qobject_cast<TConfirmConvertForm*>(w)->btnCancel, Qt::LeftButton);
    });
    FForm->GenAction->trigger();
    QVERIFY(*done);
    QVERIFY(!QFileInfo::exists(FDir->filePath("out.pdf")));
    QVERIFY(FLaunches->Targets.empty());
  }

  // One listed file is gone from disk, so the conversion fails with one single-line info message
  // naming it. The existing output keeps its old contents, and no output is created where none
  // existed.
  void failedConversionIsShown() {
    const QString a = Picture(*FDir, "a.jpg");
    const QString gone = Picture(*FDir, "gone.jpg");
    FForm->AddFile(a);
    FForm->AddFile(gone);
    QFile::remove(gone);
    const QString output = FDir->filePath("out.pdf");
    WriteFile(output.toStdString(), "old contents");

    const TConvertResult result = FForm->ConvertToPDF(output, "Title");
    QVERIFY(!result.Success);
    QCOMPARE(FMessages->Texts.size(), 1);
    QCOMPARE(FMessages->Kinds.front(), mkInfo);
    QVERIFY2(FMessages->Texts.front().contains(gone), qPrintable(FMessages->Texts.front()));
    QVERIFY(!FMessages->Texts.front().contains('\n'));
    QVERIFY(FLaunches->Targets.empty());
    QCOMPARE(QString::fromStdString(ReadFile(output.toStdString())), QStringLiteral("old contents"));
    FMessages->Reset();
    FForm->ConvertToPDF(FDir->filePath("fresh.pdf"), "Title");
    QCOMPARE(FMessages->Texts.size(), 1);
    QVERIFY(!QFileInfo::exists(FDir->filePath("fresh.pdf")));

    // An output folder that does not exist is reported the same way.
    FMessages->Reset();
    // The list is edited directly and the model refreshed by hand, so the grid matches before the
    // next conversion.
    FForm->FileList().Delete(1);
    FForm->DataSource()->Refresh();
    FForm->ConvertToPDF(FDir->filePath("no/such/folder/out.pdf"), "Title");
    QCOMPARE(FMessages->Texts.size(), 1);
    QVERIFY2(FMessages->Texts.front().contains("no/such/folder"), qPrintable(FMessages->Texts.front()));
    QVERIFY(FForm->Bar()->isEnabled()); // the window is usable again
  }

  // The observer cancels when the count of converted pictures equals cancelAt. With 3, all
  // pictures are done and the cancel comes before the output is written.
  void cancelLeavesNoFileAndKeepsAnOldOne_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("new file, first picture") << false << 0;
    QTest::newRow("new file, second picture") << false << 1;
    QTest::newRow("old file, before writing") << true << 3;
  }

  void cancelLeavesNoFileAndKeepsAnOldOne() {
    QFETCH(bool, existing);
    QFETCH(int, cancelAt);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) FForm->AddFile(Picture(*FDir, name));
    const QString output = FDir->filePath("out.pdf");
    if (existing) WriteFile(output.toStdString(), "old contents");
    QStringList labels;
    // Labels are recorded only once at least one picture is done. The first label names the
    // picture being converted, as "Converting picture 1 of 3:\na.jpg" shows.
    FForm->SetProgressObserver([&](QProgressDialog& dialog, int done, int total) {
      QCOMPARE(total, 3);
      QCOMPARE(dialog.maximum(), 3);
      if (done > 0) labels << dialog.labelText();
      if (done == cancelAt) dialog.cancel();
    });
    const TConvertResult result = FForm->ConvertToPDF(output, "Title");
    QVERIFY(result.Cancelled);
    QVERIFY(FMessages->Texts.isEmpty());
    QVERIFY(FLaunches->Targets.empty());
    if (existing) {
      QCOMPARE(QString::fromStdString(ReadFile(output.toStdString())), QStringLiteral("old contents"));
      QCOMPARE(labels.first(), QStringLiteral("Converting picture 1 of 3:\na.jpg"));
    } else {
      QVERIFY(!QFileInfo::exists(output));
    }
    // No temporary or partial output may remain, hidden or not. Only the old file, when there was
    // one, matches.
    QCOMPARE(QDir(FDir->path()).entryList({"*.pdf*", ".*pdf*"}, QDir::Files | QDir::Hidden).size(), existing ? 1 : 0);
  }

  // Help opens a THelpForm child of the main window showing the page's text without starting any
  // external program; a second trigger reuses the same window.
  void helpShowsTheShippedPage() {
    FForm->HelpAction->trigger();
    auto* help = FForm->findChild<THelpForm*>();
    QVERIFY(help != nullptr);
    QVERIFY(help->isVisible());
    QVERIFY(help->Browser()->toPlainText().contains("Add Folder"));
    QVERIFY(FLaunches->Targets.empty());
    FForm->HelpAction->trigger(); // the same window again
    QCOMPARE(FForm->findChildren<THelpForm*>().size(), 1);
  }

  // TimerTimer is called directly, and the loop stops after 20 steps even if fading never ends.
  // The alpha rises by 25 per tick and ends after ten ticks, the last going from 225 to 255, where
  // the opacity is 1.
  void aboutBoxFadesIn() {
    TAboutForm about(FForm.get());
    about.show(); // showing starts from transparent, whatever the timer did before
    QCOMPARE(about.Alpha(), 0);
    QCOMPARE(about.windowOpacity(), 0.0);
    std::vector<int> steps;
    while (about.Fading() && steps.size() < 20) {
      about.TimerTimer(); // driven here rather than by waiting for the timer
      steps.push_back(about.Alpha());
    }
    QCOMPARE(steps, (std::vector<int>{25, 50, 75, 100, 125, 150, 175, 200, 225, 255}));
    QCOMPARE(about.windowOpacity(), 1.0);
  }

  // The about box has a fixed size of 336 x 231. Double-clicking the e-mail label launches a
  // mailto: link to the support address.
  void aboutBoxFromTheWindow() {
    QString title, version, name;
    TModalAnswer done([&](QWidget* w) {
      auto* about = qobject_cast<TAboutForm*>(w);
      QVERIFY(about != nullptr);
      title = about->windowTitle();
      name = about->lblName->text();
      version = about->lblVersion->text();
      QCOMPARE(about->size(), QSize(336, 231));
      QTest::mouseDClick(about->lblEmail, Qt::LeftButton);
      QTest::mouseClick(about->btnOK, Qt::LeftButton);
    });
    FForm->AboutAction->trigger();
    QVERIFY(*done);
    QCOMPARE(title, QStringLiteral("About Velmora JPG to PDF Converter"));
    QCOMPARE(name, QStringLiteral("Velmora JPG to PDF Converter"));
    QCOMPARE(version, QStringLiteral("Standard Version 1.1 (Build 1.1.2.6)"));
    QCOMPARE(FLaunches->Targets, std::vector<std::string>{"mailto:" + TAboutForm::SupportEmail().toStdString()});
  }


  // The message recorder runs WhileShown while the error message is up. It pumps events every 20
  // ms for 800 ms and notes any visible progress dialog. A further 100 ms after the conversion
  // returns checks that none comes up late.
  void aFailingConversionShowsOnlyTheErrorBox() {
    FForm->AddFile(Picture(*FDir, "a.jpg"));
    const QString gone = Picture(*FDir, "gone.jpg");
    FForm->AddFile(gone);
    QFile::remove(gone);
    // The failure comes at once; the progress window's delay runs out while
    // the message is up, and it must not come up over it.
    bool progressSeen = false;
    FMessages->WhileShown = [&] {
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < 800) {
        QTest::qWait(20);
        progressSeen = progressSeen || ProgressVisible();
      }
    };
    const TConvertResult result = FForm->ConvertToPDF(FDir->filePath("out.pdf"), "Title");
    QVERIFY(!result.Success);
    QCOMPARE(FMessages->Texts.size(), 1);
    QVERIFY(!progressSeen);
    QTest::qWait(100);
    QVERIFY(!ProgressVisible());
  }

  // Folders of 50 'd's are added until the path reaches 240 characters, and the file name then
  // fills it to exactly 300. For example, from a 20-character scratch path, five folders make 275
  // characters, the slash makes 276, and 20 'f's plus ".pdf" make 300.
  void aLongPathConvertsToExactlyThatPath() {
    // 300 characters, in folders whose names stay below the file system's limit.
    QString path = FDir->path();
    while (path.size() < 300 - 60) path += QLatin1Char('/') + QString(50, QLatin1Char('d'));
    QDir().mkpath(path);
    path += QLatin1Char('/');
    path += QString(300 - path.size() - 4, QLatin1Char('f')) + QStringLiteral(".pdf");
    QCOMPARE(path.size(), 300);
    FForm->AddFile(Picture(*FDir, "a.jpg"));
    WriteSetting("LastFileName", path);
    WriteSetting("LastTitle", "Long");
    QString shown;
    TModalAnswer done([&](QWidget* w) {
      auto* dialog = qobject_cast<TConfirmConvertForm*>(w);
      shown = dialog->edtFileName->text();
      QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    FForm->GenAction->trigger();
    QVERIFY(*done);
    QCOMPARE(shown, path);
    QVERIFY2(FMessages->Texts.isEmpty(), qPrintable(FMessages->Texts.join('\n')));
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(FLaunches->Targets, std::vector<std::string>{path.toStdString()});
    QCOMPARE(ReadSetting("LastFileName"), path);
  }

  // The name holds Latin-1 bytes that are not valid UTF-8. Added through a folder, or dropped as a
  // percent-escaped file URL, the listed path must equal those bytes exactly, and the conversion
  // must read the file.
  void aNameThatIsNotUtf8Converts() {
    if (!HaveProgram("pdfinfo")) QSKIP("needs poppler");
    // Latin-1 bytes, as an old camera card or archive leaves them.
    const std::string folder = FDir->filePath("card").toStdString();
    QDir().mkpath(QString::fromStdString(folder));
    const std::string name = folder + "/f\xE9te \xE0 la plage.jpg";
    WriteFile(name, MakeJpeg(40, 30));
    FForm->AddFolder(QString::fromStdString(folder));
    QVERIFY2(FMessages->Texts.isEmpty(), qPrintable(FMessages->Texts.join('\n')));
    QCOMPARE(FForm->FileList().Count(), 1);
    QCOMPARE(FForm->FileList().Items(0)->FilePath(), name);

    // Dropped from a file manager, the name travels percent-escaped.
    FMessages->Reset();
    auto* data = new QMimeData;
    // The path is percent-encoded with '/' left as it is, and the URL list ends in CRLF.
    data->setData("text/uri-list", "file://" + QByteArray::fromStdString(name).toPercentEncoding("/") + "\r\n");
    FForm->ClearAction->trigger();
    FMessages->Reset();
    QVERIFY(Drop(*FForm, data, QPoint(20, 20), Qt::CopyAction));
    delete data;
    QVERIFY2(FMessages->Texts.isEmpty(), qPrintable(FMessages->Texts.join('\n')));
    QCOMPARE(FForm->FileList().Count(), 1);
    QCOMPARE(FForm->FileList().Items(0)->FilePath(), name);

    const QString output = FDir->filePath("out.pdf");
    QVERIFY(FForm->ConvertToPDF(output, "Title").Success);
    QVERIFY(Run("pdfinfo " + QString::fromStdString(Quote(output.toStdString()))).contains(QRegularExpression("Pages:\\s+1\\n")));
    // The scratch folder's clean-up cannot spell this name.
    ::unlink(name.c_str());
  }

  // Adding the same folder again gives one message counting the listed files, not one message per
  // file. With a new file among them, there is still one message.
  void addingAFolderTwiceShowsOneMessage() {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Picture(*FDir, QStringLiteral("pics/") + name);
    FForm->AddFolder(FDir->filePath("pics"));
    QVERIFY(FMessages->Texts.isEmpty());
    FForm->AddFolder(FDir->filePath("pics"));
    QCOMPARE(FMessages->Texts, QStringList{"3 of your selected files exist in the list."});
    QCOMPARE(FForm->FileList().Count(), 3);

    // One listed file among new ones is named.
    FMessages->Reset();
    Picture(*FDir, "pics/d.jpg");
    FForm->AddFolder(FDir->filePath("pics"));
    QCOMPARE(FMessages->Texts.size(), 3 - 2);
    QVERIFY(FMessages->Texts.front().startsWith("3 of your"));
    FMessages->Reset();
    // The direct list edits need Renumber and Refresh before the next add. Afterwards only d.jpg
    // is listed, so the one listed file is named by its path, and the others are appended in scan
    // order.
    FForm->FileList().DeleteEntries({0, 1, 2});
    FForm->FileList().Renumber();
    FForm->DataSource()->Refresh();
    FForm->AddFolder(FDir->filePath("pics"));
    QCOMPARE(FMessages->Texts, QStringList{"Your selected file exists in the list: " + FDir->filePath("pics/d.jpg")});
    QCOMPARE(Names(*FForm), (QStringList{"d.jpg", "a.jpg", "b.jpg", "c.jpg"}));
  }

  // The dialog takes several existing files. The name box lists them quoted, in the order the user
  // picked, and that order is kept. The already-listed b.jpg is named in a message.
  void aMultiFileSelectionAddsAllInOrder() {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Picture(*FDir, name);
    FForm->AddFile(FDir->filePath("b.jpg"));
    TModalAnswer done([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
      dialog->setDirectory(FDir->path());
      // What the user's selection puts into the name box, in the order shown.
      dialog->findChild<QLineEdit*>("fileNameEdit")->setText("\"c.jpg\" \"a.jpg\" \"b.jpg\"");
      Accept(dialog);
    });
    FForm->AddAction->trigger();
    QVERIFY(*done);
    QCOMPARE(Names(*FForm), (QStringList{"b.jpg", "c.jpg", "a.jpg"}));
    QCOMPARE(FMessages->Texts, QStringList{"Your selected file exists in the list: " + FDir->filePath("b.jpg")});
  }

  // A drop below the last row appends in the dropped order. The folder x is scanned to 1, 2, then
  // sub/3, and the missing file is reported by its path.
  void dropsOfFilesAndFoldersAddThemInOrder() {
    for (const char* name : {"x/2.jpg", "x/1.jpg", "x/sub/3.jpg", "y.jpg", "z.jpg"}) Picture(*FDir, name);
    FForm->AddFile(FDir->filePath("z.jpg"));
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(FDir->filePath("y.jpg")), QUrl::fromLocalFile(FDir->filePath("x")),
                   QUrl::fromLocalFile(FDir->filePath("none.jpg"))});
    // On the empty part of the grid: after the last row.
    QVERIFY(Drop(*FForm, data, QPoint(20, FForm->Grid()->viewport()->height() - 5), Qt::CopyAction));
    QCOMPARE(Names(*FForm), (QStringList{"z.jpg", "y.jpg", "1.jpg", "2.jpg", "3.jpg"}));
    QCOMPARE(FMessages->Texts, QStringList{"Your selected file does not exist: " + FDir->filePath("none.jpg")});

    // Onto the top half of a row: before it.
    FForm->ClearAction->trigger();
    FForm->AddFile(FDir->filePath("z.jpg"));
    FForm->AddFile(FDir->filePath("y.jpg"));
    data->setUrls({QUrl::fromLocalFile(FDir->filePath("x/sub"))});
    // A drop on the top of row 1 inserts before it, and the inserted row becomes the selection.
    QVERIFY(Drop(*FForm, data, AboveRow(*FForm, 1), Qt::CopyAction));
    QCOMPARE(Names(*FForm), (QStringList{"z.jpg", "3.jpg", "y.jpg"}));
    QCOMPARE(FForm->SelectedRows(), std::vector<int>{1});

    // Anything that is not a local file is refused.
    data->setUrls({QUrl("https://example.org/a.jpg")});
    // The non-local URL makes the drag refused, so Drop returns false.
    QVERIFY(!Drop(*FForm, data, QPoint(20, 20), Qt::CopyAction));
    delete data;
  }

  // Rows dragged within the grid are moved, not copied, and the moved rows stay selected.
  void aRowDragMovesTheRows() {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) FForm->AddFile(Picture(*FDir, name));
    auto* model = FForm->Grid()->model();
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(3, 0), model->index(3, 1)}));
    QVERIFY(Drop(*FForm, data.get(), AboveRow(*FForm, 1), Qt::MoveAction));
    QCOMPARE(Names(*FForm), (QStringList{"a.jpg", "d.jpg", "b.jpg", "c.jpg", "e.jpg"}));
    QCOMPARE(FForm->SelectedRows(), std::vector<int>{1});

    // Two rows at once, to the end.
    data.reset(model->mimeData({model->index(0, 0), model->index(2, 1)}));
    QVERIFY(Drop(*FForm, data.get(), QPoint(20, FForm->Grid()->viewport()->height() - 5), Qt::MoveAction));
    QCOMPARE(Names(*FForm), (QStringList{"d.jpg", "c.jpg", "e.jpg", "a.jpg", "b.jpg"}));
    QCOMPARE(FForm->SelectedRows(), (std::vector<int>{3, 4}));
    QCOMPARE(FForm->FooterText(), QStringLiteral("5 Page(s)"));

    // Rows of another grid mean nothing here.
    TMainForm other;
    other.AddFile(FDir->filePath("a.jpg"));
    data.reset(other.Grid()->model()->mimeData({other.Grid()->model()->index(0, 0)}));
    QVERIFY(!Drop(*FForm, data.get(), AboveRow(*FForm, 1), Qt::MoveAction));
    QCOMPARE(Names(*FForm), (QStringList{"d.jpg", "c.jpg", "e.jpg", "a.jpg", "b.jpg"}));
  }

  // Two selected rows give the plural question. The row that followed the last removed one, now
  // row 1, becomes the selection, so a second Delete removes c with the singular question.
  void deleteKeyRemovesTheSelectedRows() {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) FForm->AddFile(Picture(*FDir, name));
    FForm->SelectRows({1, 3});
    FForm->Grid()->setFocus();
    QTest::keyClick(FForm->Grid(), Qt::Key_Delete);
    QCOMPARE(FMessages->Texts, QStringList{"Are you sure you want to delete these 2 jpg files?"});
    QCOMPARE(Names(*FForm), (QStringList{"a.jpg", "c.jpg", "e.jpg"}));
    QCOMPARE(FForm->FooterText(), QStringLiteral("3 Page(s)"));
    // The row after the removed one is selected for the next key.
    QCOMPARE(FForm->SelectedRows(), std::vector<int>{1});
    QTest::keyClick(FForm->Grid(), Qt::Key_Delete);
    QCOMPARE(FMessages->Texts.last(), QStringLiteral("Are you sure you want to delete this jpg file?"));
    QCOMPARE(Names(*FForm), (QStringList{"a.jpg", "e.jpg"}));
  }

  // With Ctrl, Up and Down move every selected row by one. A selected row at the edge stays put,
  // and so do the selected rows next to it. Up with 0, 1 and 3 selected moves only d; Down with 3
  // and 4 moves nothing.
  void keysMoveSeveralRows_data() {
    QTest::addColumn<std::vector<int>>("selected");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<std::vector<int>>("after");
    QTest::newRow("block up") << std::vector<int>{2, 3} << int(Qt::Key_Up) << QStringList{"a", "c", "d", "b", "e"}
                              << std::vector<int>{1, 2};
    QTest::newRow("scattered down") << std::vector<int>{0, 2} << int(Qt::Key_Down)
                                    << QStringList{"b", "a", "d", "c", "e"} << std::vector<int>{1, 3};
    QTest::newRow("the top row holds its neighbour") << std::vector<int>{0, 1, 3} << int(Qt::Key_Up)
                                                     << QStringList{"a", "b", "d", "c", "e"}
                                                     << std::vector<int>{0, 1, 2};
    QTest::newRow("the bottom row holds its neighbour") << std::vector<int>{3, 4} << int(Qt::Key_Down)
                                                        << QStringList{"a", "b", "c", "d", "e"}
                                                        << std::vector<int>{3, 4};
  }

  void keysMoveSeveralRows() {
    QFETCH(std::vector<int>, selected);
    QFETCH(int, key);
    QFETCH(QStringList, order);
    QFETCH(std::vector<int>, after);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) FForm->AddFile(Picture(*FDir, name));
    FForm->SelectRows(selected);
    FForm->Grid()->setFocus();
    QTest::keyClick(FForm->Grid(), Qt::Key(key), Qt::ControlModifier);
    QStringList expected;
    for (const QString& name : order) expected << name + ".jpg";
    QCOMPARE(Names(*FForm), expected);
    QCOMPARE(FForm->SelectedRows(), after);
  }

  // Up, Down and Remove follow the selection, while Add, Clear and Convert are always on. Up is
  // off on the first row and Down on the last.
  void commandsFollowTheSelection() {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) FForm->AddFile(Picture(*FDir, name));
    FForm->Grid()->clearSelection();
    QVERIFY(!FForm->UpAction->isEnabled());
    QVERIFY(!FForm->DownAction->isEnabled());
    QVERIFY(!FForm->DeleteAction->isEnabled());
    QVERIFY(FForm->AddAction->isEnabled() && FForm->ClearAction->isEnabled() && FForm->GenAction->isEnabled());
    FForm->SelectRows({0});
    QVERIFY(!FForm->UpAction->isEnabled());
    QVERIFY(FForm->DownAction->isEnabled() && FForm->DeleteAction->isEnabled());
    FForm->SelectRows({2});
    QVERIFY(FForm->UpAction->isEnabled() && !FForm->DownAction->isEnabled());
    // Removing the selected rows leaves nothing to act on.
    FForm->ClearAction->trigger();
    QVERIFY(!FForm->DeleteAction->isEnabled());
  }

  void keysOfTheCommands_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("add") << "Ctrl+O" << "AddDialog";
    QTest::newRow("add folder") << "Ctrl+Shift+O" << "AddFolderDialog";
  }

  // Each shortcut must open the dialog with the expected objectName, which is then rejected; QTRY
  // waits in case the dialog opens later.
  void keysOfTheCommands() {
    QFETCH(QString, keys);
    QFETCH(QString, dialog);
    QString opened;
    TModalAnswer done([&](QWidget* w) {
      opened = w->objectName();
      QMetaObject::invokeMethod(w, "reject");
    });
    const QKeySequence sequence(keys);
    QTest::keySequence(FForm.get(), sequence);
    QTRY_VERIFY(*done);
    QCOMPARE(opened, dialog);
  }

  // Ctrl+Q hides the main window.
  void ctrlQClosesTheWindow() {
    QVERIFY(FForm->isVisible());
    QTest::keySequence(FForm.get(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QVERIFY(!FForm->isVisible());
  }

  void contextMenuOffersTheCommands() {
    for (const char* name : {"a.jpg", "b.jpg"}) FForm->AddFile(Picture(*FDir, name));
    FForm->SelectRows({1});
    QStringList items;
    bool upEnabled = false, downEnabled = true;
    // The timer fires while the menu opened by the signal below is up. It records the captions and
    // enabled states, then closes the menu and triggers Up.
    QTimer::singleShot(50, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu != nullptr);
      for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        items << a->text();
        if (a->text() == "&Up") upEnabled = a->isEnabled();
        if (a->text() == "&Down") downEnabled = a->isEnabled();
      }
      for (QAction* a : menu->actions())
        if (a->text() == "&Up") {
          menu->close();
          a->trigger();
        }
    });
    emit FForm->Grid()->customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(items, (QStringList{"&Add", "Add &Folder", "&Up", "&Down", "&Remove", "&Clear", "Convert to &PDF"}));
    QVERIFY(upEnabled);
    QVERIFY(!downEnabled);
    QCOMPARE(Names(*FForm), (QStringList{"b.jpg", "a.jpg"}));
  }

  // The geometry is set and waited for, and the window is closed before a new TMainForm is built;
  // the new window must come up at the same place and size.
  void geometryIsRestoredAfterARestart() {
    const QRect placed(QPoint(40, 30), QSize(900, 640));
    FForm->setGeometry(placed);
    QTRY_COMPARE(FForm->geometry(), placed);
    FForm->close();
    FForm.reset();
    TMainForm again;
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.geometry(), placed);
  }

  // Row 1 is an alternate row and row 2 the selected one. Every cell must reach a contrast of 4.5
  // in both the light and the dark palette. The light palette is set back afterwards, so later
  // slots start from it.
  void aDarkPaletteKeepsTheGridReadable() {
    const QPalette light = QApplication::palette();
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) FForm->AddFile(Picture(*FDir, name));
    FForm->SelectRows({2});
    for (const QPalette& palette : {light, DarkPalette()}) {
      QApplication::setPalette(palette);
      QApplication::processEvents();
      // A plain row, an alternate row and the selected row, in both columns.
      for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column) {
          const double contrast = CellContrast(FForm->Grid(), row, column);
          QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("row %1 column %2 contrast %3 in the %4 palette")
                                                   .arg(row)
                                                   .arg(column)
                                                   .arg(contrast)
                                                   .arg(palette.color(QPalette::Base).lightness() < 128 ? "dark"
                                                                                                        : "light")));
        }
    }
    QApplication::setPalette(light);
  }

  // After a success, the status bar names the file and the page count, and it still does after
  // pending events run.
  void successIsToldInTheStatusBar() {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) FForm->AddFile(Picture(*FDir, name));
    const QString output = FDir->filePath("album.pdf");
    QVERIFY(FForm->ConvertToPDF(output, "Title").Success);
    QCOMPARE(FForm->StatusText(), QStringLiteral("Wrote album.pdf, 3 pages"));
    QApplication::processEvents();
    QCOMPARE(FForm->StatusText(), QStringLiteral("Wrote album.pdf, 3 pages"));

    // No viewer: the user learns it, and where the file is.
    FLaunches->Fail = true;
    FForm->FileList().DeleteEntries({1, 2});
    FForm->DataSource()->Refresh();
    QVERIFY(FForm->ConvertToPDF(output, "Title").Success);
    QTRY_COMPARE(FForm->StatusText(),
                 QStringLiteral("Wrote album.pdf, 1 page. No PDF viewer could be started; open the file yourself."));
    QVERIFY(FMessages->Texts.isEmpty());
  }

  // At a pixel ratio of 2, each toolbar icon must be 64 x 64 pixels. The check fails only when
  // every 2 x 2 block is one colour, as an image doubled from 32 x 32 would be. The banner must
  // come at 664 x 128 pixels with ratio 2.
  void iconsAreDrawnForScaledScreens() {
    for (QAction* action : FForm->Bar()->actions()) {
      if (action->isSeparator()) continue;
      const QPixmap sharp = action->icon().pixmap(QSize(32, 32), 2.0);
      QCOMPARE(sharp.size(), QSize(64, 64));
      // Drawn at that size, not the small picture blown up: its edges are
      // finer than whole 2 x 2 blocks.
      const QImage image = sharp.toImage();
      bool fine = false;
      for (int y = 0; y + 1 < 64 && !fine; y += 2)
        for (int x = 0; x + 1 < 64 && !fine; x += 2)
          fine = image.pixel(x, y) != image.pixel(x + 1, y) || image.pixel(x, y) != image.pixel(x, y + 1);
      QVERIFY2(fine, qPrintable(action->objectName()));
    }
    const QPixmap banner = AppPixmap("banner", 2.0);
    QCOMPARE(banner.size(), QSize(664, 128));
    QCOMPARE(banner.devicePixelRatio(), 2.0);
  }


  // Thumbnails arrive after Pending reaches 0 and the decoration is set. The centre pixel must be
  // opaque and within 30 of red 64 and blue 176 for the 1600 x 1200 picture. The undecodable
  // file's thumbnail needs at least one pixel that is not fully transparent.
  void thumbnailsAndThePreviewShowThePictures() {
    const QString red = Picture(*FDir, "red.jpg", 1600, 1200); // its colour comes from its size
    const QString broken = FDir->filePath("broken.jpg");
    WriteFile(broken.toStdString(), "not a picture");
    FForm->AddFile(red);
    FForm->AddFile(broken);
    auto thumbnail = [&](int row) {
      return FForm->Grid()->model()->index(row, 1).data(Qt::DecorationRole).value<QPixmap>().toImage();
    };
    // Made aside, then shown: the grid asks again once they arrived.
    QTRY_VERIFY(FForm->Thumbnails()->Pending() == 0 && !FForm->Grid()->model()->index(0, 1).data(Qt::DecorationRole).isNull());
    QTRY_VERIFY(thumbnail(0).pixelColor(thumbnail(0).rect().center()).alpha() == 255);
    const QImage small = thumbnail(0);
    QCOMPARE(std::max(small.width(), small.height()), TThumbnails::kSide);
    const QColor expected = QColor(uint8_t(1600 % 256), 90, uint8_t(1200 % 256));
    const QColor got = small.pixelColor(small.rect().center());
    QVERIFY2(std::abs(got.red() - expected.red()) < 30 && std::abs(got.blue() - expected.blue()) < 30,
             qPrintable(got.name()));
    // A file that cannot be decoded is marked, not left blank.
    const QImage marked = thumbnail(1);
    bool drawn = false;
    for (int y = 0; y < marked.height() && !drawn; ++y)
      for (int x = 0; x < marked.width() && !drawn; ++x) drawn = marked.pixelColor(x, y).alpha() > 0;
    QVERIFY(drawn);

    // The preview of row 0 is larger than twice a thumbnail's side, and its caption gives the
    // size. The broken file leaves the picture null with an explanatory caption, and clearing the
    // list empties the caption.
    FForm->SelectRows({0});
    QTRY_VERIFY(!FForm->Preview()->Picture().isNull());
    QVERIFY2(FForm->Preview()->Caption().contains("1600 x 1200 pixels"), qPrintable(FForm->Preview()->Caption()));
    QVERIFY(FForm->Preview()->Picture().width() > TThumbnails::kSide * 2);
    FForm->SelectRows({1});
    QTRY_VERIFY(FForm->Preview()->Caption().contains("Cannot show the picture"));
    QVERIFY(FForm->Preview()->Picture().isNull());
    FForm->ClearAction->trigger();
    QTRY_COMPARE(FForm->Preview()->Caption(), QString());
  }

  // A4 with contain gives pages of 595 x 842 points, and both choices are stored by their item
  // data.
  void theChosenPageLayoutReachesTheFile() {
    if (!HaveProgram("pdfinfo")) QSKIP("needs poppler");
    FForm->AddFile(Picture(*FDir, "wide.jpg", 120, 40));
    const QString output = FDir->filePath("a4.pdf");
    WriteSetting("LastFileName", output);
    WriteSetting("LastTitle", "Layout");
    TModalAnswer done([&](QWidget* w) {
      auto* dialog = qobject_cast<TConfirmConvertForm*>(w);
      dialog->grpLayout->cmbPageSize->setCurrentIndex(dialog->grpLayout->cmbPageSize->findData("a4"));
      dialog->grpLayout->cmbFit->setCurrentIndex(dialog->grpLayout->cmbFit->findData("contain"));
      QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    FForm->GenAction->trigger();
    QVERIFY(*done);
    const QString info = Run("pdfinfo " + QString::fromStdString(Quote(output.toStdString())));
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+595 x 842 pts")), qPrintable(info));
    QCOMPARE(ReadSetting("LastPageSize"), QStringLiteral("a4"));
    QCOMPARE(ReadSetting("LastFit"), QStringLiteral("contain"));
  }

private:
  // The profile, recorders, scratch folder and form are made in init and released in cleanup
  // around every slot.
  std::unique_ptr<TScratchProfile> FProfile;
  std::unique_ptr<TMessageRecorder> FMessages;
  std::unique_ptr<TLaunchRecorder> FLaunches;
  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<TMainForm> FForm;
};

QTEST_MAIN(MainFrmTest)
#include "MainFrmTest.moc"
