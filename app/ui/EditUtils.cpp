#include "app/ui/EditUtils.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>

namespace velmora {

void LimitEditLength(QWidget* panel) {
  if (panel == nullptr) return;
  // A read-only box shows a chosen path, which is as long as the file system
  // allows: cutting it would make the file land somewhere else.
  for (QLineEdit* edit : panel->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
    if (!edit->isReadOnly()) edit->setMaxLength(255);
}

void SetEditReadOnly(QLineEdit* edit, bool readOnly) {
  if (edit == nullptr) return;
  edit->setReadOnly(readOnly);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, readOnly ? palette.color(QPalette::Button)
                                            : QApplication::palette(edit).color(QPalette::Base));
  edit->setPalette(palette);
}

} // namespace velmora
