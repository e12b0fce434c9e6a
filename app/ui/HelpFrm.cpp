/*
 * Shows the help page built into the resources in a text browser with a Close button.
 * LoadResources runs first because setSource reads the qrc page right away.
 */
#include "app/ui/HelpFrm.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/ui/FormUtils.h"

namespace velmora {

THelpForm::THelpForm(QWidget* parent) : QDialog(parent) {
  LoadResources();
  setObjectName(QStringLiteral("HelpForm"));
  setWindowTitle(tr("Help - %1").arg(ApplicationTitle()));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  FBrowser = new QTextBrowser(this);
  // Outside links (mail) go to the desktop; the page itself is in the program.
  FBrowser->setOpenExternalLinks(true);
  FBrowser->setSource(QUrl(QStringLiteral("qrc:/help/index.html")));
  layout->addWidget(FBrowser);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button reports rejected, which is connected to close the dialog.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
  resize(620, 560);
}

} // namespace velmora
