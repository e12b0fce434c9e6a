// The convert dialog's password section: off by default, the password typed
// twice as dots, a hint that says what is missing and how strong it is, and
// nothing of it remembered.
#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "UiTestSupport.h"
#include "app/ui/ConfirmConvertFrm.h"
#include "app/ui/PasswordSection.h"
#include "app/ui/RegUtils.h"

using namespace velmora;
using namespace velmora::test;

class PasswordSectionTest : public QObject {
  Q_OBJECT

private slots:
  void init() {
    FProfile = std::make_unique<TScratchProfile>();
    WriteSetting("LastFileName", "/x/out.pdf");
    WriteSetting("LastTitle", "Trip");
  }
  void cleanup() { FProfile.reset(); }

  void offByDefault() {
    TConfirmConvertForm form;
    form.PrepareDialog();
    QVERIFY(form.grpPassword->isCheckable());
    QVERIFY(!form.grpPassword->isChecked());
    QCOMPARE(form.grpPassword->title(), QStringLiteral("Protect with a &password"));
    // The title comes from the settings written in init, and with a title present OK is enabled
    // while the section is still off.
    QVERIFY(!form.edtTiTle->text().isEmpty());
    QVERIFY(form.btnOK->isEnabled());
    QVERIFY(!form.Protection().Enabled);
    for (QLineEdit* edit : {form.grpPassword->edtPassword, form.grpPassword->edtRepeat}) {
      QCOMPARE(edit->echoMode(), QLineEdit::Password);
      QVERIFY(!edit->isEnabled()); // the unchecked section takes no typing
    }
  }

  // Each row gives the text for both fields, whether OK should end up enabled, and the exact hint;
  // for example "secret" typed once is rated weak and the hint asks for the repeat.
  void okFollowsThePassword_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("hint");
    QTest::newRow("nothing typed") << "" << "" << false << "Type the password twice.";
    QTest::newRow("typed once") << "secret" << "" << false << "Strength: weak. Type the password again.";
    QTest::newRow("typed differently") << "secret" << "secreT" << false << "Strength: weak. The two passwords differ.";
    // An embedded control character is refused even when both fields agree, and the hint then
    // names the bad character instead of a strength.
    QTest::newRow("control character")
        << "bell\a" << "bell\a" << false << "The password contains a character that PDF passwords cannot hold.";
    QTest::newRow("alike") << "correct horse battery" << "correct horse battery" << true
                           << "Strength: strong. Readers ask for it to open the file.";
    // Characters outside Latin-1 are accepted, but this short mix still rates weak.
    QTest::newRow("alike, beyond Latin-1") << "p\u00e4ss\u20ac" << "p\u00e4ss\u20ac" << true
                                           << "Strength: weak. Readers ask for it to open the file.";
  }

  void okFollowsThePassword() {
    QFETCH(QString, password);
    QFETCH(QString, repeat);
    QFETCH(bool, valid);
    QFETCH(QString, hint);
    TConfirmConvertForm form;
    form.PrepareDialog();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The section is checked before any text is set, because its fields take no input while it is
    // unchecked.
    form.grpPassword->setChecked(true);
    form.grpPassword->edtPassword->setText(password);
    form.grpPassword->edtRepeat->setText(repeat);
    QCOMPARE(form.btnOK->isEnabled(), valid);
    QCOMPARE(form.grpPassword->lblHint->text(), hint);
    // Enter does not get round a refused password.
    QTest::keyClick(form.grpPassword->edtRepeat, Qt::Key_Return);
    // A refused password leaves the result at 0, so the dialog was not accepted; a valid one
    // reports Accepted.
    QCOMPARE(form.result(), valid ? int(QDialog::Accepted) : 0);
    // Switching the section off makes any password irrelevant.
    if (!valid) {
      // Unchecking must both re-enable OK and clear the hint, whatever was typed.
      form.grpPassword->setChecked(false);
      QVERIFY(form.btnOK->isEnabled());
      QCOMPARE(form.grpPassword->lblHint->text(), QString());
    }
  }

  void passwordGoesToTheJobAndNowhereElse() {
    // The umlaut makes the UTF-8 form differ from Latin-1, and the distinct tail "Berg" lets the
    // file scan below catch even a partial copy.
    const QString password = QStringLiteral("T\u00f6pfchen-42-Berg");
    {
      TConfirmConvertForm form;
      form.PrepareDialog();
      form.show();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      form.grpPassword->setChecked(true);
      // Typed keys are ASCII only in the test driver; the rest is set.
      form.grpPassword->edtPassword->setText(password);
      form.grpPassword->edtRepeat->setText(password);
      QVERIFY(form.btnOK->isEnabled());
      // OK is clicked rather than accept() being called, so the button's own path is what is
      // checked.
      QTest::mouseClick(form.btnOK, Qt::LeftButton);
      QCOMPARE(form.result(), int(QDialog::Accepted));
      // The protection is read after the dialog closes; it must carry the text as a UTF-8 user
      // password, use AES-256 and leave the owner password empty.
      const TConvertProtection protection = form.Protection();
      QVERIFY(protection.Enabled);
      QCOMPARE(protection.Method, klAES256);
      QCOMPARE(QString::fromStdString(protection.UserPassword), password);
      QVERIFY(protection.OwnerPassword.empty());
    }
    // Not in the settings, and not offered again.
    QDirIterator files(FProfile->Path(), QDir::Files, QDirIterator::Subdirectories);
    // Every file under the scratch profile, including subfolders, is read whole and searched for
    // the UTF-8 password and for its tail; a failure names the file.
    while (files.hasNext()) {
      QFile file(files.next());
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QByteArray bytes = file.readAll();
      QVERIFY2(!bytes.contains(password.toUtf8()) && !bytes.contains("Berg"), qPrintable(file.fileName()));
    }
    // A fresh dialog on the same profile starts unchecked and empty, so nothing was kept in
    // between.
    TConfirmConvertForm again;
    again.PrepareDialog();
    QVERIFY(!again.grpPassword->isChecked());
    QVERIFY(again.grpPassword->edtPassword->text().isEmpty());
  }

  // Rows vary length and kinds of characters: eight digits and four mixed are weak, eleven mixed
  // is fair, and long ones are strong even if all digits.
  void strengthFollowsLengthAndKinds_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("strength");
    QTest::newRow("digits") << "12345678" << "weak";
    QTest::newRow("short mixed") << "aB3$" << "weak";
    QTest::newRow("eleven mixed") << "Tr0ub4dor&3" << "fair";
    QTest::newRow("long words") << "correct horse battery staple" << "strong";
    QTest::newRow("long digits") << "1234567890123456789012345" << "strong";
  }

  void strengthFollowsLengthAndKinds() {
    QFETCH(QString, password);
    QFETCH(QString, strength);
    // The rating function is called directly, without a dialog, and returns the same word the hint
    // shows.
    QCOMPARE(PasswordStrength(password), strength);
  }

private:
  std::unique_ptr<TScratchProfile> FProfile;
};

QTEST_MAIN(PasswordSectionTest)
#include "PasswordSectionTest.moc"
