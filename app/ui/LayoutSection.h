#pragma once
// The convert dialog's page layout choices: the page size, how each picture
// fills its page, and whether pictures are turned upright as their EXIF
// orientation says. The defaults are the classic square page with the
// picture stretched into it; the choices are remembered on OK.
#include <QGroupBox>

#include "app/ConvertJob.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace velmora {

class TLayoutSection : public QGroupBox {
  Q_OBJECT
public:
  explicit TLayoutSection(QWidget* parent = nullptr);

  // Captions and the remembered choices.
  void PrepareSection();
  // Remembers the choices ("LastPageSize", "LastFit", "LastOrientation").
  void StoreChoices() const;
  // The layout and orientation options of the chosen entries.
  void ApplyTo(TConvertOptions& options) const;

  QLabel* lblPageSize;
  QComboBox* cmbPageSize;
  QLabel* lblFit;
  QComboBox* cmbFit;
  QCheckBox* chkUpright;
};

} // namespace velmora
