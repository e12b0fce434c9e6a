#pragma once
// Message boxes of the application: the application title as caption, an
// information box with OK, a question with Yes and No (No preselected).
#include <QString>
#include <functional>

class QWidget;

namespace velmora {

enum TMessageKind { mkInfo, mkConfirm };

// Answers a message instead of showing a box (tests record the texts this
// way); the result is the answer to a question and ignored for information.
using TMessageHook = std::function<bool(QWidget* owner, TMessageKind kind, const QString& text)>;
// An empty hook restores the real message boxes.
void SetMessageHook(TMessageHook hook);

void ShowInfo(QWidget* owner, const QString& text);
// True exactly when the user answers Yes.
bool ConfirmYesNo(QWidget* owner, const QString& text);

} // namespace velmora
