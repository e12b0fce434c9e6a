// The convert dialog driven as a user would: the file chosen through the
// save dialog, the title typed, OK and Cancel clicked.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "UiTestSupport.h"
#include "app/ui/ConfirmConvertFrm.h"
#include "app/ui/LayoutSection.h"
#include "app/ui/RegUtils.h"

using namespace velmora;
using namespace velmora::test;

class ConfirmConvertFrmTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test calls init before and cleanup after every slot, so each slot gets its own
  // TScratchProfile, and the settings it writes and reads belong to that slot alone.
  void init() { FProfile = std::make_unique<TScratchProfile>(); }
  void cleanup() { FProfile.reset(); }

  // Nothing is remembered yet, so both boxes start empty and OK starts disabled; the rest of the
  // slot shows that the file name can only arrive through the save dialog.
  void firstUseNeedsFileAndTitle() {
    TConfirmConvertForm form;
    form.PrepareDialog();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Convert to PDF"));
    QCOMPARE(form.edtFileName->text(), QString());
    QCOMPARE(form.edtTiTle->text(), QString());
    QVERIFY(!form.btnOK->isEnabled());

    // The file box takes no typing.
    QVERIFY(form.edtFileName->isReadOnly());
    // The key clicks reach a read-only line edit, so the text stays empty.
    QTest::keyClicks(form.edtFileName, "typed.pdf");
    QCOMPARE(form.edtFileName->text(), QString());

    // A name typed without extension gets ".pdf"; the dialog offers PDF files only.
    QTemporaryDir dir;
    QStringList filters;
    // The callback gets the save dialog that the button click below opens. It records the dialog's
    // filters and accepts the name "album" with no extension, so the later comparison with
    // "album.pdf" shows that the form appends the extension.
    TModalAnswer done([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog != nullptr);
      filters = dialog->nameFilters();
      QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
      dialog->selectFile(dir.filePath("album"));
      Accept(dialog);
    });
    QTest::mouseClick(form.btnFileName, Qt::LeftButton);
    // This fails the test if the save dialog never opened, so the values compared next cannot come
    // from an earlier state.
    QVERIFY(*done);
    QCOMPARE(filters, QStringList{QStringLiteral("PDF Files(*.pdf)")});
    QCOMPARE(form.OutputFileName(), dir.filePath("album.pdf"));
    QVERIFY(!form.btnOK->isEnabled()); // a file alone is not enough

    // The title is the second condition, and OK becomes enabled only once both the file and the
    // title are present.
    QTest::keyClicks(form.edtTiTle, "Trip");
    QVERIFY(form.btnOK->isEnabled());
  }

  // Each row gives a remembered file name, a remembered title and whether OK should be enabled. A
  // title counts only when it holds a character other than blanks and control characters, so "  a
  // " passes and "\t\x01 \x1f" fails. The file name only has to be non-empty, so " " passes.
  void okFollowsInput_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("valid");
    QTest::newRow("title and file") << "out.pdf" << "Trip" << true;
    QTest::newRow("blank title") << "out.pdf" << "" << false;
    QTest::newRow("blanks only") << "out.pdf" << "    " << false;
    QTest::newRow("control characters") << "out.pdf" << "\t\x01 \x1f" << false;
    QTest::newRow("title in blanks") << "out.pdf" << "  a  " << true;
    QTest::newRow("no file") << "" << "Trip" << false;
    QTest::newRow("blank file name is a name") << " " << "Trip" << true;
  }

  // The values are written as settings before the form is built, so PrepareDialog loads them into
  // the boxes. IsInputValid and the OK button's enabled state must agree on every row.
  void okFollowsInput() {
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    QFETCH(bool, valid);
    // Remembered values take the same road as typed ones.
    WriteSetting("LastFileName", fileName);
    WriteSetting("LastTitle", title);
    TConfirmConvertForm form;
    form.PrepareDialog();
    QCOMPARE(form.edtFileName->text(), fileName);
    QCOMPARE(form.edtTiTle->text(), title);
    QCOMPARE(form.IsInputValid(), valid);
    QCOMPARE(form.btnOK->isEnabled(), valid);
  }

  // A file is remembered but the title is empty, so Return in the title box must not accept. The
  // form stays visible with result 0, and no LastTitle is stored.
  void enterWithInvalidInputDoesNotClose() {
    WriteSetting("LastFileName", "out.pdf");
    TConfirmConvertForm form;
    form.PrepareDialog();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.edtTiTle->setFocus();
    QTest::keyClick(form.edtTiTle, Qt::Key_Return);
    QVERIFY(form.isVisible());
    QCOMPARE(form.result(), 0);
    QCOMPARE(ReadSetting("LastTitle"), QString());
  }

  // Cancel after editing the title leaves both settings exactly as they were before the form
  // opened.
  void cancelStoresNothing() {
    WriteSetting("LastFileName", "old.pdf");
    WriteSetting("LastTitle", "Old");
    TConfirmConvertForm form;
    form.PrepareDialog();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.edtTiTle->setText("New");
    QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(ReadSetting("LastFileName"), QStringLiteral("old.pdf"));
    QCOMPARE(ReadSetting("LastTitle"), QStringLiteral("Old"));
  }

  // The title is stored as typed, blanks included, while DocumentTitle returns it trimmed. The
  // file name is stored and returned unchanged.
  void okStoresTheUntrimmedTitle() {
    WriteSetting("LastFileName", "/x/out.pdf");
    TConfirmConvertForm form;
    form.PrepareDialog();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::keyClicks(form.edtTiTle, "  Trip  ");
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(ReadSetting("LastTitle"), QStringLiteral("  Trip  "));
    QCOMPARE(ReadSetting("LastFileName"), QStringLiteral("/x/out.pdf"));
    QCOMPARE(form.DocumentTitle(), QStringLiteral("Trip"));
    QCOMPARE(form.OutputFileName(), QStringLiteral("/x/out.pdf"));
  }

  // The path grows past 400 characters in 60-character folder names. The file box takes it whole,
  // while the title box keeps only 255 of the 300 characters set.
  void aTypedTitleStopsAt255ButAChosenPathIsNeverCut() {
    QTemporaryDir dir;
    QString path = dir.path();
    while (path.size() < 400) path += QLatin1Char('/') + QString(60, QLatin1Char('d'));
    path += QStringLiteral("/album.pdf");
    WriteSetting("LastFileName", path);
    TConfirmConvertForm form;
    form.PrepareDialog();
    QCOMPARE(form.OutputFileName(), path);
    form.edtTiTle->setText(QString(300, QLatin1Char('t')));
    QCOMPARE(form.edtTiTle->text().size(), 255);

    // Chosen in the save dialog, the whole path arrives too.
    const QString chosen = path.chopped(4) + QStringLiteral("-2.pdf");
    // The folder of the chosen path is created before the save dialog is asked to select a file in
    // it.
    QDir().mkpath(QFileInfo(chosen).absolutePath());
    TModalAnswer done([&](QWidget* w) {
      qobject_cast<QFileDialog*>(w)->selectFile(chosen);
      Accept(w);
    });
    QTest::mouseClick(form.btnFileName, Qt::LeftButton);
    QVERIFY(*done);
    QCOMPARE(form.OutputFileName(), chosen);
  }

  void layoutChoicesKeepTheDefaultsUntilChosenAndAreRememberedOnOk() {
    // Options are found by their item data, such as "a4" or "contain", not by their shown text.
    auto choose = [](TConfirmConvertForm& form, const char* size, const char* fit, bool upright) {
      form.grpLayout->cmbPageSize->setCurrentIndex(form.grpLayout->cmbPageSize->findData(size));
      form.grpLayout->cmbFit->setCurrentIndex(form.grpLayout->cmbFit->findData(fit));
      form.grpLayout->chkUpright->setChecked(upright);
    };
    {
      TConfirmConvertForm form;
      form.PrepareDialog();
      // The classic page unless the user chooses otherwise.
      const TConvertOptions defaults = form.ConvertOptions();
      // A default-constructed TConvertOptions is the reference for what the untouched dialog must
      // report.
      const TConvertOptions job;
      QCOMPARE(defaults.Layout.PageWidth, job.Layout.PageWidth);
      QCOMPARE(defaults.Layout.PageHeight, job.Layout.PageHeight);
      QCOMPARE(defaults.Layout.Margin, job.Layout.Margin);
      QCOMPARE(defaults.Layout.Fit, job.Layout.Fit);
      QCOMPARE(defaults.ApplyOrientation, job.ApplyOrientation);
      choose(form, "a4", "contain", false);
      const TConvertOptions chosen = form.ConvertOptions();
      // Choosing "a4" gives a page of 595 x 842 points.
      QCOMPARE(chosen.Layout.PageWidth, 595.0);
      QCOMPARE(chosen.Layout.PageHeight, 842.0);
      QCOMPARE(chosen.Layout.Fit, pfContain);
      QVERIFY(!chosen.ApplyOrientation);
      QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    }
    {
      TConfirmConvertForm form;
      form.PrepareDialog();
      // The form shows "square" again, the untouched value, because the choices made before Cancel
      // were not kept.
      QCOMPARE(form.grpLayout->cmbPageSize->currentData().toString(), QStringLiteral("square")); // Cancel kept nothing
      choose(form, "picture", "cover", false);
      // Setting the file and title directly makes the input valid, so OK accepts and the layout
      // choices are stored.
      form.edtFileName->setText("/x/out.pdf");
      form.edtTiTle->setText("Trip");
      QTest::mouseClick(form.btnOK, Qt::LeftButton);
      QCOMPARE(form.result(), int(QDialog::Accepted));
    }
    TConfirmConvertForm again;
    again.PrepareDialog();
    const TConvertOptions remembered = again.ConvertOptions();
    // The layout remembered as "picture" reads back as picture-sized, and the fit as cover.
    QVERIFY(remembered.Layout.PictureSized());
    QCOMPARE(remembered.Layout.Fit, pfCover);
    QVERIFY(!remembered.ApplyOrientation);
  }

private:
  std::unique_ptr<TScratchProfile> FProfile;
};

QTEST_MAIN(ConfirmConvertFrmTest)
#include "ConfirmConvertFrmTest.moc"
