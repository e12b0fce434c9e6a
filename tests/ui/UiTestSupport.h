#pragma once
// Helpers for the GUI tests: settings in a scratch folder, recorded message
// boxes, recorded viewer launches, and answering modal dialogs.
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/DialogUtils.h"

class QTimer;
class QWidget;

namespace velmora::test {

// Points the settings store at a fresh folder and makes the standard paths
// those of a test, so that nothing of the developer's profile is read or written.
class TScratchProfile {
public:
  TScratchProfile();
  QString Path() const { return FDir.path(); }

private:
  QTemporaryDir FDir;
};

// Answers ShowInfo and ConfirmYesNo instead of showing boxes.
class TMessageRecorder {
public:
  TMessageRecorder();
  ~TMessageRecorder();
  QStringList Texts;
  std::vector<TMessageKind> Kinds;
  std::vector<QWidget*> Owners;
  bool Answer = true;
  // Runs while a message would be on the screen.
  std::function<void()> WhileShown;
  void Reset() {
    Texts.clear();
    Kinds.clear();
    Owners.clear();
  }
};

// Records what would be handed to the desktop's viewer; with Fail set the
// viewer cannot be started.
class TLaunchRecorder {
public:
  TLaunchRecorder();
  ~TLaunchRecorder();
  std::vector<std::string> Targets;
  bool Fail = false;
};

// Runs action on the next modal window that opens after it was made (a file
// dialog, the convert dialog, the About box). Stops watching when it goes out
// of scope, so that a dialog that never came cannot be answered by a later test.
class TModalAnswer {
public:
  explicit TModalAnswer(std::function<void(QWidget*)> action);
  ~TModalAnswer();
  TModalAnswer(const TModalAnswer&) = delete;
  TModalAnswer& operator=(const TModalAnswer&) = delete;
  // True once the action ran.
  bool operator*() const { return *FDone; }

private:
  std::shared_ptr<bool> FDone = std::make_shared<bool>(false);
  QTimer* FTimer;
};

// Presses the dialog's accepting button (also for file dialogs, whose
// accept() is not public).
void Accept(QWidget* dialog);

} // namespace velmora::test
