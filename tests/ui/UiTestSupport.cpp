/*
 * Provides test fixtures that hold a global hook for as long as they live: the message and
 * launcher recorders install lambdas that log their arguments, and their destructors set the hooks
 * back to null. The scratch profile sends settings of every format and scope to its temporary
 * folder. The modal answer polls every 10 ms for a newly shown modal window and passes it to the
 * action once.
 */
#include "UiTestSupport.h"

#include <QApplication>
#include <QWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include "platform/Shell.h"

namespace velmora::test {

TScratchProfile::TScratchProfile() {
  QStandardPaths::setTestModeEnabled(true);
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
      QSettings::setPath(format, scope, FDir.path());
}

TMessageRecorder::TMessageRecorder() {
  SetMessageHook([this](QWidget* owner, TMessageKind kind, const QString& text) {
    Texts << text;
    Kinds.push_back(kind);
    Owners.push_back(owner);
    if (WhileShown) WhileShown();
    return Answer;
  });
}

TMessageRecorder::~TMessageRecorder() { SetMessageHook(nullptr); }

TLaunchRecorder::TLaunchRecorder() {
  SetShellLauncher([this](const std::string& target) {
    Targets.push_back(target);
    if (Fail) throw std::runtime_error("no viewer");
  });
}

TLaunchRecorder::~TLaunchRecorder() { SetShellLauncher(nullptr); }

TModalAnswer::TModalAnswer(std::function<void(QWidget*)> action) : FTimer(new QTimer) {
  QWidget* before = QApplication::activeModalWidget();
  FTimer->setInterval(10);
  // Copies go into the lambda, and FDone is shared, so the flag outlives this object.
  auto done = FDone;
  QTimer* timer = FTimer;
  QObject::connect(FTimer, &QTimer::timeout, FTimer, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    // A modal already open at construction is skipped, so only a later one is answered.
    if (modal == nullptr || modal == before || !modal->isVisible()) return;
    // Stopping first means the action runs at most once, even if it opens or blocks on a dialog.
    timer->stop();
    *done = true;
    action(modal);
  });
  FTimer->start();
}

TModalAnswer::~TModalAnswer() {
  FTimer->stop();
  // The timer may be the sender of the running action: delete it later.
  FTimer->deleteLater();
}

void Accept(QWidget* dialog) { QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection); }

} // namespace velmora::test
