/*
 * Each message goes to the hook set by SetMessageHook when one is set; otherwise it appears as a
 * modal QMessageBox captioned with ApplicationTitle. The hook lives in a function-local static
 * that is created on first use.
 */
#include "app/ui/DialogUtils.h"

#include <QMessageBox>

#include "app/ui/FormUtils.h"

namespace velmora {

namespace {
TMessageHook& Hook() {
  static TMessageHook hook;
  return hook;
}
} // namespace

void SetMessageHook(TMessageHook hook) { Hook() = std::move(hook); }

void ShowInfo(QWidget* owner, const QString& text) {
  if (Hook()) {
    Hook()(owner, mkInfo, text);
    return;
  }
  QMessageBox box(QMessageBox::Information, ApplicationTitle(), text, QMessageBox::Ok, owner);
  box.exec();
}

bool ConfirmYesNo(QWidget* owner, const QString& text) {
  // With a hook set, its return value is the answer given.
  if (Hook()) return Hook()(owner, mkConfirm, text);
  QMessageBox box(QMessageBox::Question, ApplicationTitle(), text, QMessageBox::Yes | QMessageBox::No, owner);
  // A slip of the Enter key must not delete anything.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

} // namespace velmora
