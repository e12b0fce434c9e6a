#pragma once
// Helpers for the single-line edits of the dialogs.

class QLineEdit;
class QWidget;

namespace velmora {

// Every typeable single-line edit placed directly on panel accepts at most
// 255 characters; read-only ones (chosen paths) are not cut.
void LimitEditLength(QWidget* panel);
// Read-only edits take the button-face colour so that they do not look typeable.
void SetEditReadOnly(QLineEdit* edit, bool readOnly);

} // namespace velmora
