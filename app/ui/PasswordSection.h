#pragma once
// The convert dialog's optional "Protect with a password" section: the
// password typed twice, shown as dots, with a hint about its strength. Nothing
// of it is remembered.
#include <QGroupBox>

#include "app/ConvertJob.h"

class QLabel;
class QLineEdit;

namespace velmora {

// A short judgement of a password for the hint line: how many guesses its
// length and kinds of characters allow ("weak", "fair" or "strong").
QString PasswordStrength(const QString& password);

class TPasswordSection : public QGroupBox {
  Q_OBJECT
public:
  explicit TPasswordSection(QWidget* parent = nullptr);

  void PrepareSection();
  // Unchecked, or a password that is typed twice alike and that the file can hold.
  bool IsInputValid() const;
  // AES-256 with the typed password as the user password, when checked.
  TConvertProtection Protection() const;

  QLabel* lblPassword;
  QLineEdit* edtPassword;
  QLabel* lblRepeat;
  QLineEdit* edtRepeat;
  QLabel* lblHint;

signals:
  void InputChanged();

private:
  void Update();
  QString Problem() const; // why the input is refused; empty when it is not
};

} // namespace velmora
