/*
 * Builds and runs the convert dialog: a read-only file box filled only through a save dialog, a
 * title box, the layout and password sections, and OK and Cancel. The constructor only creates,
 * lays out and connects the widgets; PrepareDialog must be called next to set the captions, fill
 * both sections, load the last file name and title and fix the size. Every edit of either box or
 * of the password section reruns IsInputValid, which enables or disables OK. After the dialog is
 * accepted, the caller reads OutputFileName, DocumentTitle and ConvertOptions.
 */
#include "app/ui/ConfirmConvertFrm.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ConvertJob.h"
#include "app/ui/EditUtils.h"
#include "app/ui/FormUtils.h"
#include "app/ui/LayoutSection.h"
#include "app/ui/PasswordSection.h"
#include "app/ui/RegUtils.h"

namespace velmora {

// The widgets are created here but get their captions and contents only in PrepareDialog, so the
// dialog is not ready to show before that call.
TConfirmConvertForm::TConfirmConvertForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ConfirmConvertForm"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  MainPanel = new QFrame(this);
  MainPanel->setObjectName(QStringLiteral("MainPanel"));
  outer->addWidget(MainPanel);

  lblFileName = new QLabel(MainPanel);
  edtFileName = new QLineEdit(MainPanel);
  edtFileName->setObjectName(QStringLiteral("edtFileName"));
  btnFileName = new QPushButton(MainPanel);
  btnFileName->setObjectName(QStringLiteral("btnFileName"));
  btnFileName->setFixedSize(27, 27);
  btnFileName->setAutoDefault(false);
  lblTitle = new QLabel(MainPanel);
  edtTiTle = new QLineEdit(MainPanel);
  edtTiTle->setObjectName(QStringLiteral("edtTiTle"));
  grpLayout = new TLayoutSection(MainPanel);
  grpPassword = new TPasswordSection(MainPanel);
  btnOK = new QPushButton(MainPanel);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnOK->setFixedSize(98, 28);
  btnCancel = new QPushButton(MainPanel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);
  btnCancel->setFixedSize(98, 28);
  lblFileName->setBuddy(btnFileName); // the box itself takes no typing
  lblTitle->setBuddy(edtTiTle);
  edtFileName->setMinimumWidth(306);
  edtTiTle->setMinimumWidth(306);
  edtFileName->setMinimumHeight(27);
  edtTiTle->setMinimumHeight(27);

  auto* grid = new QGridLayout(MainPanel);
  grid->setContentsMargins(8, 14, 14, 14);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(14);
  grid->addWidget(lblFileName, 0, 0);
  grid->addWidget(edtFileName, 0, 1);
  grid->addWidget(btnFileName, 0, 2);
  grid->addWidget(lblTitle, 1, 0);
  grid->addWidget(edtTiTle, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(16);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addStretch(1);
  // Optional sections, one row each, between the boxes and the buttons.
  int row = 2;
  // The rows follow this list: the layout section takes row 2, the password section row 3, and the
  // buttons land on row 4; a section added to the list moves the buttons down by itself.
  for (QWidget* section : {static_cast<QWidget*>(grpLayout), static_cast<QWidget*>(grpPassword)})
    grid->addWidget(section, row++, 0, 1, 3);
  grid->addLayout(buttons, row, 0, 1, 3);

  connect(btnFileName, &QPushButton::clicked, this, &TConfirmConvertForm::btnFileNameClick);
  connect(btnOK, &QPushButton::clicked, this, &TConfirmConvertForm::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TConfirmConvertForm::btnCancelClick);
  connect(edtFileName, &QLineEdit::textChanged, this, &TConfirmConvertForm::InputChanged);
  connect(edtTiTle, &QLineEdit::textChanged, this, &TConfirmConvertForm::InputChanged);
  connect(grpPassword, &TPasswordSection::InputChanged, this, &TConfirmConvertForm::InputChanged);
  // OK starts disabled; the InputChanged call in PrepareDialog sets its real state once the
  // remembered values are loaded.
  btnOK->setEnabled(false);
}

void TConfirmConvertForm::PrepareDialog() {
  QFont f = font();
  SetStandardFont(f);
  setFont(f);
  lblFileName->setText(tr("&File Name"));
  btnFileName->setText(QStringLiteral("..."));
  lblTitle->setText(tr("&Title"));
  btnOK->setText(tr("&OK"));
  btnCancel->setText(tr("&Cancel"));
  setWindowTitle(tr("Convert to PDF"));
  grpLayout->PrepareSection();
  grpPassword->PrepareSection();
  // The box is made read-only before LimitEditLength runs, because that helper skips read-only
  // edits; in the other order a chosen path would be cut to 255 characters.
  SetEditReadOnly(edtFileName, true);
  LimitEditLength(MainPanel);
  edtFileName->setText(ReadSetting(QStringLiteral("LastFileName")));
  edtTiTle->setText(ReadSetting(QStringLiteral("LastTitle")));
  // setText emits textChanged only when the text actually changes, so with nothing remembered no
  // signal fires; this explicit call sets OK's state in every case, including the password
  // section's state.
  InputChanged();
  // Sizing comes last because sizeHint depends on the captions and the section contents set above.
  setFixedSize(sizeHint());
}

QString TConfirmConvertForm::OutputFileName() const { return edtFileName->text(); }

QString TConfirmConvertForm::DocumentTitle() const {
  // IsInputValid checks this trimmed title and not the raw text, so a title of only blanks ("   "
  // gives "") keeps OK disabled.
  return QString::fromStdString(TrimTitle(edtTiTle->text().toStdString()));
}

bool TConfirmConvertForm::IsInputValid() const {
  return !edtFileName->text().isEmpty() && !DocumentTitle().isEmpty() && grpPassword->IsInputValid();
}

TConvertProtection TConfirmConvertForm::Protection() const { return grpPassword->Protection(); }

TConvertOptions TConfirmConvertForm::ConvertOptions() const {
  TConvertOptions options;
  grpLayout->ApplyTo(options);
  // The layout section fills page size, fit and orientation first; protection is set afterwards
  // and comes from the password section alone.
  options.Protection = Protection();
  return options;
}

void TConfirmConvertForm::InputChanged() { btnOK->setEnabled(IsInputValid()); }

void TConfirmConvertForm::btnFileNameClick() {
  const QString current = edtFileName->text();
  QFileDialog dialog(this, tr("Save PDF File"));
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(tr("PDF Files(*.pdf)"));
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  // An existing file is replaced without a question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // Preselecting the current path opens the dialog in that file's folder with its name filled in.
  if (!current.isEmpty()) dialog.selectFile(current);
  // Cancelling or getting no file leaves the box as it was.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  edtFileName->setText(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
}

void TConfirmConvertForm::btnOKClick() {
  // Never store or accept what the disabled button would refuse.
  if (!IsInputValid()) return;
  // The raw title is stored, not the trimmed one, and the password is not stored; everything is
  // written before accept() so it is saved by the time the caller sees the result.
  WriteSetting(QStringLiteral("LastFileName"), edtFileName->text());
  WriteSetting(QStringLiteral("LastTitle"), edtTiTle->text());
  grpLayout->StoreChoices();
  accept();
}

// Cancel stores nothing, not even the layout choices.
void TConfirmConvertForm::btnCancelClick() { reject(); }

} // namespace velmora
