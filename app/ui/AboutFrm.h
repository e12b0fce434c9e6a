#pragma once
// The About box: product name, version, support address; it fades in.
#include <QDialog>
#include <QLabel>

class QPushButton;
class QTimer;

namespace velmora {

// The support address label: double-click writes a mail.
class TMailLabel : public QLabel {
  Q_OBJECT
public:
  using QLabel::QLabel;

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TAboutForm : public QDialog {
  Q_OBJECT
public:
  explicit TAboutForm(QWidget* parent = nullptr);

  static QString SupportEmail();
  // One fade-in step: opacity up by 25 of 255; at 250 the timer stops at full opacity.
  void TimerTimer();
  int Alpha() const { return FAlpha; }
  bool Fading() const;

  QLabel* MainImage;
  QLabel* lblName;
  QLabel* lblVersion;
  QLabel* lblSupport;
  TMailLabel* lblEmail;
  QLabel* lblLegal;
  QLabel* lblCompany;
  QPushButton* btnOK;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormShow();
  QTimer* Timer;
  int FAlpha = 255;
};

} // namespace velmora
