/*
 * Builds the convert dialog's password group box and judges what is typed into it. The constructor
 * lays out two masked fields and a hint label, and ties every edit and every toggle of the group
 * to Update. Update asks Problem why the input is refused, prefixes a strength estimate when the
 * password itself is accepted, sets the hint and emits InputChanged. Problem checks, in turn, for
 * an empty password, whether PasswordBytes accepts it for AES-256, and whether the repeat matches.
 * Protection carries the password out only while the group is checked.
 */
#include "app/ui/PasswordSection.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "pdf/pdfPassword.h"

namespace velmora {

// Estimates entropy as length times log2 of the pool of character kinds seen: "abc123" gives a
// pool of 36, 6 × 5.17 ≈ 31 bits, so "weak"; twelve letters and digits of both cases give 12 ×
// log2(62) ≈ 71 bits, so "fair".
QString PasswordStrength(const QString& password) {
  bool lower = false, upper = false, digit = false, other = false, wide = false;
  // Counted by code point, so a character outside the basic plane counts once, not as two UTF-16
  // units.
  const auto points = password.toUcs4();
  for (char32_t c : points) {
    if (c >= 'a' && c <= 'z') lower = true;
    else if (c >= 'A' && c <= 'Z') upper = true;
    else if (c >= '0' && c <= '9') digit = true;
    else if (c < 0x80) other = true;
    else wide = true;
  }
  const int pool = (lower ? 26 : 0) + (upper ? 26 : 0) + (digit ? 10 : 0) + (other ? 33 : 0) + (wide ? 100 : 0);
  // An empty password has pool 0 and scores 0 bits instead of taking log2(0).
  const double bits = pool == 0 ? 0 : static_cast<double>(points.size()) * std::log2(static_cast<double>(pool));
  if (bits < 45) return QCoreApplication::translate("velmora::TPasswordSection", "weak");
  if (bits < 75) return QCoreApplication::translate("velmora::TPasswordSection", "fair");
  return QCoreApplication::translate("velmora::TPasswordSection", "strong");
}

TPasswordSection::TPasswordSection(QWidget* parent) : QGroupBox(parent) {
  setObjectName(QStringLiteral("grpPassword"));
  setCheckable(true);
  // Starts unchecked, so a new dialog asks for no protection.
  setChecked(false);
  lblPassword = new QLabel(this);
  edtPassword = new QLineEdit(this);
  edtPassword->setObjectName(QStringLiteral("edtPassword"));
  lblRepeat = new QLabel(this);
  edtRepeat = new QLineEdit(this);
  edtRepeat->setObjectName(QStringLiteral("edtRepeat"));
  lblHint = new QLabel(this);
  lblHint->setObjectName(QStringLiteral("lblHint"));
  for (QLineEdit* edit : {edtPassword, edtRepeat}) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(306);
    edit->setMinimumHeight(27);
    connect(edit, &QLineEdit::textChanged, this, &TPasswordSection::Update);
  }
  lblPassword->setBuddy(edtPassword);
  lblRepeat->setBuddy(edtRepeat);
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(8);
  grid->addWidget(lblPassword, 0, 0);
  grid->addWidget(edtPassword, 0, 1);
  grid->addWidget(lblRepeat, 1, 0);
  grid->addWidget(edtRepeat, 1, 1);
  grid->addWidget(lblHint, 2, 1);
  connect(this, &QGroupBox::toggled, this, &TPasswordSection::Update);
  // Run once here so the hint and listeners match the starting state before any typing.
  Update();
}

void TPasswordSection::PrepareSection() {
  setTitle(tr("Protect with a &password"));
  lblPassword->setText(tr("Pass&word"));
  lblRepeat->setText(tr("&Repeat"));
  Update();
}

namespace {
// Why the file cannot hold this password; empty when it can.
QString Refusal(const QString& password) {
  // PasswordBytes signals a password it cannot encode by throwing; its message becomes the refusal
  // shown in the hint.
  try {
    PasswordBytes(password.toStdString(), klAES256);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what()) + QLatin1Char('.');
  }
  return {};
}
} // namespace

QString TPasswordSection::Problem() const {
  if (!isChecked()) return {};
  const QString password = edtPassword->text();
  if (password.isEmpty()) return tr("Type the password twice.");
  // The refusal is checked before the repeat, so an unusable password is reported even while the
  // second field is still empty.
  if (QString refusal = Refusal(password); !refusal.isEmpty()) return refusal;
  if (edtRepeat->text() != password)
    return edtRepeat->text().isEmpty() ? tr("Type the password again.")
                                       : tr("The two passwords differ.");
  return {};
}

bool TPasswordSection::IsInputValid() const { return !isChecked() || Problem().isEmpty(); }

void TPasswordSection::Update() {
  QString hint;
  if (isChecked()) {
    const QString problem = Problem();
    const QString password = edtPassword->text();
    // The strength shows from the first character, beside what is still missing.
    if (!password.isEmpty() && Refusal(password).isEmpty())
      hint = tr("Strength: %1. ").arg(PasswordStrength(password));
    hint += problem.isEmpty() ? tr("Readers ask for it to open the file.") : problem;
  }
  lblHint->setText(hint);
  emit InputChanged();
}

TConvertProtection TPasswordSection::Protection() const {
  TConvertProtection protection;
  protection.Enabled = isChecked();
  // Left empty when unchecked, so nothing typed leaves the dialog.
  if (protection.Enabled) protection.UserPassword = edtPassword->text().toStdString();
  return protection;
}

} // namespace velmora
