// The main window driven through its commands, its grid and its dialogs.
#include <QAbstractItemModelTester>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QTextBrowser>
#include <QtTest>
#include <sys/stat.h>

#include "UiTestSupport.h"
#include "app/ui/AboutFrm.h"
#include "app/ui/ConfirmConvertFrm.h"
#include "app/ui/PasswordSection.h"
#include "app/ui/HelpFrm.h"
#include "app/ui/JPGFileDataSource.h"
#include "app/ui/MainFrm.h"
#include "app/ui/RegUtils.h"
#include "support/TestSupport.h"

using namespace velmora;
using namespace velmora::test;

namespace {

QString Picture(const QTemporaryDir& dir, const QString& name, int width = 64, int height = 48) {
  const QString path = dir.filePath(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  WriteFile(path.toStdString(), MakeJpeg(width, height, JpegKind::Baseline, uint8_t(width), 90, uint8_t(height)));
  return path;
}

// File names of the list in order, and whether the page numbers read 1..N.
QStringList Names(TMainForm& form) {
  QStringList names;
  for (int i = 0; i < form.FileList().Count(); ++i) {
    const TJPGFile* f = form.FileList().Items(i);
    names << QFileInfo(QString::fromStdString(f->FilePath())).fileName();
    if (f->PageNo() != i + 1) names << QStringLiteral("<page %1 at row %2>").arg(f->PageNo()).arg(i);
  }
  return names;
}

QString Cell(TMainForm& form, int row, int column) {
  return form.Grid()->model()->index(row, column).data().toString();
}

void SelectRow(TMainForm& form, int row) {
  form.Grid()->setCurrentIndex(form.Grid()->model()->index(row, 0));
}

int CurrentRow(TMainForm& form) { return form.Grid()->currentIndex().row(); }

QString Run(const QString& command) {
  return QString::fromStdString(test::Run(command.toStdString()).Out);
}

} // namespace

class MainFrmTest : public QObject {
  Q_OBJECT

private slots:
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
    QCOMPARE(FForm->DeleteAction->toolTip(), QStringLiteral("Remote JPG"));
  }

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
    QCOMPARE(FMessages->Texts, QStringList{"Your selected file exists in the list."});
    QCOMPARE(Names(*FForm), (QStringList{"first.jpg", "d.jpg", "A.JPG", "b.jpg", "c.jpg"}));
    QCOMPARE(FForm->FooterText(), QStringLiteral("5 Page(s)"));
  }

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

    FForm->Grid()->clearSelection();
    FForm->UpAction->trigger();
    FForm->DownAction->trigger();
    FForm->DeleteAction->trigger();
    QCOMPARE(Names(*FForm), (QStringList{"a.jpg", "c.jpg", "b.jpg"}));
    QVERIFY(FMessages->Texts.isEmpty());
  }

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
    QCOMPARE(CurrentRow(*FForm), 1); // the cursor stays where the user typed
    for (int row = 0; row < 4; ++row) QCOMPARE(Cell(*FForm, row, 0), QString::number(row + 1));
    QVERIFY(FMessages->Texts.isEmpty());
  }

  void numberAboveTheCountBecomesTheCount() {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) FForm->AddFile(Picture(*FDir, name));
    QVariant value = QStringLiteral("7");
    FForm->colPageNoPropertiesValidate(value, FForm->FileList().Items(0));
    QCOMPARE(value.toInt(), 3);
    QCOMPARE(Names(*FForm), (QStringList{"b.jpg", "c.jpg", "a.jpg"}));
  }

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

  void convertWithAnEmptyListOnlyTells() {
    TModalAnswer dialogOpened([](QWidget* w) { QMetaObject::invokeMethod(w, "reject"); });
    FForm->GenAction->trigger();
    QCOMPARE(FMessages->Texts, QStringList{"Please add a jpg file at least."});
    QVERIFY(!*dialogOpened);
  }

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
    FForm->FileList().Delete(1);
    FForm->DataSource()->Refresh();
    FForm->ConvertToPDF(FDir->filePath("no/such/folder/out.pdf"), "Title");
    QCOMPARE(FMessages->Texts.size(), 1);
    QVERIFY2(FMessages->Texts.front().contains("no/such/folder"), qPrintable(FMessages->Texts.front()));
    QVERIFY(FForm->Bar()->isEnabled()); // the window is usable again
  }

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
    QCOMPARE(QDir(FDir->path()).entryList({"*.pdf*", ".*pdf*"}, QDir::Files | QDir::Hidden).size(), existing ? 1 : 0);
  }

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
    QCOMPARE(title, QStringLiteral("About Velmora Velmora JPG to PDF Converter"));
    QCOMPARE(name, QStringLiteral("Velmora JPG to PDF Converter"));
    QCOMPARE(version, QStringLiteral("Standard Version 1.1 (Build 1.1.2.6)"));
    QCOMPARE(FLaunches->Targets, std::vector<std::string>{"mailto:" + TAboutForm::SupportEmail().toStdString()});
  }

private:
  std::unique_ptr<TScratchProfile> FProfile;
  std::unique_ptr<TMessageRecorder> FMessages;
  std::unique_ptr<TLaunchRecorder> FLaunches;
  std::unique_ptr<QTemporaryDir> FDir;
  std::unique_ptr<TMainForm> FForm;
};

QTEST_MAIN(MainFrmTest)
#include "MainFrmTest.moc"
