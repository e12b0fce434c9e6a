#pragma once
// The convert dialog: output file (chosen, not typed) and document title,
// both remembered for the next time.
#include <QDialog>

#include "app/ConvertJob.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

namespace velmora {

class TPasswordSection;
class TLayoutSection;
struct TConvertProtection;

class TConfirmConvertForm : public QDialog {
  Q_OBJECT
public:
  explicit TConfirmConvertForm(QWidget* parent = nullptr);

  // Captions, read-only file box, length limits and the remembered values.
  void PrepareDialog();
  // The file box's text, unchanged.
  QString OutputFileName() const;
  // The title without leading and trailing blanks and control characters.
  QString DocumentTitle() const;
  bool IsInputValid() const;
  // The password protection chosen in the dialog (never remembered).
  TConvertProtection Protection() const;
  // The conversion's options as chosen in the dialog.
  TConvertOptions ConvertOptions() const;

  QFrame* MainPanel;
  QLabel* lblFileName;
  QLineEdit* edtFileName;
  QPushButton* btnFileName;
  QLabel* lblTitle;
  QLineEdit* edtTiTle;
  TLayoutSection* grpLayout;
  TPasswordSection* grpPassword;
  QPushButton* btnOK;
  QPushButton* btnCancel;

private:
  void btnFileNameClick();
  void btnOKClick();
  void btnCancelClick();
  void InputChanged();
};

} // namespace velmora
