/*
 * Shows a fixed-size About dialog that fades in each time it is shown. The constructor builds the
 * widgets and a grid below the banner and starts a 100 ms timer. showEvent runs FormShow, which
 * fills in texts, fonts and colours and resets the opacity to zero, and each TimerTimer tick
 * raises the opacity until the timer stops. TMailLabel opens a mail to the support address when it
 * is double-clicked.
 */
#include "app/ui/AboutFrm.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/FormUtils.h"
#include "app/ui/VersionInfo.h"
#include "platform/Shell.h"

namespace velmora {

void TMailLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  // The mailto target comes from SupportEmail, the same text the label shows, so the two cannot
  // differ.
  ShellOpen("mailto:" + TAboutForm::SupportEmail().toStdString());
  event->accept();
}

QString TAboutForm::SupportEmail() { return QStringLiteral("support@velmorasoft.example"); }

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  LoadResources();
  setObjectName(QStringLiteral("AboutForm"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(336, 231);

  MainImage = new QLabel(this);
  MainImage->setObjectName(QStringLiteral("MainImage"));
  MainImage->setPixmap(AppPixmap(QStringLiteral("banner"), devicePixelRatioF()));
  MainImage->setScaledContents(false);
  MainImage->setFixedSize(332, 64);
  MainImage->move(2, 2);

  lblName = new QLabel(this);
  lblVersion = new QLabel(this);
  lblSupport = new QLabel(this);
  lblEmail = new TMailLabel(this);
  lblEmail->setCursor(Qt::PointingHandCursor);
  lblEmail->setToolTip(tr("Double-click to write a mail"));
  lblLegal = new QLabel(this);
  lblLegal->setWordWrap(true);
  lblCompany = new QLabel(this);
  btnOK = new QPushButton(this);
  btnOK->setDefault(true);
  btnOK->setFixedSize(88, 25);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

  auto* body = new QWidget(this);
  // The body sits under the 64-pixel banner with 16 pixels on each side, which makes it 304 by 149
  // pixels.
  body->setGeometry(16, 74, 336 - 32, 231 - 74 - 8);
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  grid->addWidget(lblName, 0, 0, 1, 2);
  grid->addWidget(lblVersion, 1, 0, 1, 2);
  grid->addWidget(lblSupport, 2, 0);
  grid->addWidget(lblEmail, 2, 1);
  grid->addWidget(lblLegal, 3, 0, 1, 2);
  grid->addWidget(lblCompany, 4, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  // The stretching empty row 5 pushes the OK button down to the bottom edge.
  grid->setRowStretch(5, 1);
  grid->addWidget(btnOK, 6, 0, 1, 2, Qt::AlignRight);

  // The fade-in runs from creation; showing restarts it from transparent.
  Timer = new QTimer(this);
  Timer->setInterval(100);
  connect(Timer, &QTimer::timeout, this, &TAboutForm::TimerTimer);
  Timer->start();
}

bool TAboutForm::Fading() const { return Timer->isActive(); }

void TAboutForm::showEvent(QShowEvent* event) {
  // FormShow runs before the base class shows the window, so the dialog first appears fully
  // transparent.
  FormShow();
  QDialog::showEvent(event);
}

void TAboutForm::FormShow() {
  QFont f = font();
  SetStandardFont(f);
  setFont(f);
  // The title already starts with the maker's name.
  setWindowTitle(tr("About %1").arg(ApplicationTitle()));
  MainImage->setPixmap(AppPixmap(QStringLiteral("banner"), devicePixelRatioF()));
  lblName->setText(ApplicationTitle());
  QFont bold = lblName->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 1);
  lblName->setFont(bold);
  lblVersion->setText(tr("Standard Version %1 (Build %2)")
                          .arg(QLatin1String(kProductVersion), QLatin1String(kProductBuild)));
  lblSupport->setText(tr("Support Email"));
  lblEmail->setText(SupportEmail());
  QFont link = lblEmail->font();
  link.setUnderline(true);
  lblEmail->setFont(link);
  // Navy on a light window; on a dark one the desktop's own link colour.
  QPalette palette = lblEmail->palette();
  // A lightness of 128 out of 255 splits light windows from dark ones.
  const bool light = palette.color(QPalette::Window).lightness() >= 128;
  palette.setColor(QPalette::WindowText, light ? QColor(0, 0, 128) : palette.color(QPalette::Link));
  lblEmail->setPalette(palette);
  lblLegal->setText(tr("Copyright \u00A9 2026 VelmoraSoft. All rights reserved."));
  lblCompany->setText(QStringLiteral("VelmoraSoft"));
  btnOK->setText(tr("&OK"));
  FAlpha = 0;
  setWindowOpacity(0.0);
  // The timer may already have stopped after an earlier showing; restarting it repeats the fade.
  if (!Timer->isActive()) Timer->start();
}

void TAboutForm::TimerTimer() {
  // Ten steps of 25 reach 250, about one second at 100 ms per tick, and the last step jumps to
  // 255, which is fully opaque.
  FAlpha += 25;
  if (FAlpha >= 250) {
    Timer->stop();
    FAlpha = 255;
  }
  setWindowOpacity(FAlpha / 255.0);
}

} // namespace velmora
