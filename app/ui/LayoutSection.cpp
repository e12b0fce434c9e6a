/*
 * Group box for choosing the page size, how each picture fits the page, and whether pictures are
 * turned upright. The constructor only lays out the widgets. PrepareSection sets the captions,
 * fills the entries and selects the remembered choices; StoreChoices writes the current choices
 * back; ApplyTo turns them into conversion options. Each entry carries its key as item data, and
 * that same string is selected, stored and parsed.
 */
#include "app/ui/LayoutSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "app/PictureLayout.h"
#include "app/ui/RegUtils.h"

namespace velmora {

namespace {
// The entries carry the command line's names, which are also what is remembered.
void Select(QComboBox* box, const QString& key) {
  // A stored key that is unknown or empty (findData gives -1) falls back to the first entry, which
  // is the square page or the stretched fit.
  const int index = box->findData(key);
  box->setCurrentIndex(index >= 0 ? index : 0);
}
} // namespace

TLayoutSection::TLayoutSection(QWidget* parent)
    : QGroupBox(parent), lblPageSize(new QLabel(this)), cmbPageSize(new QComboBox(this)), lblFit(new QLabel(this)),
      cmbFit(new QComboBox(this)), chkUpright(new QCheckBox(this)) {
  setObjectName(QStringLiteral("grpLayout"));
  cmbPageSize->setObjectName(QStringLiteral("cmbPageSize"));
  cmbFit->setObjectName(QStringLiteral("cmbFit"));
  chkUpright->setObjectName(QStringLiteral("chkUpright"));
  lblPageSize->setBuddy(cmbPageSize);
  lblFit->setBuddy(cmbFit);
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(8);
  grid->addWidget(lblPageSize, 0, 0);
  grid->addWidget(cmbPageSize, 0, 1);
  grid->addWidget(lblFit, 1, 0);
  grid->addWidget(cmbFit, 1, 1);
  grid->addWidget(chkUpright, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
}

void TLayoutSection::PrepareSection() {
  setTitle(tr("Page layout"));
  lblPageSize->setText(tr("Page si&ze"));
  lblFit->setText(tr("&Picture"));
  chkUpright->setText(tr("Turn pictures &upright as the camera recorded"));
  // The boxes are cleared first so that a second PrepareSection does not add the entries twice.
  cmbPageSize->clear();
  cmbPageSize->addItem(tr("Square, 310 x 310 points"), QStringLiteral("square"));
  cmbPageSize->addItem(tr("A4"), QStringLiteral("a4"));
  cmbPageSize->addItem(tr("Letter"), QStringLiteral("letter"));
  cmbPageSize->addItem(tr("The size of each picture"), QStringLiteral("picture"));
  cmbFit->clear();
  cmbFit->addItem(tr("Stretched to fill the page"), QStringLiteral("stretch"));
  cmbFit->addItem(tr("Whole, in its own proportions"), QStringLiteral("contain"));
  cmbFit->addItem(tr("Filling the page, edges cut off"), QStringLiteral("cover"));
  Select(cmbPageSize, ReadSetting(QStringLiteral("LastPageSize")));
  Select(cmbFit, ReadSetting(QStringLiteral("LastFit")));
  // Only the stored value "ignore" unchecks the box; any other value, including no stored value,
  // checks it.
  chkUpright->setChecked(ReadSetting(QStringLiteral("LastOrientation")) != QLatin1String("ignore"));
}

void TLayoutSection::StoreChoices() const {
  WriteSetting(QStringLiteral("LastPageSize"), cmbPageSize->currentData().toString());
  WriteSetting(QStringLiteral("LastFit"), cmbFit->currentData().toString());
  WriteSetting(QStringLiteral("LastOrientation"),
               chkUpright->isChecked() ? QStringLiteral("upright") : QStringLiteral("ignore"));
}

void TLayoutSection::ApplyTo(TConvertOptions& options) const {
  double width = 0, height = 0;
  // An empty result from ParsePageSize counts as success; any other result leaves the options'
  // page size as it was.
  if (ParsePageSize(cmbPageSize->currentData().toString().toStdString(), width, height).empty()) {
    options.Layout.PageWidth = width;
    options.Layout.PageHeight = height;
  }
  TPageFit fit = pfStretch;
  // The same rule applies here: the fit is set only when ParseFit returns an empty string.
  if (ParseFit(cmbFit->currentData().toString().toStdString(), fit).empty()) options.Layout.Fit = fit;
  options.ApplyOrientation = chkUpright->isChecked();
}

} // namespace velmora
