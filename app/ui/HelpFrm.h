#pragma once
// The help page shipped with the program, in a window of its own.
#include <QDialog>

class QTextBrowser;

namespace velmora {

class THelpForm : public QDialog {
  Q_OBJECT
public:
  explicit THelpForm(QWidget* parent = nullptr);
  QTextBrowser* Browser() const { return FBrowser; }

private:
  QTextBrowser* FBrowser;
};

} // namespace velmora
